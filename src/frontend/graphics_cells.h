// A graphics screen in the cells of a text terminal: the picture in coloured
// half blocks, and over it the text the program drew (pc/graphics_text.h) as
// the terminal's own characters, so that readouts, menus and boxes stay
// readable where the picture alone would turn them into blobs.
//
// The glyph grid of the PC (8 pixels a column; 8, 14 or 16 pixels a row as
// the mode's own text font) maps onto the cells where the terminal is large
// enough. Text keeps its column; lines that would fall into a row already
// taken move to the nearest free row below (or above), keeping their order,
// since a terminal row holds more picture rows than one line of text. A
// rectangle drawn around text becomes a frame of box characters around its
// lines, a horizontal rule inside it a joint line; vertical text reads down a
// column; the picture fills the rest, without the glyphs shown as text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/graphics_text.h"

namespace frontend {

// One terminal cell of a graphics screen.
struct GraphicsCell {
  char32_t ch = U'\u2580';  // the upper half block over the picture, else a character
  uint32_t fg = 0;           // 0xRRGGBB: the upper half of the picture, or the character
  uint32_t bg = 0;           // the lower half of the picture, or the ground
  bool text = false;         // a character of the program's text or of a frame
  bool operator==(const GraphicsCell&) const = default;
};

struct CellGrid {
  int cols = 1, rows = 1;
};

// The cells a width x height graphics screen takes in a terminal of
// term_cols x term_rows: its glyph grid, enlarged by whole factors where the
// terminal has room (neither direction more than twice the other), cut to
// the terminal where it has not.
CellGrid graphics_grid(int width, int height, int term_cols, int term_rows);

class GraphicsCells {
 public:
  // Lays the screen out: pixels are width x height of 0xAARRGGBB; a glyph of
  // the layer shows as text only where the picture still shows it.
  void build(const std::vector<uint32_t>& pixels, int width, int height, CellGrid grid,
             const pc::graphics::TextLayer& layer);
  int cols() const { return grid_.cols; }
  int rows() const { return grid_.rows; }
  const GraphicsCell& at(int col, int row) const { return cells_[index(col, row)]; }
  // The screen pixel a click on the cell means: the glyph, frame or box it
  // shows, else the part of the picture it covers.
  void pixel_of(int col, int row, int& x, int& y) const;
  // The characters of a row, the picture's cells as blanks (UTF-8).
  std::string row_text(int row) const;

 private:
  size_t index(int col, int row) const { return static_cast<size_t>(row) * grid_.cols + col; }

  CellGrid grid_;
  int width_ = 0, height_ = 0;
  std::vector<GraphicsCell> cells_;
  std::vector<int> origin_x_, origin_y_;  // the pixel of each cell, -1 for the picture
};

}  // namespace frontend
