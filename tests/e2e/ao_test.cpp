// The AO menu end to end on the simulated QM-4: the unit enabled in AO
// Setup, calibrated against the star on the tracking CCD, exercised; and
// the menu on a camera without a tracking CCD.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "support/e2e.h"
#include "support/parallel_configuration.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The speed the results box shows for a CCD direction ("" when missing).
double shown_speed(const std::string& screen, const std::string& direction) {
  const size_t at = screen.find("CCD " + direction);
  if (at == std::string::npos) return -1.0;
  const size_t eq = screen.find("Speed =", at);
  if (eq == std::string::npos) return -1.0;
  return std::atof(screen.c_str() + eq + 7);
}

TEST(AoTest, SetupCalibrateAndExerciseTheUnit) {
  e2e::RunOptions o;
  o.files = testing_support::parallel_configuration();
  o.args = {"--sim", "QM-4"};
  o.timeout_seconds = 150;
  // AO Setup: use the AO. Calibrate with 0.5 s tracking exposures on the
  // tracking CCD. Exercise at 50 ms steps for a while.
  o.script =
      "<WaitFor Link:[QM-4]LPT1><Wait 300>"
      "A<Wait 300>U<WaitFor Use AO for Guiding><Dump setup>Y<Enter><Wait 300>"
      "A<Wait 300>C<WaitFor Calibrate AO><Dump calibrate><Del>0.5<Enter>"
      "<WaitFor CCD Minus Y><Dump results><Enter><Wait 300><Dump log>"
      "A<Wait 300>E<WaitFor Step period><Del>50<Enter><WaitFor Exercising the AO Unit><Wait 500>"
      "<Dump exercise> <Wait 300><Dump exercised>"
      "<Alt-X><WaitFor Do you want to quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err << r.screen("final");
  EXPECT_EQ(r.exit_status, 0) << r.err << r.screen("final");
  EXPECT_TRUE(contains(r.screen("setup"), "Relay threshold")) << r.screen("setup");
  EXPECT_TRUE(contains(r.screen("calibrate"), "Active CCD")) << r.screen("calibrate");
  const std::string results = r.screen("results");
  // The simulated unit tilts the beam 0.01 arcsecond per count along an
  // axis 20 degrees from the chip's rows; the tracking CCD's pixels are
  // 13.75 x 16 micrometres at 2000 mm. Its X axis moves the star mostly
  // along the chip's X (a full swing of 2047 counts: about 13.6 pixels in X,
  // 4.3 in Y, which counts as none), its Y axis mostly along Y.
  const double arcsec_per_px_x = 0.01375 * 206264.806 / 2000.0;
  const double arcsec_per_px_y = 0.016 * 206264.806 / 2000.0;
  const double pi = 3.14159265358979;
  const double x_speed = 2047 * 0.01 * std::cos(20.0 * pi / 180.0) / arcsec_per_px_x / 20.47;
  const double y_speed = 2047 * 0.01 * std::cos(20.0 * pi / 180.0) / arcsec_per_px_y / 20.47;
  for (const char* d : {"Plus X", "Minus X"}) {
    SCOPED_TRACE(d);
    EXPECT_NEAR(shown_speed(results, d), x_speed, 0.1 * x_speed) << results;
  }
  for (const char* d : {"Plus Y", "Minus Y"}) {
    SCOPED_TRACE(d);
    EXPECT_NEAR(shown_speed(results, d), y_speed, 0.1 * y_speed) << results;
  }
  EXPECT_FALSE(contains(results, "-None-")) << results;
  // The angle of the unit's X axis, from the direction saved for the AO
  // set's +X (the third value of the key): the motion (x, y) on the chip
  // with y < 0 has the direction -atan(x / y).
  const std::string cfg = r.file("tarvek.cfg");
  const size_t key = cfg.find("Xplus_dir =");
  ASSERT_NE(key, std::string::npos) << cfg;
  double sets[3] = {0, 0, 0};
  ASSERT_EQ(std::sscanf(cfg.c_str() + key, "Xplus_dir = %lf %lf %lf", &sets[0], &sets[1], &sets[2]), 3);
  const double x_over_minus_y = std::tan(sets[2] * pi / 180.0);
  const double axis_deg = std::atan2(arcsec_per_px_y, x_over_minus_y * arcsec_per_px_x) * 180.0 / pi;
  EXPECT_NEAR(axis_deg, 20.0, 2.0) << sets[2];
  EXPECT_TRUE(contains(r.screen("exercise"), "Exercising the AO Unit...")) << r.screen("exercise");
  EXPECT_FALSE(contains(r.screen("exercised"), "Exercising the AO Unit...")) << r.screen("exercised");
}

TEST(AoTest, TheAoCommandsNeedADualCcdCamera) {
  e2e::RunOptions o;
  o.files = testing_support::parallel_configuration();
  o.args = {"--sim", "QM-420"};
  o.script =
      "<WaitFor Link:[QM-420]LPT1><Wait 300>A<Wait 300>E<WaitFor require><Dump alert><Enter><Wait 300>"
      "<Alt-X><WaitFor Do you want to quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err << r.screen("final");
  EXPECT_TRUE(contains(r.screen("alert"), "The AO commands require an QM-4 or QM-5")) << r.screen("alert");
}

}  // namespace
