#include "sim/ao_unit.h"

#include <algorithm>
#include <cmath>

#include "sim/rng.h"

namespace sim {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kWaves = 6;
}  // namespace

double AoUnit::axis(double from, double to, double since) const {
  if (options_.time_constant_s <= 0.0 || since < 0.0) return to;
  return to + (from - to) * std::exp(-since / options_.time_constant_s);
}

void AoUnit::command(int x, int y, double t) {
  // Where the mirror is now becomes the start of the next step.
  from_x_ = axis(from_x_, x_, t - at_s_);
  from_y_ = axis(from_y_, y_, t - at_s_);
  at_s_ = t;
  x_ = std::clamp(x, 0, kLast);
  y_ = std::clamp(y, 0, kLast);
  ++commands_;
  if (steps_.size() >= kKeptSteps) steps_.erase(steps_.begin(), steps_.begin() + static_cast<long>(kKeptSteps / 2));
  steps_.push_back({t, from_x_, from_y_, x_, y_});
}

SkyOffset AoUnit::tilt(double t) const {
  double fx = from_x_, fy = from_y_, at = at_s_;
  int x = x_, y = y_;
  if (!steps_.empty() && t < steps_.back().at) {
    // The step in force at t: the last one that came at or before it.
    auto it = std::upper_bound(steps_.begin(), steps_.end(), t, [](double v, const Step& s) { return v < s.at; });
    if (it == steps_.begin()) {
      fx = fy = kCentre;
      x = y = kCentre;
      at = t;
    } else {
      --it;
      fx = it->from_x, fy = it->from_y, at = it->at, x = it->x, y = it->y;
    }
  }
  const double cx = (axis(fx, x, t - at) - kCentre) * options_.arcsec_per_count;
  const double cy = (axis(fy, y, t - at) - kCentre) * options_.arcsec_per_count;
  const double a = options_.angle_deg * kPi / 180.0;
  // The beam moving one way on the chip looks like the telescope pointing
  // the other way.
  return {-(cx * std::cos(a) - cy * std::sin(a)), -(cx * std::sin(a) + cy * std::cos(a))};
}

TiltJitter::TiltJitter(uint64_t seed, double rms_arcsec, double mean_hz) : rms_(rms_arcsec) {
  if (rms_arcsec <= 0.0) return;
  Rng rng(seed ^ 0xA0A0A0A0ull);
  for (int i = 0; i < kWaves; ++i) {
    const double hz = mean_hz * (0.4 + 1.2 * rng.uniform());
    waves_.push_back({hz, 2.0 * kPi * rng.uniform(), 2.0 * kPi * rng.uniform()});
  }
}

SkyOffset TiltJitter::at(double t) const {
  SkyOffset o;
  if (waves_.empty()) return o;
  // Each axis's sum of kWaves unit sinusoids has an RMS of sqrt(kWaves / 2).
  const double a = rms_ / std::sqrt(kWaves / 2.0);
  for (const Wave& w : waves_) {
    o.east += a * std::sin(2.0 * kPi * w.hz * t + w.phase_e);
    o.north += a * std::sin(2.0 * kPi * w.hz * t + w.phase_n);
  }
  return o;
}

}  // namespace sim
