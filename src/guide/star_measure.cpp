/*
 * Finds a star and measures it. The brightest pixel is located over a search area, and a box is
 * centred on that pixel and kept inside the area. A threshold is the box mean plus a fixed
 * electron count scaled by gain, and the background is the mean of the box's edge pixels. The
 * centroid is taken from pixels above the threshold. Pixels come through a row reader, and the
 * block overload reads them from an image block. A measurement without a search area reuses the
 * levels stored by the last one that had a search area.
 */
#include "guide/star_measure.h"

#include <algorithm>
#include <vector>

#include "core/image_buffer.h"

namespace tarvek {

namespace {

// A measurement without a search area reuses these.
struct LastLevels {
  uint16_t background = 0;
  uint16_t threshold = 0;
};
LastLevels g_last;

}  // namespace

void measure_star(StarMeasure& m, bool peak_only, const PixelRowReader& read) {
  const bool search = m.search_height > 0 && m.search_width > 0;
  int box_left = 0, box_top = 0;  // relative to the area's origin
  // The box is at least 1 x 1, so the mean and edge divisions never divide by zero.
  int bw = std::max(1, m.box_width), bh = std::max(1, m.box_height);
  std::vector<uint16_t> row;
  if (search) {
    row.resize(static_cast<size_t>(m.search_width));
    m.peak = 0;
    m.peak_column = m.peak_row = 0;
    bool first = true;
    for (int r = 0; r < m.search_height; ++r) {
      read(m.top + r, m.left, m.search_width, row.data());
      for (int c = 0; c < m.search_width; ++c) {
        // The first pixel is always taken, and a strict > keeps the first of equal peaks in
        // reading order.
        if (first || row[static_cast<size_t>(c)] > m.peak) {
          m.peak = row[static_cast<size_t>(c)];
          m.peak_column = c;
          m.peak_row = r;
          first = false;
        }
      }
    }
    bw = std::min(bw, m.search_width);
    bh = std::min(bh, m.search_height);
    // For a search width of 30 and a box of 11, peak column 2 gives -3, which is clamped to 0, and
    // peak column 28 gives 23, which is clamped to 19.
    box_left = std::clamp(m.peak_column - bw / 2, 0, m.search_width - bw);
    box_top = std::clamp(m.peak_row - bh / 2, 0, m.search_height - bh);
  }
  // The position is the peak pixel, and total is ten times its value.
  if (peak_only) {
    m.x = m.left + m.peak_column;
    m.y = m.top + m.peak_row;
    m.total = 10u * m.peak;
    m.mean = m.peak;
    m.threshold = 0;
    return;
  }
  // The box's pixels, row by row.
  std::vector<uint16_t> box(static_cast<size_t>(bw) * bh);
  for (int r = 0; r < bh; ++r) read(m.top + box_top + r, m.left + box_left, bw, box.data() + static_cast<size_t>(r) * bw);
  auto at = [&](int r, int c) -> uint32_t { return box[static_cast<size_t>(r) * bw + c]; };
  if (search) {
    uint32_t sum = 0, edge = 0;
    for (int r = 0; r < bh; ++r) {
      for (int c = 0; c < bw; ++c) {
        uint32_t v = at(r, c);
        sum += v;
        if (r == 0 || r == bh - 1 || c == 0 || c == bw - 1) edge += v;
      }
    }
    m.mean = sum / static_cast<uint32_t>(bw * bh);
    double gain = m.e_gain > 0.0 ? m.e_gain : 1.0;
    uint32_t threshold = m.mean + static_cast<uint32_t>(kThresholdElectrons / gain);
    m.threshold = static_cast<uint16_t>(std::min<uint32_t>(threshold, 65535));
    // An 11 x 11 box has 40 edge pixels; in a box one pixel wide or tall, every pixel counts as an
    // edge.
    int edge_count = bw > 1 && bh > 1 ? 2 * (bw + bh) - 4 : bw * bh;
    uint32_t background = edge / static_cast<uint32_t>(edge_count);
    // Capping the background at the threshold keeps v - background from underflowing for every
    // pixel that passes.
    m.background = static_cast<uint16_t>(std::min<uint32_t>(background, m.threshold));
    g_last = {m.background, m.threshold};
  } else {
    m.background = g_last.background;
    m.threshold = g_last.threshold;
  }
  uint32_t total = 0, xs = 0, ys = 0;
  for (int r = 0; r < bh; ++r) {
    for (int c = 0; c < bw; ++c) {
      uint32_t v = at(r, c);
      if (v <= m.threshold) continue;
      uint32_t above = v - m.background;
      total += above;
      // Weights run from 1, so column 0 still counts; the - 1.0 below removes the offset.
      xs += above * static_cast<uint32_t>(c + 1);
      ys += above * static_cast<uint32_t>(r + 1);
    }
  }
  m.total = total;
  m.x_sum = xs;
  m.y_sum = ys;
  const int image_left = m.left + box_left, image_top = m.top + box_top;
  // With nothing above the threshold, the box centre is used: for a box 11 wide, the offset is 5.
  if (total == 0) {
    m.x = image_left + (bw - 1) / 2;
    m.y = image_top + (bh - 1) / 2;
  } else {
    m.x = image_left + static_cast<double>(xs) / total - 1.0;
    m.y = image_top + static_cast<double>(ys) / total - 1.0;
  }
}

void measure_star(StarMeasure& m, bool peak_only, int block) {
  measure_star(m, peak_only, [block](int row, int column, int count, uint16_t* out) {
    // A failed read yields zeros rather than whatever was in the buffer.
    if (get_pixels(block, row, column, count, out) != 0) std::fill(out, out + count, uint16_t{0});
  });
}

}  // namespace tarvek
