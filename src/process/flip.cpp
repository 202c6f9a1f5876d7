#include "process/flip.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/image_buffer.h"

namespace tarvek {

namespace {

constexpr char kHFlipCode = '@' + 12;
constexpr char kVFlipCode = '@' + 13;
constexpr char kMoreCode = '@' + 15;  // written in the last place of a full history

// Appends a processing step to the header's history; "0" stands for none.
void record_history(char code) {
  char* h = image_header().history;
  size_t n = std::strcmp(h, "0") == 0 ? 0 : std::strlen(h);
  if (n >= 40) return;
  h[n] = n == 39 ? kMoreCode : code;
  h[n + 1] = 0;
}

void mark_changed(char code) {
  image_state().image_modified = 1;
  record_history(code);
}

}  // namespace

bool flip_horizontal() {
  const int block = image_buffer().current_block;
  const MemBlock& b = image_buffer().blocks[block];
  std::vector<uint16_t> row(static_cast<size_t>(std::max<int>(b.width, 0)));
  for (int y = 0; y < b.lines; ++y) {
    if (get_lines(block, y, 1, row.data()) != 0) return false;
    std::reverse(row.begin(), row.end());
    if (put_lines(block, y, 1, row.data()) != 0) return false;
  }
  mark_changed(kHFlipCode);
  return true;
}

bool flip_vertical() {
  const int block = image_buffer().current_block;
  const MemBlock& b = image_buffer().blocks[block];
  std::vector<uint16_t> upper(static_cast<size_t>(std::max<int>(b.width, 0))), lower(upper.size());
  for (int k = 0; k < b.lines / 2; ++k) {
    const int m = b.lines - 1 - k;
    if (get_lines(block, k, 1, upper.data()) != 0 || get_lines(block, m, 1, lower.data()) != 0) return false;
    if (put_lines(block, k, 1, lower.data()) != 0 || put_lines(block, m, 1, upper.data()) != 0) return false;
  }
  mark_changed(kVFlipCode);
  return true;
}

}  // namespace tarvek
