/*
 * Tests the tick counter, date rollover, keyboard flush and numeric helpers against FakeMachine,
 * whose clock and keyboard the tests set directly. read_ticks turns the raw tick reading into a
 * count that keeps growing past midnight, so its tests force raw readings and check the carried
 * total. reset_tick_state clears that carry first. fix_date_rollover works from the time stored by
 * record_start_time, so each date case records a start, moves the clock and checks the corrected
 * date.
 */
#include <gtest/gtest.h>

#include "program/entry.h"
#include "core/program.h"
#include "pc/keyboard.h"
#include "pc/speaker.h"
#include "support/fake_machine.h"

namespace {

using testing_support::FakeMachine;
using tarvek::read_ticks;

// Each test starts with no midnight carry left by an earlier one.
class TickCounter : public FakeMachine {
 protected:
  void SetUp() override {
    FakeMachine::SetUp();
    tarvek::reset_tick_state();
  }
};

TEST_F(TickCounter, SmallDropIsNotMidnightButLargerDropIs) {
  struct Case {
    uint32_t before, after;
    bool wrap;
  };
  // A drop of up to 36 ticks counts as jitter, and 37 or more as a new day. A drop from a day's
  // last tick to 0 is a wrap, and an equal reading is not.
  const Case cases[] = {
      {1000, 964, false},          // back by 36: jitter
      {1000, 963, true},           // back by 37: a new day
      {pc::kTicksPerDay - 1, 0, true},
      {500, 500, false},
  };
  for (const auto& c : cases) {
    tarvek::reset_tick_state();
    clock_.force_ticks(c.before);
    uint32_t a = read_ticks();
    clock_.force_ticks(c.after);
    uint32_t b = read_ticks();
    // After a wrap, read_ticks adds one day of ticks: 1000 then 963 gives 963 + kTicksPerDay.
    uint32_t expected = c.after + (c.wrap ? pc::kTicksPerDay : 0);
    EXPECT_EQ(b, expected) << c.before << " -> " << c.after;
    EXPECT_EQ(a, c.before);
  }
}

// Each wrap adds one more day, so the reading on the third day is 2 × kTicksPerDay + 3.
TEST_F(TickCounter, CountCarriesOnAcrossSeveralMidnights) {
  clock_.force_ticks(pc::kTicksPerDay - 10);
  read_ticks();
  clock_.force_ticks(5);
  EXPECT_EQ(read_ticks(), pc::kTicksPerDay + 5);
  clock_.force_ticks(pc::kTicksPerDay - 1);
  EXPECT_EQ(read_ticks(), 2 * pc::kTicksPerDay - 1);
  clock_.force_ticks(3);
  EXPECT_EQ(read_ticks(), 2 * pc::kTicksPerDay + 3);
}

TEST_F(TickCounter, WaitTicksWaitsOrStopsAtEsc) {
  uint64_t t0 = clock_.monotonic_ms();
  tarvek::wait_ticks(19);  // a little over a second
  uint64_t waited = clock_.monotonic_ms() - t0;
  EXPECT_GE(waited, 1000u);
  EXPECT_LT(waited, 1200u);

  pc::keyboard().push(pc::key::kEsc);
  t0 = clock_.monotonic_ms();
  // Esc in the queue ends the wait at once and is left unread.
  tarvek::wait_ticks(1000);
  EXPECT_LT(clock_.monotonic_ms() - t0, 100u);
  EXPECT_EQ(pc::keyboard().pending(), 1) << "the Esc stays for the caller";
}

// The expected counts are hundredths × 0.182065 rounded down: 6000 gives 1092.39, so 1092.
TEST(ExposureTicks, HundredthsScaleBy18Point2065) {
  EXPECT_EQ(tarvek::hundredths_to_ticks(100), 18u);
  EXPECT_EQ(tarvek::hundredths_to_ticks(1000), 182u);
  EXPECT_EQ(tarvek::hundredths_to_ticks(6000), 1092u);
  EXPECT_EQ(tarvek::hundredths_to_ticks(0), 0u);
}

class DateRollover : public FakeMachine {};

TEST_F(DateRollover, AdvancesTheDateWhenMidnightPassedUnnoticed) {
  struct Case {
    pc::Date day;
    pc::Date expected;
  };
  // 1900 is not a leap year and 2000 is, so February 28 goes to the 29th only in 2000.
  const Case cases[] = {
      {{2000, 2, 28}, {2000, 2, 29}},
      {{1900, 2, 28}, {1900, 3, 1}},
      {{1999, 12, 31}, {2000, 1, 1}},
      {{2024, 2, 29}, {2024, 3, 1}},
      {{2023, 4, 30}, {2023, 5, 1}},
  };
  for (const auto& c : cases) {
    clock_.set(c.day, 23, 30, 0);
    tarvek::record_start_time();
    clock_.advance_ms(60 * 60 * 1000);  // 00:30 next day; the fake date stays
    tarvek::fix_date_rollover();
    pc::Date d = clock_.date();
    EXPECT_EQ(d.year, c.expected.year);
    EXPECT_EQ(d.month, c.expected.month);
    EXPECT_EQ(d.day, c.expected.day);
  }
}

TEST_F(DateRollover, LeavesTheDateAloneOtherwise) {
  clock_.set({2001, 6, 15}, 10, 0, 0);
  tarvek::record_start_time();
  clock_.advance_ms(30 * 60 * 1000);
  tarvek::fix_date_rollover();
  EXPECT_EQ(clock_.date().day, 15);
  // Less than an hour back is not taken as a wrap either.
  clock_.set({2001, 6, 15}, 10, 0, 0);
  tarvek::fix_date_rollover();
  EXPECT_EQ(clock_.date().day, 15);
}

// The second call sees no backward step, because the first stored the uncorrected reading, so the
// date is not advanced twice.
TEST_F(DateRollover, StoresTheUncorrectedReadingSoItFixesOnlyOnce) {
  clock_.set({2000, 2, 28}, 23, 50, 0);
  tarvek::record_start_time();
  clock_.advance_ms(20 * 60 * 1000);
  tarvek::fix_date_rollover();
  EXPECT_EQ(clock_.date().day, 29);
  clock_.advance_ms(60 * 1000);
  tarvek::fix_date_rollover();
  EXPECT_EQ(clock_.date().day, 29);
}

class Keys : public FakeMachine {};

TEST_F(Keys, FlushDiscardsEveryPendingKeyIncludingExtendedOnes) {
  pc::keyboard().push(pc::key::from_char('a'));
  pc::keyboard().push(pc::key::kUp);
  pc::keyboard().push(pc::key::kF1);
  // Extended keys are discarded like plain ones, and the expected return is 0.
  EXPECT_EQ(tarvek::flush_keyboard(), 0);
  EXPECT_FALSE(pc::keyboard().key_available());
}

TEST(Numbers, BcdToValue) {
  // Each hex digit is one decimal digit, with the last two after the point: 0x0206 is 2.06.
  EXPECT_DOUBLE_EQ(tarvek::bcd_to_value(0x0680), 6.80);
  EXPECT_DOUBLE_EQ(tarvek::bcd_to_value(0x0206), 2.06);
  EXPECT_DOUBLE_EQ(tarvek::bcd_to_value(0x12345678), 123456.78);
  EXPECT_DOUBLE_EQ(tarvek::bcd_to_value(0), 0.0);
}

TEST(Numbers, DashToEmpty) {
  char a[] = "-";
  // Only a lone dash is emptied. The return is the resulting length: 0 for -, 2 for --.
  EXPECT_EQ(tarvek::dash_to_empty(a), 0);
  EXPECT_STREQ(a, "");
  char b[] = "--";
  EXPECT_EQ(tarvek::dash_to_empty(b), 2);
  char c[] = "M42";
  EXPECT_EQ(tarvek::dash_to_empty(c), 3);
}

TEST(Numbers, VectorAngle) {
  struct Case {
    double x, y, angle;
  };
  // Angles run clockwise from the −y direction: (0,−1) is 0, (1,0) is 90, (0,1) is 180 and (−1,0)
  // is 270. Vectors shorter than 0.1 give 0.
  const Case cases[] = {
      {0.05, 0.05, 0},   // too short
      {1, 0, 90},        // |y| tiny
      {-1, 0, 270},
      {0, 0.005, 0},     // length below 0.1
      {0, -1, 0},        // straight up: atan(0) * k = 0
      {0, 1, 180},
      {1, -1, 45},
      {1, 1, 135},
      {-1, 1, 225},
      {-1, -1, 315},
  };
  for (const auto& c : cases) EXPECT_NEAR(tarvek::vector_angle(c.x, c.y), c.angle, 1e-3) << c.x << "," << c.y;
}

TEST(Numbers, AngleDifference) {
  struct Case {
    double a, b, d;
  };
  // The result is a − b brought into [−180, 180). For example, −340 becomes 20, 180 becomes −180,
  // and −720 − 90 = −810 becomes −90.
  const Case cases[] = {{10, 350, 20}, {350, 10, -20}, {180, 0, -180}, {179, 0, 179}, {0, 0, 0}, {-720, 90, -90}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(tarvek::angle_difference(c.a, c.b), c.d) << c.a << "," << c.b;
}

TEST(Memory, CheckAskingForTheMissingKilobytes) {
  std::string msg;
  // With the first argument true, 14000 bytes is the least that passes. The message asks for the
  // missing bytes in kilobytes rounded up: 1 byte short asks for 1K, and 1025 short for 2K. With
  // false, only the first sentence is given.
  EXPECT_TRUE(tarvek::memory_sufficient(true, 14000, msg));
  EXPECT_FALSE(tarvek::memory_sufficient(true, 13999, msg));
  EXPECT_EQ(msg, "TARVEK: Insufficient memory to run.\n        Freeing up an additional 1K bytes may fix this.\n");
  EXPECT_FALSE(tarvek::memory_sufficient(true, 14000 - 1025, msg));
  EXPECT_NE(msg.find("additional 2K"), std::string::npos);
  EXPECT_FALSE(tarvek::memory_sufficient(false, 500000, msg));
  EXPECT_EQ(msg, "TARVEK: Insufficient memory to run.\n");
}

}  // namespace
