// A synthetic frame in the image buffer for the display and focus
// benchmarks: a smooth ramp with no two neighbours alike, so that neither
// mapping nor drawing can take a short cut.
#pragma once
#include <cstdint>
#include <vector>

#include "core/image_buffer.h"
#include "core/image_header.h"
#include "pc/memory.h"

namespace tarvek::bench {

inline void load_frame(int width, int height) {
  pc::memory().configure(pc::Memory::kDefaultConventionalFree, true, pc::Memory::kDefaultXmsKb);
  init_image_memory();
  alloc_image_size(height, width);
  std::vector<uint16_t> row(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) row[static_cast<size_t>(x)] = static_cast<uint16_t>(1000 + ((x * 31 + y * 17) % 4000));
    put_lines(kPrimaryBlock, y, 1, row.data());
  }
  image_header().width = static_cast<int16_t>(width);
  image_header().height = static_cast<int16_t>(height);
  image_state().image_present = 1;
  image_data_changed();
}

}  // namespace tarvek::bench
