// A CCD whose charge moves only when its clocks are driven: an array of
// wells, a serial register along its bottom edge, and an output amplifier
// with its converter. A vertical shift adds the row nearest the serial
// register into it (several shifts bin rows there); a horizontal clock moves
// the serial register one or more cells towards the amplifier and dumps what
// leaves it on the output node; the converter digitizes the node two clocks
// later (its pipeline), so the first pixels after a skip come out after two
// more clocks.
//
// Charge is kept in converter counts above the bias.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "sim/rng.h"

namespace sim {

struct CcdGeometry {
  int width = 0, height = 0;       // the image area
  int top = 0, bottom = 0;         // rows above (next to the serial register) and below it
  int leading = 0, trailing = 0;   // cells before and after the image in each row
  int serial_length() const { return leading + width + trailing; }
  int total_rows() const { return top + height + bottom; }
};

class ClockedCcd {
 public:
  // mirrored: the image's last column is the one next to the amplifier.
  ClockedCcd(const CcdGeometry& g, bool mirrored, double well_capacity, double bias, double read_noise,
             uint32_t converter_max, uint64_t seed);

  // The whole array and register emptied at once (a controller's own clear).
  void flush();
  // Adds an exposed image (counts including the bias, width x height) to the
  // image area wells, wherever the charge now sits.
  void add_image(const std::vector<uint16_t>& counts);
  // One row towards the serial register (+1) or away from it (-1).
  void shift_rows(int direction);
  // One horizontal clock moving `cells` cells and converting the output node.
  void clock(int cells);
  // The converter's output register.
  uint32_t conversion() const { return pipeline_[2]; }

  const CcdGeometry& geometry() const { return g_; }
  // Charge of image pixel (x, y) where it sits now (tests).
  double image_charge(int x, int y) const;
  uint64_t shifts() const { return shifts_; }
  uint64_t clocks() const { return clocks_; }

 private:
  int column_of(int x) const { return mirrored_ ? g_.leading + g_.width - 1 - x : g_.leading + x; }
  float* row_at(int silicon_row) {
    return &wells_[static_cast<size_t>((row_base_ + silicon_row) % rows_) * cols_];
  }
  const float* row_at(int silicon_row) const {
    return &wells_[static_cast<size_t>((row_base_ + silicon_row) % rows_) * cols_];
  }

  CcdGeometry g_;
  bool mirrored_;
  float capacity_;
  double bias_, noise_;
  uint32_t converter_max_;
  Rng rng_;
  int rows_, cols_;
  std::vector<float> wells_;   // ring of rows; silicon row s at (row_base_ + s) % rows_
  int row_base_ = 0;
  std::vector<float> serial_;  // ring; physical cell p at (head_ + p) % cols_, cell 0 next to the amplifier
  int head_ = 0;
  std::array<uint32_t, 3> pipeline_{};  // nodes of the last three clocks, newest first
  uint64_t shifts_ = 0, clocks_ = 0;
};

}  // namespace sim
