/*
 * Changes the size of the current image block. crop copies a box of pixels out and writes it back
 * as the whole image, and the two zooms read a region that is moved inside the image and build a 4
 * x enlargement, by linear interpolation or by repeating pixels. Every operation reads all its
 * pixels into a local vector before block_resize, because the result goes back into the same block
 * it was read from. After the rows are written, mark_changed sets the header size, marks the image
 * modified, adds a history entry and calls image_data_changed.
 */
#include "process/zoom_crop.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/history.h"
#include "core/image_buffer.h"
#include "core/image_header.h"
#include "pc/speaker.h"
#include "process/statistics.h"

namespace tarvek {

namespace {

constexpr int kZoom = 4;
constexpr int kBellHz = 800, kBellMs = 120;

void mark_changed(ModificationCode code, int rows, int columns) {
  ImageHeader& h = image_header();
  h.height = static_cast<int16_t>(rows);
  h.width = static_cast<int16_t>(columns);
  image_state().image_modified = 1;
  add_history(code);
  image_data_changed();
}

// The region, moved inside the image.
bool read_region(int& left, int& top, int w, int h, std::vector<uint16_t>& px) {
  const int block = image_buffer().current_block;
  const MemBlock& b = image_buffer().blocks[block];
  // The result is 4 (w - 1) by 4 (h - 1), so w or h below 2 would give no output (w = 1 gives 0
  // columns). A region larger than the block cannot fit anywhere.
  if (w < 2 || h < 2 || w > b.width || h > b.lines) return false;
  // Moves the region instead of refusing it. With a block width of 640, w = 100 and left = 600,
  // left becomes 540. The moved corner is written back through the references.
  left = std::clamp(left, 0, b.width - w);
  top = std::clamp(top, 0, b.lines - h);
  px.resize(static_cast<size_t>(w) * h);
  for (int r = 0; r < h; ++r)
    if (get_pixels(block, top + r, left, w, px.data() + static_cast<size_t>(r) * w) != 0) return false;
  return true;
}

// Row by row: the extended-memory driver moves a limited amount at a time.
bool put_rows(int block, int rows, int columns, const std::vector<uint16_t>& px) {
  for (int r = 0; r < rows; ++r)
    if (put_lines(block, r, 1, px.data() + static_cast<size_t>(r) * columns) != 0) return false;
  return true;
}

bool store(const std::vector<uint16_t>& out, int rows, int columns, ModificationCode code) {
  const int block = image_buffer().current_block;
  // This is the only failure that sounds the bell. A failed read or write returns false silently.
  if (block_resize(block, rows, columns) != 0) {
    pc::speaker().tone(kBellHz, kBellMs);
    return false;
  }
  if (!put_rows(block, rows, columns, out)) return false;
  ImageHeader& hd = image_header();
  // Each source pixel spans 4 output pixels each way, so the pixel sizes are divided by 4. e_gain
  // is divided by kZoom squared, which is 16.
  hd.x_pixel_size /= kZoom;
  hd.y_pixel_size /= kZoom;
  hd.e_gain /= kZoom * kZoom;
  mark_changed(code, rows, columns);
  return true;
}

}  // namespace

bool crop(int r0, int c0, int r1, int c1) {
  const int block = image_buffer().current_block;
  const MemBlock& b = image_buffer().blocks[block];
  // r1 is clamped from r0, and c1 from c0, so the box is never negative. With r0 = 10 and r1 = 5,
  // r1 becomes 10, rows is 0 and crop returns false before anything changes.
  r0 = std::clamp(r0, 0, static_cast<int>(b.lines));
  r1 = std::clamp(r1, r0, static_cast<int>(b.lines));
  c0 = std::clamp(c0, 0, static_cast<int>(b.width));
  c1 = std::clamp(c1, c0, static_cast<int>(b.width));
  const int rows = r1 - r0, columns = c1 - c0;
  if (rows <= 0 || columns <= 0) return false;
  std::vector<uint16_t> all(static_cast<size_t>(rows) * columns);
  for (int k = 0; k < rows; ++k)
    if (get_pixels(block, r0 + k, c0, columns, all.data() + static_cast<size_t>(k) * columns) != 0) return false;
  // Unlike store, crop neither beeps nor changes the pixel sizes or the gain.
  if (block_resize(block, rows, columns) != 0) return false;
  if (!put_rows(block, rows, columns, all)) return false;
  mark_changed(ModificationCode::Crop, rows, columns);
  return true;
}

bool zoom_interpolated(int left, int top, int w, int h) {
  std::vector<uint16_t> src;
  if (!read_region(left, top, w, h, src)) return false;
  // The last source column is used only as a right neighbour. With w = 3 there are 8 output
  // columns, built from the pairs (0,1) and (1,2).
  const int cols = kZoom * (w - 1), rows = kZoom * (h - 1);
  std::vector<uint16_t> wide(static_cast<size_t>(h) * cols);
  for (int r = 0; r < h; ++r) {
    const uint16_t* s = src.data() + static_cast<size_t>(r) * w;
    uint16_t* o = wide.data() + static_cast<size_t>(r) * cols;
    for (int c = 0; c + 1 < w; ++c) {
      // The values are widened to 32 bits so that sums such as 3 x 65535 + 65535 cannot overflow.
      const uint32_t e = s[c], d = s[c + 1];
      o[4 * c] = static_cast<uint16_t>(e);
      // The weights are 3/4 and 1/4, with +2 rounding. For e = 100 and d = 200 the four outputs
      // are 100, 125, 150 and 175.
      o[4 * c + 1] = static_cast<uint16_t>((3 * e + d + 2) >> 2);
      o[4 * c + 2] = static_cast<uint16_t>((e + d + 1) >> 1);
      o[4 * c + 3] = static_cast<uint16_t>((e + 3 * d + 2) >> 2);
    }
  }
  std::vector<uint16_t> out(static_cast<size_t>(rows) * cols);
  // The vertical pass works the same way on the widened rows: rows k and k+1 give output rows 4k
  // to 4k+3.
  for (int k = 0; k + 1 < h; ++k) {
    const uint16_t* q = wide.data() + static_cast<size_t>(k) * cols;
    const uint16_t* r = q + cols;
    uint16_t* o = out.data() + static_cast<size_t>(4 * k) * cols;
    for (int c = 0; c < cols; ++c) {
      o[c] = q[c];
      o[cols + c] = static_cast<uint16_t>((3u * q[c] + r[c] + 2) >> 2);
      o[2 * cols + c] = static_cast<uint16_t>((q[c] + r[c] + 1u) >> 1);
      o[3 * cols + c] = static_cast<uint16_t>((q[c] + 3u * r[c] + 2) >> 2);
    }
  }
  return store(out, rows, cols, ModificationCode::Zoom);
}

bool zoom_replicated(int left, int top, int w, int h) {
  std::vector<uint16_t> src;
  if (!read_region(left, top, w, h, src)) return false;
  const int cols = kZoom * (w - 1), rows = kZoom * (h - 1);
  std::vector<uint16_t> out(static_cast<size_t>(rows) * cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) out[static_cast<size_t>(r) * cols + c] = src[static_cast<size_t>(r / kZoom) * w + c / kZoom];
  return store(out, rows, cols, ModificationCode::Replicate);
}

}  // namespace tarvek
