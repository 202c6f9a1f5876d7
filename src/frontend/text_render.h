// Draws the 80 x 25 text screen into pixels with the PC font, as the video
// card's character generator does: colours from the attribute, blink, cursor.
#pragma once
#include <cstdint>
#include <vector>

#include "frontend/psf_font.h"
#include "pc/text_screen.h"

namespace frontend {

struct TextFrame {
  pc::TextScreen::Cells cells{};
  int cursor_x = 0, cursor_y = 0;
  uint16_t cursor_shape = pc::TextScreen::kCursorOff;
  bool blink_visible = true;  // phase of the blink: blinking text and the cursor show
  int pointer_col = -1;       // the mouse driver's text pointer (inverted cell), -1 = none
  int pointer_row = -1;
  bool operator==(const TextFrame&) const = default;
};

// The text frame of the machine now, with the mouse driver's text pointer
// when it is shown.
TextFrame current_text_frame();

// Pixel size of a text screen drawn with a font.
int text_width();
int text_height(const PsfFont& font);

// Renders into pixels (resized to text_width() x text_height(font)), 0xAARRGGBB.
void render_text(const TextFrame& frame, const PsfFont& font, std::vector<uint32_t>& pixels);

// The first and last pixel row of the cursor inside a cell of the given
// height, from the BIOS cursor shape (whose lines count in an 8-line cell when
// the end line is below 8); false when the cursor is hidden.
bool cursor_rows(uint16_t shape, int cell_height, int& first, int& last);

}  // namespace frontend
