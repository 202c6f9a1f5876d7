// A six-position filter wheel driven by trains of servo pulses: the pulse
// width says where to go, the wheel takes time to turn there, and a width far
// from a filter's true position leaves the filter part-way in the beam.
#pragma once
#include <array>
#include <cstddef>

#include "sim/sky.h"

namespace sim {

class FilterWheel {
 public:
  static constexpr int kPositions = 6;
  // Pulse widths (microseconds) that centre each filter on a new wheel.
  static constexpr std::array<int, kPositions> kNominalWidths{1264, 1862, 2570, 3218, 3931, 4590};

  FilterWheel();

  // A pulse train arrived at `now_s`; `count` pulses of `width_us`.
  void pulse(int count, int width_us, double now_s);
  // Light let through: 0 while turning, the filter's transmission when still.
  double transmission(double now_s) const;
  bool moving(double now_s) const { return now_s < settled_s_; }
  int position() const { return position_; }        // the filter nearest the beam
  double misalignment_us() const { return misalign_us_; }

  // Red, green, blue, clear, a lunar filter and an opaque blank.
  std::array<double, kPositions> filter_transmission{0.40, 0.30, 0.20, 1.0, 0.10, 0.0};
  std::array<Band, kPositions> filter_band{Band::Red, Band::Green, Band::Blue, Band::Clear, Band::Clear, Band::Clear};
  Band band() const { return filter_band[static_cast<std::size_t>(position_)]; }
  std::array<int, kPositions> true_widths = kNominalWidths;

 private:
  int position_ = 3;
  double misalign_us_ = 0.0;
  double settled_s_ = 0.0;
};

}  // namespace sim
