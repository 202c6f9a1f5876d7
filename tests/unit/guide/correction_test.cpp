/*
 * Unit tests for the guide correction, the calibration evaluation and the star measurement, most
 * run on a FakeMachine whose settings and guide state are reset before each test.
 * compute_correction reads the pixel errors and per-relay speeds from the shared GuideState and
 * writes back a relay and a move time for each axis; apply_correction then acts on those fields.
 * Calibration tests feed synthetic start and end star positions to evaluate_calibration, and star
 * tests feed a literal pixel box through a row-reading callback. The dual-CCD tests at the end
 * check that speeds and calibration motions are scaled between imaging and tracking pixels.
 */
#include <gtest/gtest.h>

#include "camera/camera_info.h"
#include "core/settings.h"
#include "guide/calibration.h"
#include "guide/guide_state.h"
#include "guide/relays.h"
#include "guide/star_measure.h"
#include "support/fake_machine.h"

namespace tarvek {
namespace {

class Correction : public testing_support::FakeMachine {
 protected:
  // Every direction is active and each relay moves 2 px/s, so a test's error converts to seconds
  // by dividing by 2 unless it changes these.
  void SetUp() override {
    FakeMachine::SetUp();
    settings() = Settings{};
    settings().Active_dirs = kDirsAll;
    guide_state() = GuideState{};
    guide_state().speeds = {2.0, 2.0, 2.0, 2.0};
  }
  // A reference bound at construction, so assigning g in a test rewrites the machine's guide state
  // itself.
  GuideState& g = guide_state();
};

TEST_F(Correction, OnePixelAtTwoPixelsASecondIsHalfASecondOnTheMinusXRelay) {
  g.err_x = 1.0;
  compute_correction(1.0, true, false, true, kNoMoveLimit);
  EXPECT_EQ(g.relay_x, settings().Move[1][0]);
  EXPECT_EQ(pulse_hundredths(g.move_x), 50);
}

TEST_F(Correction, AMoveShorterThanTheMinimumIsNotMade) {
  settings().Min_move[0] = 400.0;
  // 0.3 px at 2 px/s is 0.15 s, short of the 400 minimum, so neither a relay nor a time is set.
  g.err_x = 0.3;
  compute_correction(1.0, true, false, true, kNoMoveLimit);
  EXPECT_EQ(g.relay_x, kNoRelay);
  EXPECT_EQ(g.move_x, 0.0);
}

// The reversal to the other X relay adds X_back after the cap is applied: 1.0 + 0.5 gives 1.5 s.
TEST_F(Correction, AReversalAddsTheBacklashEvenBeyondTheLongestMove) {
  settings().X_back = 0.5;
  g.err_x = -10.0;  // 5 s, cut to the 1 s limit
  compute_correction(1.0, true, false, true, kNoMoveLimit);
  EXPECT_EQ(g.relay_x, settings().Move[0][0]);
  EXPECT_DOUBLE_EQ(g.move_x, 1.0);
  g.err_x = 10.0;
  compute_correction(1.0, true, false, true, kNoMoveLimit);
  EXPECT_EQ(g.relay_x, settings().Move[1][0]);
  EXPECT_DOUBLE_EQ(g.move_x, 1.5);
  // The same direction again: no slack to take up.
  compute_correction(1.0, true, false, true, kNoMoveLimit);
  EXPECT_DOUBLE_EQ(g.move_x, 1.0);
}

TEST_F(Correction, ReverseXDirectionAndActiveDirections) {
  struct Case {
    const char* name;
    int dirs, x_direction;
    double err_x, err_y;
    int relay_x, relay_y;
  };
  // A negative err_x picks relay 0 and a positive one relay 1, unless X_direction swaps them;
  // err_y picks 3 when positive and 2 when negative; Active_dirs masks an axis to -1.
  const Case cases[] = {
      {"forward, star left", kDirsAll, 0, -1.0, 1.0, 0, 3},
      {"forward, star right", kDirsAll, 0, 1.0, -1.0, 1, 2},
      {"reverse, star left", kDirsAll, 1, -1.0, 1.0, 1, 3},
      {"reverse, star right", kDirsAll, 1, 1.0, 1.0, 0, 3},
      {"none", kDirsNone, 0, 1.0, 1.0, -1, -1},
      {"x only", kDirsXOnly, 0, 1.0, 1.0, 1, -1},
      {"y only", kDirsYOnly, 0, 1.0, 1.0, -1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case so one case's previous relay cannot add backlash to the next.
    g = GuideState{};
    g.speeds = {2.0, 2.0, 2.0, 2.0};
    settings().Active_dirs = static_cast<int16_t>(c.dirs);
    settings().X_direction = static_cast<int16_t>(c.x_direction);
    g.err_x = c.err_x;
    g.err_y = c.err_y;
    compute_correction(1.0, false, false, true, kNoMoveLimit);
    EXPECT_EQ(g.relay_x, c.relay_x);
    EXPECT_EQ(g.relay_y, c.relay_y);
  }
}

// Aggr 5 scales by 0.5; with 2.0 as the scale, 2 px gives 0.5 x 2 x 2 / 2 = 1 s, and Max_move is
// raised so the cap does not clip it.
TEST_F(Correction, AggressivenessAndTheMedResolutionScale) {
  settings().Aggr[0] = 5;
  settings().Max_move[0] = 4000.0;
  g.err_y = 2.0;
  compute_correction(2.0, false, false, true, kNoMoveLimit);
  EXPECT_DOUBLE_EQ(g.move_y, 0.5 * 2.0 * 2.0 / 2.0);
}

TEST_F(Correction, AnUncalibratedRelayIsNeverTimed) {
  // Zero speeds mean the relays were never calibrated, so even a 3 px error gets no relay.
  g.speeds = {0.0, 0.0, 0.0, 0.0};
  g.err_x = 3.0;
  compute_correction(1.0, false, false, false, kNoMoveLimit);
  EXPECT_EQ(g.relay_x, kNoRelay);
}

TEST_F(Correction, TheDampedModeUsesThePreviousCorrection) {
  settings().Active_set = kAoSet;
  // Damped move is (0.5 err - 0.2 (err - prev_corr)) / speed: the first call, with prev_corr 0,
  // gives (1.0 - 0.4) / 2 = 0.3 s.
  g.err_x = 2.0;
  compute_correction(1.0, false, true, false, kNoMoveLimit);
  EXPECT_DOUBLE_EQ(g.move_x, (0.5 * 2.0 - 0.2 * 2.0) / 2.0);
  EXPECT_DOUBLE_EQ(g.prev_corr_x, 2.0);
  g.err_x = 1.0;
  // With prev_corr 2 and err 1 the damping term adds instead: (0.5 + 0.2) / 2 = 0.35 s.
  compute_correction(1.0, false, true, false, kNoMoveLimit);
  EXPECT_DOUBLE_EQ(g.move_x, (0.5 * 1.0 - 0.2 * (1.0 - 2.0)) / 2.0);
}

TEST_F(Correction, TheAoSetMovesTheAoPositionInsteadOfTheRelays) {
  // The guiding module's own bookkeeping, without an AO unit behind it.
  set_ao_drive({});
  settings().Active_set = kAoSet;
  // The AO output starts at 2048 on each axis; the move time in hundredths is subtracted for minus
  // X and added for plus Y.
  centre_ao_output();
  g.relay_x = kRelayMinusX;
  g.move_x = 0.25;
  g.relay_y = kRelayPlusY;
  g.move_y = 0.10;
  EXPECT_EQ(apply_correction(), 0);
  EXPECT_EQ(ao_output().x, 2048 - 25);
  EXPECT_EQ(ao_output().y, 2048 + 10);
}

// Calibration evaluation.
CalibrationMeasure motions(std::array<std::array<double, 2>, 4> d) {
  // Every star starts at (100, 100) and ends offset by that relay's pair of pixel motions.
  CalibrationMeasure m;
  for (int i = 0; i < 4; ++i) {
    m.start_x[i] = 100;
    m.start_y[i] = 100;
    m.end_x[i] = 100 + d[i][0];
    m.end_y[i] = 100 + d[i][1];
  }
  return m;
}

TEST(CalibrationEvaluation, AlignedRelaysGetEveryDirection) {
  // Speed is motion over relay time (20 px / 5 s = 4, 30 / 5 = 6); +X reads 90 degrees, -X 270, +Y
  // 180 and -Y 0.
  CalibrationResult r = evaluate_calibration(motions({{{20, 0}, {-20, 0}, {0, 30}, {0, -30}}}), 1, 1, 5.0, 5.0);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.active_dirs, kDirsAll);
  EXPECT_EQ(r.move, (std::array<int16_t, 4>{0, 1, 2, 3}));
  EXPECT_DOUBLE_EQ(r.speed[0], 4.0);
  EXPECT_DOUBLE_EQ(r.speed[2], 6.0);
  EXPECT_DOUBLE_EQ(r.direction[0], 90.0);
  EXPECT_DOUBLE_EQ(r.direction[1], 270.0);
  EXPECT_DOUBLE_EQ(r.direction[2], 180.0);
  EXPECT_DOUBLE_EQ(r.direction[3], 0.0);
}

TEST(CalibrationEvaluation, UnderFivePixelsIsNoMovement) {
  // Y motions of 4.9 px fall below the 5 px threshold, so only X is kept, which is not a failure.
  CalibrationResult r = evaluate_calibration(motions({{{20, 0}, {-20, 0}, {0, 4.9}, {0, -4.9}}}), 1, 1, 5.0, 5.0);
  EXPECT_EQ(r.active_dirs, kDirsXOnly);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.move[2], kNoRelay);
}

TEST(CalibrationEvaluation, AZeroRelayTimeCountsAsOneSecond) {
  CalibrationResult r = evaluate_calibration(motions({{{20, 0}, {-20, 0}, {0, 30}, {0, -30}}}), 1, 1, 0.0, 5.0);
  EXPECT_DOUBLE_EQ(r.speed[0], 20.0);
}

TEST(CalibrationEvaluation, ADiagonalRelayWinningBothAxesFails) {
  // Relay 0 moves 30 px on both axes and wins +X and +Y alike, so the calibration fails.
  CalibrationResult r = evaluate_calibration(motions({{{30, 30}, {-20, 0}, {0, 10}, {0, -30}}}), 1, 1, 5.0, 5.0);
  EXPECT_EQ(r.move[0], 0);
  EXPECT_EQ(r.move[2], 0);
  EXPECT_TRUE(r.failed);
}

TEST(CalibrationEvaluation, NoMovementAnywhereFails) {
  CalibrationResult r = evaluate_calibration(motions({{{1, 0}, {0, 1}, {0, 0}, {-1, 0}}}), 1, 1, 5.0, 5.0);
  EXPECT_EQ(r.active_dirs, kDirsNone);
  EXPECT_TRUE(r.failed);
}

// Star measurement on a literal box.
TEST(StarMeasurement, CentroidOfASymmetricStarAboveAFlatBackground) {
  // 11 x 11 of 100 with a plus-shaped star centred at column 6, row 4.
  std::vector<uint16_t> px(11 * 11, 100);
  auto at = [&](int r, int c) -> uint16_t& { return px[static_cast<size_t>(r * 11 + c)]; };
  at(4, 6) = 1100;
  at(3, 6) = at(5, 6) = at(4, 5) = at(4, 7) = 600;
  StarMeasure m;
  m.search_height = m.search_width = 11;
  m.e_gain = 2.0;
  // The callback copies n pixels of one row starting at col, and the measurement reads the box
  // only through it.
  measure_star(m, false, [&](int row, int col, int n, uint16_t* out) {
    for (int i = 0; i < n; ++i) out[i] = at(row, col + i);
  });
  EXPECT_EQ(m.peak, 1100);
  EXPECT_EQ(m.peak_column, 6);
  EXPECT_EQ(m.peak_row, 4);
  // Mean (121 x 100 + 1000 + 4 x 500) / 121 = 124; threshold + 38 / 2.
  EXPECT_EQ(m.mean, 124u);
  EXPECT_EQ(m.threshold, 143);
  EXPECT_EQ(m.background, 100);
  // The star's excess over the background of 100: 1000 + 4 x 500 = 3000.
  EXPECT_EQ(m.total, 3000u);
  // The box is clamped to the area: columns 0..10, rows 0..10.
  EXPECT_DOUBLE_EQ(m.x, 6.0);
  EXPECT_DOUBLE_EQ(m.y, 4.0);
}

TEST(StarMeasurement, PeakOnlyAndAnEmptyBox) {
  std::vector<uint16_t> px(20 * 20, 50);
  px[7 * 20 + 12] = 60;
  auto reader = [&](int row, int col, int n, uint16_t* out) {
    for (int i = 0; i < n; ++i) out[i] = px[static_cast<size_t>(row * 20 + col + i)];
  };
  StarMeasure m;
  m.search_height = m.search_width = 20;
  // In peak-only mode the position is the peak pixel itself and no threshold is computed.
  measure_star(m, true, reader);
  EXPECT_DOUBLE_EQ(m.x, 12.0);
  EXPECT_DOUBLE_EQ(m.y, 7.0);
  EXPECT_EQ(m.total, 600u);
  EXPECT_EQ(m.threshold, 0);
  // Nothing rises above the threshold: the box's middle.
  StarMeasure e;
  e.search_height = e.search_width = 20;
  e.e_gain = 1.0;
  measure_star(e, false, reader);
  EXPECT_EQ(e.total, 0u);
  EXPECT_DOUBLE_EQ(e.x, 7 + 5);
  EXPECT_DOUBLE_EQ(e.y, 2 + 5);
}

}  // namespace
}  // namespace tarvek

namespace tarvek {
namespace {

// Guiding a dual-CCD camera's imaging CCD with speeds calibrated on its
// tracking CCD: the X relays move the star 55/36 as many imaging pixels, the
// Y relays 16/9 as many; on the tracking CCD the speeds stay as calibrated.
TEST_F(Correction, DualCcdImagingPixelsScaleTheWorkingSpeeds) {
  struct Case { int camera; int ccd; double x; double y; };
  // Only camera kQM4 with Active_ccd 0 is scaled; its other CCD and another camera type keep the
  // calibrated speeds.
  const Case cases[] = {{cam::kQM4, 0, 55.0 / 36.0, 16.0 / 9.0}, {cam::kQM4, 1, 1.0, 1.0}, {1, 0, 1.0, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "camera " << c.camera << " ccd " << c.ccd);
    Settings& s = settings();
    // Logging is turned off, so start_guide_run writes no track log.
    s.Log_tracking = 0;
    s.Active_ccd = static_cast<int16_t>(c.ccd);
    camera_info().camera_type = static_cast<int16_t>(c.camera);
    for (int i = 0; i < 4; ++i) relay_speed(s, i, 0) = 2.0;
    start_guide_run();
    EXPECT_DOUBLE_EQ(g.speeds[0], 2.0 * c.x);
    EXPECT_DOUBLE_EQ(g.speeds[1], 2.0 * c.x);
    EXPECT_DOUBLE_EQ(g.speeds[2], 2.0 * c.y);
    EXPECT_DOUBLE_EQ(g.speeds[3], 2.0 * c.y);
    // One imaging pixel of error takes the shorter pulse.
    g.err_x = 1.0;
    compute_correction(1.0, false, false, false, kNoMoveLimit);
    // The faster imaging-pixel speed shortens the pulse for the same 1 px error.
    EXPECT_DOUBLE_EQ(g.move_x, 1.0 / (2.0 * c.x));
  }
  // The camera type is restored so that later tests on this machine see the default camera.
  camera_info() = CameraInfo{};
}

// A calibration on the imaging CCD of a dual-CCD camera measures in imaging
// pixels: 55 columns and 32 rows are 36 and 18 tracking pixels.
TEST(CalibrationEvaluation, DualCcdImagingPixelsAreScaledToTrackingPixels) {
  CalibrationResult r =
      evaluate_calibration(motions({{{55, 0}, {-55, 0}, {0, 32}, {0, -32}}}), 36.0 / 55.0, 9.0 / 16.0, 4.0, 2.0);
  EXPECT_FALSE(r.failed);
  EXPECT_NEAR(r.speed[0], 36.0 / 4.0, 1e-9);
  EXPECT_NEAR(r.speed[1], 36.0 / 4.0, 1e-9);
  EXPECT_NEAR(r.speed[2], 18.0 / 2.0, 1e-9);
  EXPECT_NEAR(r.speed[3], 18.0 / 2.0, 1e-9);
}

}  // namespace
}  // namespace tarvek
