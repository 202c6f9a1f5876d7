/*
 * Checks the pure helpers that turn camera geometry and settings into an exposure request. They
 * cover the frame window for each size, the word order of the take-image command, readout flags,
 * antiblooming rate and gate, the exposure state word, header date and time texts, tick
 * conversion, and the countdown box. Each helper is called with fixed inputs and compared against
 * a table; nothing here talks to a camera.
 */
#include "camera/exposure_request.h"

#include <gtest/gtest.h>

namespace tarvek {
namespace {

struct WindowCase {
  const char* what;
  int size, width, height;
  bool full_width;
  FrameWindow want;  // top, height, left, width
};

class FrameWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(FrameWindowTest, GivesTheWindowOfTheTable) {
  const WindowCase& c = GetParam();
  EXPECT_EQ(frame_window(c.size, c.width, c.height, c.full_width), c.want) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FrameWindowTest,
    ::testing::Values(WindowCase{"QM-1X full", kFullFrame, 192, 164, true, {0, 164, 0, 192}},
                      WindowCase{"QM-1X half keeps the width, lower half", kHalfFrame, 192, 164, true, {82, 82, 0, 192}},
                      WindowCase{"765x510 half", kHalfFrame, 765, 510, false, {126, 255, 190, 382}},
                      WindowCase{"765x510 quarter", kQuarterFrame, 765, 510, false, {190, 129, 286, 193}},
                      WindowCase{"QM-3 high half", kHalfFrame, 375, 241, false, {60, 120, 94, 187}},
                      WindowCase{"QM-1X quarter ignores full width", kQuarterFrame, 192, 164, true, {60, 43, 70, 50}},
                      WindowCase{"one-row mode quarter", kQuarterFrame, 375, 1, false, {0, 2, 140, 95}}));

TEST(TakeImageWords, SendsTheFieldsInOrderWithTheExposureSplit) {
  ExposureRequest r;
  r.exposure = 0x00123456;
  r.top = 1, r.height = 2, r.left = 3, r.width = 4;
  r.readout_flag_1 = 5, r.readout_flag_2 = 6, r.abg_gate = -1, r.abg_rate = 0xFFFF;
  r.light = 1, r.use_dark = 0, r.readout_mode = 9, r.open_shutter = 1;
  // The exposure 0x00123456 goes first as its low word 0x3456, then its high word 0x0012. The
  // other fields follow in request order, and the gate of -1 appears as 0xFFFF.
  auto w = take_image_words(r);
  std::array<uint16_t, kTakeImageWords> want = {0x3456, 0x0012, 1, 2, 3, 4, 5, 6, 0xFFFF, 0xFFFF, 1, 0, 9, 1};
  EXPECT_EQ(w, want);
}

struct FlagCase {
  int type;
  uint32_t exposure;
  uint16_t flag1, flag2;
};

TEST(ReadoutFlags, FollowTheCameraType) {
  const FlagCase cases[] = {
      {0, 99, 0, 0},         // QM-1X short exposure
      {0, 100, 0, 1},        // QM-1X 1.00 s is long
      {0, 0x10000, 0, 1},    // high half set counts as long
      {2, 5, 1, 0},          // QM-3: flag 2 is the inverse of flag 1
      {3, 1000, 0, 0},       // others: both 0
      {4, 1000, 0, 0},
  };
  // Flag 1 depends only on the camera type. Flag 2 also depends on the exposure and, for type 2,
  // on flag 1.
  for (const auto& c : cases) {
    uint16_t f1 = readout_flag_1_for(c.type);
    EXPECT_EQ(f1, c.flag1) << c.type;
    EXPECT_EQ(readout_flag_2_for(c.type, c.exposure, f1), c.flag2) << c.type << " " << c.exposure;
  }
  // For type 2, flag 2 is the inverse of flag 1, so a clear flag 1 gives 1.
  EXPECT_EQ(readout_flag_2_for(2, 5, 0), 1);
}

TEST(Antiblooming, RateAndGateFromSettingAndModel) {
  // Settings 0, 1 and 2 pick the rates 600, 6000 and 0xFFFF; any other setting is used as the rate
  // itself. Type 1 gets gate 0, and types 0 and 2 get 1.
  EXPECT_EQ(abg_rate_from_setting(0), 600);
  EXPECT_EQ(abg_rate_from_setting(1), 6000);
  EXPECT_EQ(abg_rate_from_setting(2), 0xFFFF);
  EXPECT_EQ(abg_rate_from_setting(1234), 1234);
  EXPECT_EQ(abg_gate_for(0), 1);
  EXPECT_EQ(abg_gate_for(1), 0);
  EXPECT_EQ(abg_gate_for(2), 1);
}

struct StateCase {
  const char* what;
  uint16_t flag1, flag2;
  int16_t gate;
  uint16_t rate;
  bool bit_a, bit_8;
  int32_t want;
};

class StateWordTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateWordTest, CombinesGateRateFlagsAndModel) {
  const StateCase& c = GetParam();
  // By the table: gate 0 sets 0x01 and gate -1 sets 0x03. Gate 1 sets 0xC0 below rate 6000, 0x80
  // at 6000, and 0x40 at 0xFFFF. Flag 1 clear with flag 2 set and bit_a on gives 0x08 | 0x10
  // instead of 0x04 | 0x20, and bit_8 adds 0x100.
  EXPECT_EQ(exposure_state_word(c.flag1, c.flag2, c.gate, c.rate, c.bit_a, c.bit_8), c.want) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Words, StateWordTest,
    ::testing::Values(StateCase{"gate off", 0, 0, 0, 600, false, false, 0x01 | 0x04 | 0x20},
                      StateCase{"slow rate", 0, 0, 1, 600, false, false, 0xC0 | 0x04 | 0x20},
                      StateCase{"rate 5999 still slow", 0, 0, 1, 5999, false, false, 0xC4 | 0x20},
                      StateCase{"medium rate", 0, 0, 1, 6000, false, false, 0x80 | 0x04 | 0x20},
                      StateCase{"rate off", 0, 0, 1, 0xFFFF, false, false, 0x40 | 0x04 | 0x20},
                      StateCase{"odd gate", 0, 0, -1, 600, false, false, 0x03 | 0x04 | 0x20},
                      StateCase{"QM-3 grab: flag 1 set", 1, 0, 1, 0xFFFF, true, false, 0x40 | 0x04 | 0x20},
                      StateCase{"QM-3 rapid: flag 1 clear", 0, 1, 1, 0xFFFF, true, false, 0x40 | 0x08 | 0x10},
                      StateCase{"state bit 8", 0, 0, 1, 6000, false, true, 0x80 | 0x04 | 0x20 | 0x100}));

TEST(HeaderDates, TwoDigitYearIsoDateTimeAndY2kLine) {
  const struct {
    ExposureDate d;
    const char* date;
    const char* iso;
    const char* y2k;
  } cases[] = {
      {{1999, 31, 12}, "12/31/99", "1999-12-31", "Y2KYear = 1999"},
      {{2000, 1, 1}, "01/01/00", "2000-01-01", "Y2KYear = 2000"},
      {{2026, 9, 3}, "03/09/26", "2026-03-09", "Y2KYear = 2026"},
  };
  // ExposureDate lists year, day, month: {2026, 9, 3} is day 9 of month 3, written month first as
  // 03/09/26.
  for (const auto& c : cases) {
    EXPECT_EQ(header_date_text(c.d), c.date);
    EXPECT_EQ(header_iso_date_text(c.d), c.iso);
    EXPECT_EQ(y2k_year_text(c.d), c.y2k);
  }
  ExposureTime t;
  t.hour = 7, t.minute = 5, t.second = 9, t.hundredths = 99;
  // The hundredths are dropped, and each field is zero-padded to two digits.
  EXPECT_EQ(header_time_text(t), "07:05:09");
}

TEST(ExposureTicks, HundredthsTimesTicksPerSecond) {
  const struct {
    uint32_t hundredths, ticks;
  } cases[] = {{0, 0}, {5, 0}, {6, 1}, {100, 18}, {299, 54}, {300, 54}, {6000, 1092}, {360000, 65543}};
  // Ticks are hundredths x 18.2065 / 100 rounded down: 6 gives 1.09, so 1; 300 gives 54.6, so 54;
  // 360000 gives 65543.4, so 65543.
  for (const auto& c : cases) EXPECT_EQ(exposure_ticks(c.hundredths), c.ticks) << c.hundredths;
  // The camera flag bits above bit 23 are not part of the time.
  EXPECT_EQ(exposure_ticks(0x01000064), 18u);
}

TEST(Countdown, BoxFromThreeSecondsWithRoundedTimeLeft) {
  // The box appears from 300 hundredths (3 s) upward.
  EXPECT_FALSE(countdown_shown(299));
  EXPECT_TRUE(countdown_shown(300));
  EXPECT_EQ(countdown_box_text(300, "light"), "Starting a 3.00 second light exposure.\n          Time left:  0:03");
  // The box text rounds to the nearest second: 123.49 s shows 2:03 and 123.50 s shows 2:04.
  EXPECT_EQ(countdown_box_text(12349, "dark"), "Starting a 123.49 second dark exposure.\n          Time left:  2:03");
  EXPECT_EQ(countdown_box_text(12350, "Red"), "Starting a 123.50 second Red exposure.\n          Time left:  2:04");
  EXPECT_EQ(countdown_left_text(0), " 0:00");
  // countdown_left_text takes ticks and truncates: 18 ticks is 0.99 s, so 0:00; 19 is 1.04 s, so
  // 0:01; 1093 is 60.03 s, so 1:00.
  EXPECT_EQ(countdown_left_text(18), " 0:00");
  EXPECT_EQ(countdown_left_text(19), " 0:01");
  EXPECT_EQ(countdown_left_text(1093), " 1:00");
}

}  // namespace
}  // namespace tarvek
