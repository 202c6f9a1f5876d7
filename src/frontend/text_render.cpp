/*
 * Takes a snapshot of the emulated text screen and paints it into ARGB pixels. current_text_frame
 * gathers the cells, the cursor and the mouse driver's text pointer. render_text draws every cell
 * from the font's row bits, and cursor_rows picks which pixel lines of the cursor cell are filled
 * solid. The caller sets the blink phase on the frame before rendering.
 */
#include "frontend/text_render.h"

#include "frontend/mouse_coords.h"
#include "frontend/pc_colours.h"
#include "pc/mouse.h"

namespace frontend {

namespace {
constexpr int kGlyphWidth = 8;
constexpr int kCgaCellLines = 8;
}  // namespace

TextFrame current_text_frame() {
  TextFrame f;
  pc::TextScreen& s = pc::text_screen();
  f.cells = s.snapshot();
  f.cursor_x = s.cursor_x();
  f.cursor_y = s.cursor_y();
  f.cursor_shape = s.cursor_shape();
  pc::Mouse& m = pc::mouse();
  if (m.visible()) {
    int x = 0, y = 0, buttons = 0;
    m.state(x, y, buttons);
    // Dividing the driver's coordinates by kCellUnits gives the cell column and row the pointer
    // covers.
    f.pointer_col = x / kCellUnits;
    f.pointer_row = y / kCellUnits;
  }
  return f;
}

int text_width() { return pc::TextScreen::kCols * kGlyphWidth; }
int text_height(const PsfFont& font) { return pc::TextScreen::kRows * font.height; }

bool cursor_rows(uint16_t shape, int cell_height, int& first, int& last) {
  if (shape & pc::TextScreen::kCursorOff) return false;
  // The start line is in bits 8 to 12 of the shape and the end line in bits 0 to 4.
  int start = (shape >> 8) & 0x1F;
  int end = shape & 0x1F;
  if (start > end) return false;
  // Example: shape 0x0607 in a 16-line cell gives start 6*16/8 = 12 and end 8*16/8-1 = 15.
  if (end < kCgaCellLines && cell_height > kCgaCellLines) {
    start = start * cell_height / kCgaCellLines;
    end = (end + 1) * cell_height / kCgaCellLines - 1;
  }
  if (start >= cell_height) return false;
  first = start;
  // An end line past the cell is clipped to its last row.
  last = end < cell_height ? end : cell_height - 1;
  return true;
}

void render_text(const TextFrame& frame, const PsfFont& font, std::vector<uint32_t>& pixels) {
  const int w = text_width();
  const int h = font.height;
  pixels.assign(static_cast<size_t>(w) * text_height(font), 0xFF000000);
  int cur_first = 0, cur_last = -1;
  bool cursor = frame.blink_visible && cursor_rows(frame.cursor_shape, h, cur_first, cur_last);
  for (int row = 0; row < pc::TextScreen::kRows; ++row) {
    for (int col = 0; col < pc::TextScreen::kCols; ++col) {
      const pc::Cell& c = frame.cells[row * pc::TextScreen::kCols + col];
      // The driver's text pointer inverts the colours of its cell.
      uint8_t attr = col == frame.pointer_col && row == frame.pointer_row ? c.attr ^ kTextPointerXor : c.attr;
      uint32_t fg = kPcColours[attr_foreground(attr)];
      uint32_t bg = kPcColours[attr_background(attr)];
      // In the off phase, blinking text takes the background colour and vanishes.
      if (attr_blink(attr) && !frame.blink_visible) fg = bg;
      bool cursor_cell = cursor && col == frame.cursor_x && row == frame.cursor_y;
      for (int y = 0; y < h; ++y) {
        uint8_t bits = 0;
        font.row_bits(c.ch, y, bits);
        if (cursor_cell && y >= cur_first && y <= cur_last) bits = 0xFF;
        uint32_t* out = &pixels[static_cast<size_t>(row * h + y) * w + col * kGlyphWidth];
        // Bit 7 of the font row is the leftmost pixel.
        for (int x = 0; x < kGlyphWidth; ++x) out[x] = (bits & (0x80 >> x)) ? fg : bg;
      }
    }
  }
}

}  // namespace frontend
