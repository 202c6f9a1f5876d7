// The text screen of the menus: set-up, redraw and the menu bar's step of
// the main loop.
#pragma once

namespace tarvek {

// Empties the window stack and the message log and shows the welcome lines.
void init_toolkit();
// Saves the start-up cursor, chooses the colour scheme and hides the cursor.
void init_text_screen();
void restore_text_mode();
// The menu bar and the status panel on a cleared screen.
void redraw_screen();
// One step of the menu bar: at most one key or mouse action.
void menu_bar_step();

}  // namespace tarvek
