/*
 * Keeps the wheel's position, its misalignment and the time it comes to rest. pulse() picks the
 * filter and schedules the settling time, and transmission() reads that state at a given moment.
 */
#include "sim/filter_wheel.h"

#include <cmath>
#include <cstdlib>

namespace sim {

namespace {
constexpr int kMinPulsesToMove = 3;       // the servo ignores a lone glitch
constexpr double kStartS = 0.3;           // spin-up before the wheel turns
constexpr double kPerPositionS = 0.35;    // one filter spacing
constexpr double kFullLightUs = 100.0;    // misalignment that still passes all light
constexpr double kNoLightUs = 350.0;      // misalignment that blocks the beam
}  // namespace

FilterWheel::FilterWheel() = default;

// The nearest true width wins, and ties go to the lower index. A new move starts only once an
// earlier move settles. Turning from position 3 to 0 costs 0.3 + 3 × 0.35 = 1.35 s, and only a
// repeat of the previous width (within 1 µs) costs nothing.
void FilterWheel::pulse(int count, int width_us, double now_s) {
  if (count < kMinPulsesToMove || width_us <= 0) return;
  int best = 0;
  for (int i = 1; i < kPositions; ++i) {
    if (std::abs(true_widths[i] - width_us) < std::abs(true_widths[best] - width_us)) best = i;
  }
  const int steps = std::abs(best - position_);
  const double start = moving(now_s) ? settled_s_ : now_s;
  settled_s_ = start + (steps == 0 && std::abs(width_us - true_widths[best] - misalign_us_) < 1 ? 0.0
                                                                                                  : kStartS + kPerPositionS * steps);
  position_ = best;
  misalign_us_ = width_us - true_widths[best];
}

double FilterWheel::transmission(double now_s) const {
  if (moving(now_s)) return 0.0;
  const double off = std::fabs(misalign_us_);
  double fraction = 1.0;
  // Light falls linearly from full at 100 µs off to none at 350 µs, so 225 µs off passes half.
  if (off > kNoLightUs) fraction = 0.0;
  else if (off > kFullLightUs) fraction = 1.0 - (off - kFullLightUs) / (kNoLightUs - kFullLightUs);
  return filter_transmission[position_] * fraction;
}

}  // namespace sim
