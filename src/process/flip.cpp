/*
 * Mirrors the current image in place, row by row, through get_lines and put_lines. The first
 * failed read or write returns false and leaves the rows done so far changed, with no history
 * entry. Otherwise the image is marked modified and its history code is added.
 */
#include "process/flip.h"

#include <algorithm>
#include <vector>

#include "core/image_buffer.h"
#include "core/history.h"
#include "process/statistics.h"

namespace tarvek {

namespace {

void mark_changed(ModificationCode code) {
  image_state().image_modified = 1;
  add_history(code);
  image_data_changed();
}

}  // namespace

bool flip_horizontal() {
  const int block = image_buffer().current_block;
  const MemBlock& b = image_buffer().blocks[block];
  std::vector<uint16_t> row(static_cast<size_t>(std::max<int>(b.width, 0)));
  for (int y = 0; y < b.lines; ++y) {
    // The row buffer holds b.width pixels, so reversing it mirrors exactly one image row.
    if (get_lines(block, y, 1, row.data()) != 0) return false;
    std::reverse(row.begin(), row.end());
    if (put_lines(block, y, 1, row.data()) != 0) return false;
  }
  mark_changed(ModificationCode::HFlip);
  return true;
}

bool flip_vertical() {
  const int block = image_buffer().current_block;
  const MemBlock& b = image_buffer().blocks[block];
  std::vector<uint16_t> upper(static_cast<size_t>(std::max<int>(b.width, 0))), lower(upper.size());
  // With an odd number of lines, the middle row is never touched; for 5 lines, the pairs are (0,4)
  // and (1,3).
  for (int k = 0; k < b.lines / 2; ++k) {
    const int m = b.lines - 1 - k;
    if (get_lines(block, k, 1, upper.data()) != 0 || get_lines(block, m, 1, lower.data()) != 0) return false;
    if (put_lines(block, k, 1, lower.data()) != 0 || put_lines(block, m, 1, upper.data()) != 0) return false;
  }
  mark_changed(ModificationCode::VFlip);
  return true;
}

}  // namespace tarvek
