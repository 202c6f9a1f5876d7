#include "process/statistics_screen.h"

#include <algorithm>
#include <vector>

#include "pc/text_screen.h"
#include "ui/boxes.h"
#include "ui/menu.h"
#include "ui/screen.h"

namespace tarvek {

namespace {
constexpr uint8_t kWindowAttr = 0x1F;     // bright white on blue
constexpr uint8_t kHighlightAttr = 0x70;  // black on grey

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') lines.emplace_back();
    else if (c != '\r') lines.back() += c;
  }
  return lines;
}
}  // namespace

void show_text_window(int width, int height, const std::string& text) {
  auto& screen = pc::text_screen();
  constexpr int W = pc::TextScreen::kCols, H = pc::TextScreen::kRows;
  // The frame lies around the width x height text area.
  width = std::clamp(width, 1, W - 2);
  height = std::clamp(height, 1, H - 2);
  int x1 = (W - width - 2) / 2, y1 = (H - height - 2) / 2, x2 = x1 + width + 1, y2 = y1 + height + 1;
  auto saved = screen.save_rect(x1, y1, x2, y2);
  screen.fill(x1, y1, x2, y2, pc::Cell{' ', kWindowAttr});
  for (int x = x1 + 1; x < x2; ++x) {
    screen.put_char(x, y1, 0xCD, kWindowAttr);
    screen.put_char(x, y2, 0xCD, kWindowAttr);
  }
  for (int y = y1 + 1; y < y2; ++y) {
    screen.put_char(x1, y, 0xBA, kWindowAttr);
    screen.put_char(x2, y, 0xBA, kWindowAttr);
  }
  screen.put_char(x1, y1, 0xC9, kWindowAttr);
  screen.put_char(x2, y1, 0xBB, kWindowAttr);
  screen.put_char(x1, y2, 0xC8, kWindowAttr);
  screen.put_char(x2, y2, 0xBC, kWindowAttr);
  // Text from column 2, row 1 of the area (counted from 1), never over the
  // frame: a longer line is cut and marked.
  auto lines = split_lines(text);
  for (int i = 0; i < static_cast<int>(lines.size()) && i < height; ++i)
    screen.write(x1 + 2, y1 + 1 + i, fit_text(lines[i], width - 1), kWindowAttr);
  wait_key();
  screen.restore_rect(x1, y1, x2, y2, saved);
}

void show_text_pages(const std::string& text) {
  auto& screen = pc::text_screen();
  constexpr int W = pc::TextScreen::kCols, H = pc::TextScreen::kRows;
  auto saved = screen.save_rect(0, 0, W - 1, H - 1);
  auto lines = split_lines(text);
  const int per_page = H - 1;
  // The pages cover the menu bar: its clock waits until they are gone.
  ClockHold no_clock;
  for (size_t first = 0; first < lines.size(); first += per_page) {
    screen.clear(0x07);
    for (int i = 0; i < per_page && first + i < lines.size(); ++i) screen.write(0, i, lines[first + i], 0x07);
    screen.write(50, H - 1, " Hit any key to continue ", kHighlightAttr);
    wait_key();
  }
  screen.restore_rect(0, 0, W - 1, H - 1, saved);
}

}  // namespace tarvek
