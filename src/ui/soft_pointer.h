// The pointer the program draws itself on the 256-colour screens, where the
// driver cannot: an arrow from two 16-row masks over a saved background.
#pragma once

namespace tarvek {

// Saves the screen under the arrow at (x, y) and draws it.
void draw_soft_pointer(int x, int y);
// Puts the saved background back.
void erase_soft_pointer();

}  // namespace tarvek
