// Plain text screens of the statistics commands: a framed window of lines that
// waits for a key, and a full-screen listing shown a page at a time.
#pragma once
#include <string>

namespace tarvek {

// Lines separated by "\n" (a "\r" is ignored), in a window of the given size
// centred on the text screen; waits for a key and restores the screen.
void show_text_window(int width, int height, const std::string& text);
// Full-screen text, a screen page at a time, each ended by a key.
void show_text_pages(const std::string& text);

}  // namespace tarvek
