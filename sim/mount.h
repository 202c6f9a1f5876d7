// The telescope mount under the camera: it tracks the sky imperfectly (a slow
// drift and the worm's periodic error) and its four guide relays (through the
// camera's relay port) nudge it east, west, north and south. Declination
// reversals first take up the gear backlash before the sky moves.
#pragma once
#include <array>
#include <functional>
#include <vector>

namespace sim {

struct MountOptions {
  double guide_rate = 0.5;        // relay speed, times sidereal
  double set_rate = 8.0;          // speed while the auxiliary relay is also closed
  double declination_deg = 20.0;  // where the telescope points
  double drift_ra = 0.03;         // arcsec/s of tracking error east-west
  double drift_dec = 0.015;       // arcsec/s of polar misalignment drift
  double pe_amplitude = 6.0;      // arcsec, half of peak-to-peak periodic error
  double pe_period_s = 480.0;     // one worm turn
  double dec_backlash_s = 1.0;    // seconds of guide-rate motion lost on reversal
};

// Pointing offset from where the run began, arcseconds on the sky.
struct SkyOffset {
  double east = 0.0;
  double north = 0.0;
};

struct RelayPulse {
  double at_s;                      // camera time the command arrived
  std::array<int, 5> hundredths{};  // +X, -X, +Y, -Y, auxiliary
};

class Mount {
 public:
  static constexpr double kSiderealArcsecPerS = 15.041;

  explicit Mount(const MountOptions& options = {});

  // Activate Relay: each relay closes now for its time; all-zero opens all.
  void activate(const std::array<int, 5>& hundredths, double now_s);
  bool relays_busy(double now_s) const;
  // Bits of the relays still closed: +X 8, -X 4, +Y 2, -Y 1, auxiliary 16.
  int relay_bits(double now_s) const;

  void advance(double now_s);
  // Where the telescope points at time t (t not later than the last advance).
  SkyOffset pointing(double t_s) const;
  const std::vector<RelayPulse>& pulses() const { return pulses_; }
  const MountOptions& options() const { return options_; }
  // Whatever else moves the beam between the sky and the chip (a tip/tilt
  // corrector, the atmosphere's wander), seen as a pointing offset.
  void set_beam(std::function<SkyOffset(double)> beam) { beam_ = std::move(beam); }

 private:
  struct Knot {
    double t, east, north;
  };
  void move_until(double t_s);

  MountOptions options_;
  std::array<double, 5> relay_end_{};  // camera seconds each relay opens
  double now_s_ = 0.0;
  double east_ = 0.0, north_ = 0.0;    // offset the relays have made
  int dec_direction_ = 0;              // last declination motion: +1 north, -1 south
  double backlash_left_s_ = 0.0;
  std::vector<Knot> knots_;            // the relay offset path, piecewise linear
  std::vector<RelayPulse> pulses_;
  std::function<SkyOffset(double)> beam_;
};

}  // namespace sim
