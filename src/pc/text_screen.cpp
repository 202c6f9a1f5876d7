/*
 * Keeps the shared 80 x 25 cell grid, cursor position, cursor shape and monochrome flag behind one
 * mutex, so the program's writes and a front end's reads never interleave within a call. Each
 * change to cells, cursor or shape bumps a generation counter, which a front end compares with the
 * one snapshot returned to decide whether to redraw. Off-screen coordinates are clipped or clamped
 * rather than rejected.
 */
#include "pc/text_screen.h"

#include <algorithm>

#include "pc/cp437.h"

namespace pc {

TextScreen& text_screen() {
  static TextScreen s;
  return s;
}

Cell TextScreen::get(int x, int y) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Off-screen reads yield a default blank cell (space, attribute 0x07).
  return inside(x, y) ? cells_[y * kCols + x] : Cell{};
}

void TextScreen::put(int x, int y, Cell c) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Off-screen writes are dropped without bumping the generation.
  if (!inside(x, y)) return;
  cells_[y * kCols + x] = c;
  ++generation_;
}

void TextScreen::put_char(int x, int y, uint8_t ch, uint8_t attr) { put(x, y, Cell{ch, attr}); }

void TextScreen::write(int x, int y, const std::string& s, uint8_t attr) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (y < 0 || y >= kRows) return;
  for (size_t i = 0; i < s.size(); ++i) {
    int cx = x + static_cast<int>(i);
    // Columns past the right edge end the loop and those left of 0 are skipped: write(-2, 0,
    // "abcd", a) puts c and d at columns 0 and 1.
    if (cx >= kCols) break;
    if (cx < 0) continue;
    cells_[y * kCols + cx] = Cell{static_cast<uint8_t>(s[i]), attr};
  }
  ++generation_;
}

void TextScreen::fill(int x1, int y1, int x2, int y2, Cell c) {
  std::lock_guard<std::mutex> lock(mutex_);
  // After clamping, a rectangle with x1 > x2 or y1 > y2 writes nothing.
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, kCols - 1);
  y2 = std::min(y2, kRows - 1);
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) cells_[y * kCols + x] = c;
  ++generation_;
}

void TextScreen::clear(uint8_t attr) { fill(0, 0, kCols - 1, kRows - 1, Cell{' ', attr}); }

std::vector<Cell> TextScreen::save_rect(int x1, int y1, int x2, int y2) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Cell> out;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) out.push_back(inside(x, y) ? cells_[y * kCols + x] : Cell{});
  return out;
}

void TextScreen::restore_rect(int x1, int y1, int x2, int y2, const std::vector<Cell>& cells) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t i = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x, ++i)
      if (i < cells.size() && inside(x, y)) cells_[y * kCols + x] = cells[i];
  ++generation_;
}

void TextScreen::set_cursor(int x, int y) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Clamped: set_cursor(100, -3) puts the cursor at (79, 0).
  cx_ = std::clamp(x, 0, kCols - 1);
  cy_ = std::clamp(y, 0, kRows - 1);
  ++generation_;
}

int TextScreen::cursor_x() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cx_;
}

int TextScreen::cursor_y() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cy_;
}

void TextScreen::set_monochrome(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  monochrome_ = on;
}

bool TextScreen::monochrome() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return monochrome_;
}

uint16_t TextScreen::cursor_shape() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shape_;
}

void TextScreen::set_cursor_shape(uint16_t shape) {
  std::lock_guard<std::mutex> lock(mutex_);
  shape_ = shape;
  ++generation_;
}

TextScreen::Cells TextScreen::snapshot(uint64_t* generation) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (generation) *generation = generation_;
  // Counter and cells are read under one lock, so they match.
  return cells_;
}

uint64_t TextScreen::generation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return generation_;
}

std::string TextScreen::row_text(int y) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string out;
  if (y < 0 || y >= kRows) return out;
  for (int x = 0; x < kCols; ++x) append_utf8(out, cp437_to_unicode(cells_[y * kCols + x].ch));
  return out;
}

std::string TextScreen::text() const {
  // Locks row by row, so rows may come from different moments; snapshot gives one consistent copy.
  std::string out;
  for (int y = 0; y < kRows; ++y) {
    out += row_text(y);
    out += '\n';
  }
  return out;
}

}  // namespace pc
