// Filter wheels and vanes against the simulated camera: the pulse trains of
// each wheel kind, the colour positions, the dark position standing in for a
// shutter, a wheel that never reports that it stopped, and calibration.
#include <gtest/gtest.h>

#include "camera/filter_wheel.h"
#include "unit/exposure/exposure_sim.h"

namespace {

using namespace tarvek;
using exposure_test::ExposureSim;

class FilterWheelSim : public ExposureSim {
 protected:
  void use_wheel(int16_t kind, int16_t dark_filter = -1) {
    settings().Filter_wheel = kind;
    settings().Dark_filter = dark_filter;
    update_filter_flags();
  }
  uint32_t pulses() { return camera_->firmware().commands_seen(38); }
  sim::FilterWheel& wheel() { return camera_->firmware().wheel(); }
};

TEST_F(FilterWheelSim, ServoWheelGetsTheTrainTwiceAndTurnsToTheFilter) {
  start("QM-3", 1);
  use_wheel(wheel::kServo);
  ASSERT_EQ(select_filter(2, false, true), 0);
  EXPECT_EQ(pulses(), 2u);
  EXPECT_EQ(wheel().position(), 2);
  EXPECT_EQ(filter_position(), 2);
  EXPECT_EQ(settings().Filter_desired, 2);
  EXPECT_EQ(current_filter_name(), "Blue");
}

TEST_F(FilterWheelSim, PulseRecordsOfEachKind) {
  start("QM-3", 1);
  settings().Filter_pos[4] = 3900;
  struct Row {
    int kind, position;
    PulseRecord want;
  };
  // (one, count, width, period or position)
  const Row rows[] = {{wheel::kServo, 4, {1, 60, 3900, 41797}},
                      {wheel::kStepper, 4, {1, 5, 3931, 41797}},
                      {wheel::kStepper, 0, {1, 5, 1264, 41797}},
                      {wheel::kVane, 1, {1, 1, 0, 2}},
                      {wheel::kBuiltIn, 3, {1, 1, 0, 4}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << r.kind << " position " << r.position);
    PulseRecord p = pulse_record(r.kind, r.position);
    EXPECT_EQ(p.one, r.want.one);
    EXPECT_EQ(p.count, r.want.count);
    EXPECT_EQ(p.width, r.want.width);
    EXPECT_EQ(p.period, r.want.period);
  }
}

TEST_F(FilterWheelSim, StepperWheelHasNoSixthFilter) {
  start("QM-3", 1);
  use_wheel(wheel::kStepper);
  settings().Filter_desired = 1;
  ASSERT_EQ(select_filter(5, true, true), 0);
  EXPECT_EQ(pulses(), 0u);
  EXPECT_EQ(settings().Filter_desired, 1);
}

TEST_F(FilterWheelSim, ColourPositionsAreTheFirstThreeFilters) {
  start("QM-3", 1);
  use_wheel(wheel::kStepper);
  const int colours[3] = {kRedFilter, kGreenFilter, kBlueFilter};
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    ASSERT_EQ(select_filter(colours[c], false, false), 0);
    EXPECT_EQ(filter_position(), c);
    EXPECT_EQ(wheel().position(), c);
  }
}

// A built-in wheel whose driver reports at once, and one that never does.
int g_status_word = 0;
int fake_hardware(int& field) {
  field = 3;
  return 0;
}
int fake_status(uint16_t& word) {
  word = static_cast<uint16_t>(g_status_word);
  return 0;
}

TEST_F(FilterWheelSim, BuiltInWheelTakesColoursAtTwoToFour) {
  start("QM-3", 1);
  set_filter_driver({fake_hardware, fake_status});
  g_status_word = 0x8000 | (3 << 1);  // stopped, at position 2
  ASSERT_EQ(query_filter_hardware(), 0);
  EXPECT_EQ(settings().Filter_wheel, wheel::kBuiltIn);
  EXPECT_EQ(settings().Filter_desired, 2);
  ASSERT_EQ(select_filter(kGreenFilter, false, false), 0);
  EXPECT_EQ(filter_position(), 3);
  EXPECT_EQ(current_filter_name(), "Green");
  // The dark position is the opaque one, and the telescope counts as covered.
  ASSERT_EQ(select_filter(kDarkPosition, false, false), 0);
  EXPECT_EQ(filter_position(), 1);
  EXPECT_TRUE(telescope_covered());
  set_filter_driver({});
}

TEST_F(FilterWheelSim, WheelThatNeverStopsFailsAfterItsTimeOut) {
  start("QM-3", 1);
  set_filter_driver({fake_hardware, fake_status});
  g_status_word = 0;  // the wheel never says it is there
  use_wheel(wheel::kBuiltIn);
  clock_.keys = {pc::key::kEnter};  // for the failure's message
  const uint64_t before = clock_.monotonic_ms();
  EXPECT_EQ(select_filter(kRedFilter, true, true), err::kFilterWheelFailure);
  const double waited_ticks = static_cast<double>(clock_.monotonic_ms() - before) / 1000.0 * 18.2065;
  EXPECT_GE(waited_ticks, 360.0);
  EXPECT_LT(waited_ticks, 400.0);
  EXPECT_EQ(filter_position(), kUnknownFilter);
  EXPECT_EQ(current_filter_name(), "Unknown");
  // The move and the stop record went out; the message was shown.
  EXPECT_EQ(pulses(), 2u);
  ASSERT_FALSE(clock_.screens.empty());
  EXPECT_NE(clock_.screens.back().find("FILTER WHEEL FAILURE"), std::string::npos) << clock_.screens.back();

  // A colour exposure through it does not go on as if the filter were there.
  settings().Imaging_time = 100;
  settings().Grab_dark = 0;
  ASSERT_TRUE(prepare(kFullFrame));
  set_exposure_filter(kBlueFilter);
  clock_.keys = {pc::key::kEnter};
  EXPECT_EQ(tarvek::grab(kFullFrame, false, "blue"), err::kFilterWheelFailure);
  EXPECT_EQ(takes(), 0u);
  set_exposure_filter(kKeepFilter);
  set_filter_driver({});
}

TEST_F(FilterWheelSim, DarkPositionStandsInForTheShutter) {
  // The QM-1X has no shutter: with a dark position the wheel covers the CCD
  // instead of asking the user.
  start("QM-1X", 0);
  use_wheel(wheel::kServo, 4);
  settings().Filter_desired = 0;
  filter_position() = 0;
  settings().Grab_dark = 1;
  settings().Imaging_time = 50;
  ASSERT_TRUE(prepare(kFullFrame));
  ASSERT_EQ(tarvek::grab(kFullFrame, false, "light"), 0);
  EXPECT_TRUE(clock_.screens.empty()) << "no cover prompt";
  EXPECT_EQ(pulses(), 4u);  // to the dark filter and back, two trains each
  EXPECT_EQ(filter_position(), 0);
  EXPECT_EQ(wheel().position(), 0);
  EXPECT_FALSE(telescope_covered());
}

TEST_F(FilterWheelSim, CalibrationKeepsWidthsWithinTheirLimits) {
  start("QM-3", 1);
  use_wheel(wheel::kServo);
  filter_position() = 3;
  settings().Filter_pos[0] = 5995;
  settings().Filter_pos[1] = 405;
  using namespace pc::key;
  // Filter 1: up twice (6000 is the most); filter 2: down twice (400 the
  // least), then Esc, and keep the partial results.
  clock_.keys = {kUp, kUp, kEnter, kDown, kDown, kEsc, kEnter};
  calibrate_wheel();
  EXPECT_TRUE(clock_.keys.empty());
  EXPECT_EQ(settings().Filter_pos[0], 6000);
  EXPECT_EQ(settings().Filter_pos[1], 400);
  EXPECT_EQ(settings().Filter_pos[2], 2570);
  // Back at the filter it stood at before.
  EXPECT_EQ(filter_position(), 3);
  EXPECT_EQ(wheel().position(), 3);

  // Discarding keeps the earlier widths.
  clock_.keys = {kUp, kEsc, kRight, kEnter};
  calibrate_wheel();
  EXPECT_EQ(settings().Filter_pos[0], 6000);
}

TEST_F(FilterWheelSim, OnlyTheServoWheelIsCalibrated) {
  start("QM-3", 1);
  use_wheel(wheel::kStepper);
  clock_.keys = {pc::key::kEnter};
  calibrate_wheel();
  ASSERT_FALSE(clock_.screens.empty());
  EXPECT_NE(clock_.screens.back().find("Only the motorized KR-6A needs to be calibrated."), std::string::npos);
  EXPECT_EQ(pulses(), 0u);
}

}  // namespace
