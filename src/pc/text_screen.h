// The colour text screen: 80 x 25 cells of a code-page-437 character and an
// attribute (low nibble foreground, bits 4-6 background, bit 7 blink), with the
// hardware cursor. The program writes it; a front end reads it from its own
// thread, so every access takes the lock.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace pc {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class TextScreen {
 public:
  static constexpr int kCols = 80;
  static constexpr int kRows = 25;
  // Cursor shape word as the BIOS keeps it: start line in bits 8-12, end line in
  // bits 0-4; bit 13 set hides the cursor.
  static constexpr uint16_t kCursorOff = 0x2000;
  static constexpr uint16_t kCursorNormal = 0x0607;

  using Cells = std::array<Cell, kCols * kRows>;

  Cell get(int x, int y) const;
  void put(int x, int y, Cell c);
  void put_char(int x, int y, uint8_t ch, uint8_t attr);
  // Writes a code-page-437 string from (x, y), clipped at the right edge.
  void write(int x, int y, const std::string& s, uint8_t attr);
  // Fills the inclusive rectangle (x1, y1)-(x2, y2).
  void fill(int x1, int y1, int x2, int y2, Cell c);
  void clear(uint8_t attr = 0x07);
  // Save and restore of an inclusive rectangle, row after row.
  std::vector<Cell> save_rect(int x1, int y1, int x2, int y2) const;
  void restore_rect(int x1, int y1, int x2, int y2, const std::vector<Cell>& cells);

  void set_cursor(int x, int y);
  int cursor_x() const;
  int cursor_y() const;
  uint16_t cursor_shape() const;
  void set_cursor_shape(uint16_t shape);

  // The display shows no colour (a black-and-white or monochrome text mode):
  // set by the front end before the program starts.
  void set_monochrome(bool on);
  bool monochrome() const;

  // A consistent copy for a front end, with a counter that changes on every write.
  Cells snapshot(uint64_t* generation = nullptr) const;
  uint64_t generation() const;
  // Row y as UTF-8 text (trailing blanks kept), for scripts and tests.
  std::string row_text(int y) const;
  // The whole screen, one UTF-8 line per row.
  std::string text() const;

 private:
  static bool inside(int x, int y) { return x >= 0 && x < kCols && y >= 0 && y < kRows; }
  mutable std::mutex mutex_;
  Cells cells_{};
  int cx_ = 0, cy_ = 0;
  uint16_t shape_ = kCursorNormal;
  bool monochrome_ = false;
  uint64_t generation_ = 1;
};

TextScreen& text_screen();

}  // namespace pc
