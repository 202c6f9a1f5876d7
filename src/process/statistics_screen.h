// Plain text screens of the statistics commands: a framed window of lines that
// waits for a key, and a full-screen listing shown a page at a time.
#pragma once
#include <string>

namespace tarvek {

// Lines separated by "\n" (a "\r" is ignored) in a text area of the given size
// (the double frame lies around it), centred on the text screen, from column 2
// and row 1 of the area; waits for a key and restores the screen.
void show_text_window(int width, int height, const std::string& text);
// Full-screen text, a screen page at a time, each ended by a key; the
// menu-bar clock is not drawn over the pages.
void show_text_pages(const std::string& text);

}  // namespace tarvek
