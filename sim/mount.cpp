#include "sim/mount.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr size_t kKnotsKept = 20000;  // hours of guiding; older path is dropped
}  // namespace

Mount::Mount(const MountOptions& options) : options_(options) { knots_.push_back({0.0, 0.0, 0.0}); }

void Mount::activate(const std::array<int, 5>& hundredths, double now_s) {
  advance(now_s);
  pulses_.push_back({now_s, hundredths});
  for (size_t i = 0; i < relay_end_.size(); ++i) relay_end_[i] = now_s + hundredths[i] / 100.0;
  knots_.push_back({now_s, east_, north_});
}

int Mount::relay_bits(double now_s) const {
  static constexpr int kBit[5] = {8, 4, 2, 1, 16};
  int bits = 0;
  for (size_t i = 0; i < relay_end_.size(); ++i) {
    if (relay_end_[i] > now_s) bits |= kBit[i];
  }
  return bits;
}

bool Mount::relays_busy(double now_s) const { return relay_bits(now_s) != 0; }

void Mount::move_until(double t_s) {
  // Between two events every relay is either closed or open, so the motion is
  // a straight line at a constant rate.
  while (now_s_ < t_s) {
    double next = t_s;
    for (double end : relay_end_) {
      if (end > now_s_ && end < next) next = end;
    }
    const bool fast = relay_end_[4] > now_s_;
    const double rate = (fast ? options_.set_rate : options_.guide_rate) * kSiderealArcsecPerS;
    const double cos_dec = std::cos(options_.declination_deg * kPi / 180.0);
    const int ra = (relay_end_[0] > now_s_ ? 1 : 0) - (relay_end_[1] > now_s_ ? 1 : 0);
    const int dec = (relay_end_[2] > now_s_ ? 1 : 0) - (relay_end_[3] > now_s_ ? 1 : 0);
    if (dec != 0 && dec != dec_direction_) {
      if (dec_direction_ != 0) backlash_left_s_ = options_.dec_backlash_s;
      dec_direction_ = dec;
    }
    if (dec != 0 && backlash_left_s_ > 0.0) next = std::min(next, now_s_ + backlash_left_s_);
    const double dt = next - now_s_;
    east_ += ra * rate * cos_dec * dt;
    if (dec != 0) {
      const double lost = std::min(backlash_left_s_, dt);
      backlash_left_s_ -= lost;
      north_ += dec * rate * (dt - lost);
    }
    now_s_ = next;
    if (ra != 0 || dec != 0) knots_.push_back({now_s_, east_, north_});
  }
  if (knots_.size() > kKnotsKept) knots_.erase(knots_.begin(), knots_.begin() + kKnotsKept / 2);
}

void Mount::advance(double now_s) {
  if (now_s > now_s_) move_until(now_s);
}

SkyOffset Mount::pointing(double t_s) const {
  SkyOffset p;
  // Relay offset: interpolate along the recorded path.
  auto it = std::upper_bound(knots_.begin(), knots_.end(), t_s, [](double t, const Knot& k) { return t < k.t; });
  if (it == knots_.begin()) {
    p.east = knots_.front().east;
    p.north = knots_.front().north;
  } else if (it == knots_.end()) {
    // The path gets a knot at the end of every move, so past the last one
    // the relays have stood still.
    p.east = east_;
    p.north = north_;
  } else {
    const Knot& b = *it;
    const Knot& a = *(it - 1);
    const double f = b.t > a.t ? (t_s - a.t) / (b.t - a.t) : 1.0;
    p.east = a.east + (b.east - a.east) * f;
    p.north = a.north + (b.north - a.north) * f;
  }
  // Tracking error of the drive itself.
  p.east += options_.drift_ra * t_s + options_.pe_amplitude * std::sin(2.0 * kPi * t_s / options_.pe_period_s);
  p.north += options_.drift_dec * t_s;
  if (beam_) {
    const SkyOffset b = beam_(t_s);
    p.east += b.east;
    p.north += b.north;
  }
  return p;
}

}  // namespace sim
