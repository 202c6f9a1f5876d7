/*
 * Simulates charge moving through a clocked CCD, with both the well array and the serial register
 * kept as rings. Shifts and clocks then move only an index, never copying arrays. add_image
 * deposits counts above the bias into wherever the image rows now sit. shift_rows(+1) empties
 * silicon row 0 into the register, where repeated shifts bin rows. clock sums cells onto the node
 * and pushes its conversion through a three-stage pipeline.
 */
#include "sim/clocked_ccd.h"

#include <algorithm>
#include <cmath>

namespace sim {

// Rows and columns are at least 1, so the ring's modulo never divides by zero even for an empty
// geometry.
ClockedCcd::ClockedCcd(const CcdGeometry& g, bool mirrored, double well_capacity, double bias, double read_noise,
                       uint32_t converter_max, uint64_t seed)
    : g_(g),
      mirrored_(mirrored),
      capacity_(static_cast<float>(well_capacity)),
      bias_(bias),
      noise_(read_noise),
      converter_max_(converter_max),
      rng_(seed ^ 0x434c4bull),
      rows_(std::max(1, g.total_rows())),
      cols_(std::max(1, g.serial_length())) {
  wells_.assign(static_cast<size_t>(rows_) * cols_, 0.0f);
  serial_.assign(static_cast<size_t>(cols_), 0.0f);
}

void ClockedCcd::flush() {
  std::fill(wells_.begin(), wells_.end(), 0.0f);
  std::fill(serial_.begin(), serial_.end(), 0.0f);
}

void ClockedCcd::add_image(const std::vector<uint16_t>& counts) {
  for (int y = 0; y < g_.height; ++y) {
    float* row = row_at(g_.top + y);
    const uint16_t* in = &counts[static_cast<size_t>(y) * g_.width];
    for (int x = 0; x < g_.width; ++x) {
      const int c = column_of(x);
      if (c < 0 || c >= cols_) continue;  // a column the serial register lacks
      float& w = row[c];
      // The bias is removed and the charge floored at 0, and each well saturates at capacity.
      w = std::min(capacity_, w + static_cast<float>(std::max(0.0, in[x] - bias_)));
    }
  }
}

void ClockedCcd::shift_rows(int direction) {
  ++shifts_;
  if (direction > 0) {
    float* out = row_at(0);
    for (int c = 0; c < cols_; ++c) {
      // Each column lands in the register cell under it, adding to what earlier shifts left there.
      float& cell = serial_[static_cast<size_t>((head_ + c) % cols_)];
      cell = std::min(capacity_, cell + out[c]);
      out[c] = 0.0f;
    }
    row_base_ = (row_base_ + 1) % rows_;
  } else {
    // Charge pushed the wrong way: the far row drains, the near one is empty.
    row_base_ = (row_base_ + rows_ - 1) % rows_;
    // The ring steps back one, so the old last row becomes row 0 and is cleared, and its charge is
    // lost.
    std::fill_n(row_at(0), cols_, 0.0f);
  }
}

void ClockedCcd::clock(int cells) {
  ++clocks_;
  float node = 0.0f;
  for (int i = 0; i < cells; ++i) {
    float& cell = serial_[static_cast<size_t>(head_)];
    node += cell;
    cell = 0.0f;
    head_ = head_ + 1 == cols_ ? 0 : head_ + 1;
  }
  // The node saturates at capacity before read noise is added, and the converter clamps the result
  // to 0..converter_max_.
  const double v = bias_ + std::min(node, capacity_) + rng_.normal() * noise_;
  const auto counts = static_cast<uint32_t>(std::clamp(std::lround(v), 0l, static_cast<long>(converter_max_)));
  pipeline_[2] = pipeline_[1];
  pipeline_[1] = pipeline_[0];
  pipeline_[0] = counts;
}

double ClockedCcd::image_charge(int x, int y) const {
  const int c = column_of(x);
  return c >= 0 && c < cols_ ? row_at(g_.top + y)[c] : 0.0;
}

}  // namespace sim
