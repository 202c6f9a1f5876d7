// The tip/tilt corrector in front of the camera: a mirror that tilts the beam
// by its 12-bit position on each axis (2048 is straight through). It follows
// a new position with a first-order lag, and its travel ends at 0 and 4095.
#pragma once
#include <cstdint>
#include <vector>

#include "sim/mount.h"

namespace sim {

struct AoUnitOptions {
  bool present = true;               // false: the auxiliary port has nothing on it
  double arcsec_per_count = 0.01;    // image motion on the sky per count
  double angle_deg = 20.0;           // the unit's X axis from east towards north
  double time_constant_s = 0.003;    // the mirror's step response
};

class AoUnit {
 public:
  static constexpr int kCentre = 2048;
  static constexpr int kLast = 4095;

  explicit AoUnit(const AoUnitOptions& options = {}) : options_(options) {}

  // A new position at camera time t; values past the travel stop at its ends.
  void command(int x, int y, double t);
  // How far the beam is tilted at time t, as an offset on the sky. Past
  // times are answered from the positions the unit was sent then, so that an
  // exposure can integrate the beam's path after the fact.
  SkyOffset tilt(double t) const;
  int x() const { return x_; }
  int y() const { return y_; }
  uint64_t commands() const { return commands_; }
  const AoUnitOptions& options() const { return options_; }
  AoUnitOptions& options() { return options_; }

 private:
  double axis(double from, double to, double since) const;

  // One step of the mirror: from where it stood at `at` toward (x, y).
  struct Step {
    double at;
    double from_x, from_y;
    int x, y;
  };
  // The steps of the last hour or so at the fastest update rates; older
  // ones are dropped half at a time.
  static constexpr size_t kKeptSteps = 1u << 18;

  AoUnitOptions options_;
  int x_ = kCentre, y_ = kCentre;
  double from_x_ = kCentre, from_y_ = kCentre;  // where the mirror stood when the last position came
  double at_s_ = 0.0;
  uint64_t commands_ = 0;
  std::vector<Step> steps_;
};

// The beam's wander from the atmosphere: a sum of a few sinusoids of a few
// hertz, reproducible from a seed. Zero amplitude: no wander.
class TiltJitter {
 public:
  TiltJitter(uint64_t seed, double rms_arcsec, double mean_hz);
  SkyOffset at(double t) const;
  double rms_arcsec() const { return rms_; }

 private:
  struct Wave {
    double hz, phase_e, phase_n;
  };
  double rms_;
  std::vector<Wave> waves_;
};

}  // namespace sim
