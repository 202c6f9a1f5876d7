// The simulated tip/tilt unit: its range, its step response and the
// direction it tilts the beam; and the atmosphere's wander.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/ao_unit.h"

namespace {

TEST(SimAoUnit, TravelEndsAtZeroAnd4095) {
  sim::AoUnit u;
  u.command(-100, 5000, 0.0);
  EXPECT_EQ(u.x(), 0);
  EXPECT_EQ(u.y(), 4095);
}

TEST(SimAoUnit, FollowsAStepWithItsTimeConstant) {
  sim::AoUnitOptions o;
  o.angle_deg = 0.0;
  o.arcsec_per_count = 0.01;
  o.time_constant_s = 0.004;
  sim::AoUnit u(o);
  u.command(2048 + 1000, 2048, 1.0);
  EXPECT_NEAR(u.tilt(1.0).east, 0.0, 1e-9);
  // One time constant: 63 % of the 10 arcseconds; long after: all of it.
  EXPECT_NEAR(-u.tilt(1.004).east, 10.0 * (1.0 - std::exp(-1.0)), 1e-6);
  EXPECT_NEAR(-u.tilt(1.1).east, 10.0, 1e-6);
  // A new position half-way through starts from where the mirror stands.
  u.command(2048, 2048, 1.2);
  EXPECT_NEAR(-u.tilt(1.2).east, 10.0, 1e-6);
  EXPECT_NEAR(-u.tilt(1.3).east, 0.0, 1e-6);
}

TEST(SimAoUnit, TiltsAlongItsAngle) {
  sim::AoUnitOptions o;
  o.angle_deg = 30.0;
  o.time_constant_s = 0.0;
  sim::AoUnit u(o);
  u.command(2048 + 1000, 2048, 0.0);
  const sim::SkyOffset t = u.tilt(0.0);
  EXPECT_NEAR(std::atan2(-t.north, -t.east) * 180.0 / 3.14159265358979, 30.0, 1e-6);
  EXPECT_NEAR(std::hypot(t.east, t.north), 10.0, 1e-6);
}

TEST(SimTiltJitter, HasTheAskedRmsAndAFewHertz) {
  sim::TiltJitter j(5, 0.8, 3.0);
  double sum2 = 0.0;
  int crossings = 0;
  double last = j.at(0.0).east;
  const int n = 200000;
  for (int i = 1; i <= n; ++i) {
    const sim::SkyOffset o = j.at(i * 0.001);
    sum2 += o.east * o.east + o.north * o.north;
    if ((o.east > 0) != (last > 0)) ++crossings;
    last = o.east;
  }
  EXPECT_NEAR(std::sqrt(sum2 / n / 2.0), 0.8, 0.15);
  // Two zero crossings per cycle: between 1 and 10 Hz over 200 s.
  EXPECT_GT(crossings, 2 * 200);
  EXPECT_LT(crossings, 2 * 2000);
  sim::TiltJitter none(5, 0.0, 3.0);
  EXPECT_EQ(none.at(1.0).east, 0.0);
}

}  // namespace
