// The rules of the AO self-guide loop: box sizes, the cycle factor, when
// misses end a run, the keys, the screen texts, the master dark and the
// measurement of the box with and without the quad cell.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ao/ao_guide.h"
#include "ao/ao_loop.h"
#include "core/settings.h"
#include "guide/autoguide.h"
#include "guide/guide_state.h"
#include "guide/relays.h"
#include "pc/keyboard.h"
#include "support/program_state.h"

namespace tarvek {
namespace {

TEST(AoLoop, BoxSizesAndReadoutModes) {
  EXPECT_EQ(ao_box_size(0), 4);
  EXPECT_EQ(ao_box_size(1), 8);
  EXPECT_EQ(ao_box_size(2), 16);
  EXPECT_EQ(ao_readout_mode(true), 1);
  EXPECT_EQ(ao_readout_mode(false), 0);
  // The 11 x 11 centroid box shrinks to a smaller track box.
  EXPECT_EQ(ao_centroid_box(4), 4);
  EXPECT_EQ(ao_centroid_box(8), 8);
  EXPECT_EQ(ao_centroid_box(16), 11);
}

TEST(AoLoop, MissesEndTheRunAfterAboutFourSeconds) {
  struct Case {
    int misses, ao_exp;
    bool ends;
  };
  const Case cases[] = {
      {88, 25, false},  // 88 x 45 = 3960
      {89, 25, true},   // 89 x 45 = 4005 > 4000
      {100, 20, false}, // 100 x 40 = 4000, not above
      {101, 20, true},
      {1, 4000, true},  // one long track time is enough
      {0, 25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.misses) + " misses of " + std::to_string(c.ao_exp) + " ms");
    EXPECT_EQ(ao_misses_exhausted(c.misses, c.ao_exp), c.ends);
  }
}

TEST(AoLoop, CycleFactor) {
  // 13.75 um at 80 inches: 1.3957 arcsec per pixel.
  const double a = ao_arcsec_per_pixel(0.01375, 80.0);
  EXPECT_NEAR(a, 0.01375 / (80.0 * 25.4 * 4.848137e-06), 1e-9);
  // (25 / 1000 + 0.02) x (1000 / a) / w.
  EXPECT_NEAR(ao_cycle_factor(25, a, 0.5), 0.045 * 1000.0 / a / 0.5, 1e-9);
  // The mean speed is never below 0.1.
  EXPECT_DOUBLE_EQ(ao_mean_speed({0.0, 0.0, 0.0, 0.0}), 0.1);
  EXPECT_DOUBLE_EQ(ao_mean_speed({1.0, 2.0, 3.0, 6.0}), 3.0);
}

TEST(AoLoop, SlewAndAggressivenessSteps) {
  EXPECT_EQ(ao_slew_up(500), 707);
  EXPECT_EQ(ao_slew_up(707), 999);
  EXPECT_EQ(ao_slew_up(999), 999);
  EXPECT_EQ(ao_slew_down(500), 353);
  EXPECT_EQ(ao_slew_down(6), 5);
  EXPECT_EQ(ao_slew_down(5), 5);
  EXPECT_EQ(ao_aggr_up(30), 30);
  EXPECT_EQ(ao_aggr_up(10), 11);
  EXPECT_EQ(ao_aggr_down(1), 1);
  EXPECT_EQ(ao_aggr_down(10), 9);
}

TEST(AoLoop, Keys) {
  struct Case {
    uint16_t key;
    AoKey want;
    int relay;
    double pixels;
  };
  const Case cases[] = {
      {' ', AoKey::Start, -1, 0},        {'+', AoKey::AggrUp, -1, 0},   {'=', AoKey::AggrUp, -1, 0},
      {'-', AoKey::AggrDown, -1, 0},     {'_', AoKey::AggrDown, -1, 0}, {'.', AoKey::SlewUp, -1, 0},
      {'>', AoKey::SlewUp, -1, 0},       {',', AoKey::SlewDown, -1, 0}, {'<', AoKey::SlewDown, -1, 0},
      {'8', AoKey::Nudge, 2, 0.1},       {'4', AoKey::Nudge, 1, 0.1},   {'6', AoKey::Nudge, 0, 0.1},
      {'2', AoKey::Nudge, 3, 0.1},       {pc::key::kUp, AoKey::Nudge, 2, 1.0},
      {pc::key::kLeft, AoKey::Nudge, 1, 1.0}, {pc::key::kRight, AoKey::Nudge, 0, 1.0},
      {pc::key::kDown, AoKey::Nudge, 3, 1.0}, {'A', AoKey::ToggleAo, -1, 0},  {'F', AoKey::ToggleFan, -1, 0},
      {pc::key::kEsc, AoKey::Esc, -1, 0},  {'z', AoKey::None, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const AoKeyAction a = ao_key_action(c.key);
    EXPECT_EQ(a.key, c.want);
    EXPECT_EQ(a.relay, c.relay);
    EXPECT_DOUBLE_EQ(a.pixels, c.pixels);
  }
}

TEST(AoLoop, ScreenTexts) {
  EXPECT_EQ(ao_status_text(AoState::On, true, 10, 500), "AO On:On   Fan On:Yes  Agg.:10  Slew:500");
  EXPECT_EQ(ao_status_text(AoState::Out, false, 3, 5), "AO On:Out  Fan On:No   Agg.: 3  Slew:  5");
  EXPECT_EQ(ao_rate_text(60), "Guide Rate  :20.00 Hz ( 50 ms)");
  EXPECT_EQ(ao_position_text(50, 100), "AO Position : 50% x 100%");
  EXPECT_EQ(ao_wander_text(0.123, 1.5), "RMS Wander  :0.12 x 1.50 ^s");
  EXPECT_EQ(ao_counts_text(1234.4, 2000), "Total Counts:   1234 vs    2000");
  // (remaining + 18) / 18.2 seconds.
  EXPECT_EQ(ao_remaining_text(1092), "01:00 remaining");  // 1110 / 18.2 = 60.99
  EXPECT_EQ(ao_remaining_text(1100), "01:01 remaining");
  EXPECT_EQ(ao_remaining_text(0), "00:00 remaining");
}

TEST(AoLoop, TheMasterDarkIsTheMeanOfItsReads) {
  const std::vector<uint32_t> sums = {800, 807, 8 * 65535u, 0};
  EXPECT_EQ(ao_average(sums, 8), (std::vector<uint16_t>{100, 100, 65535, 0}));
}

TEST(AoLoop, WanderIsAboutThePreviousPeriodsMean) {
  AoWander w;
  w.add(1.0, 0.0, 100);
  w.add(3.0, 0.0, 300);
  double rx = 0, ry = 0, b = 0;
  w.finish(rx, ry, b);
  EXPECT_NEAR(rx, std::sqrt((1.0 + 9.0) / 2.0), 1e-12);  // about 0 at first
  EXPECT_DOUBLE_EQ(b, 200.0);
  w.add(2.0, 0.0, 100);
  w.add(2.0, 0.0, 100);
  w.finish(rx, ry, b);
  EXPECT_DOUBLE_EQ(rx, 0.0);  // about the mean 2 of the period before
}

// A box of side b with a background of 100 and a star of the given shape.
std::vector<uint16_t> star_box(int b, double x, double y, double peak) {
  std::vector<uint16_t> box(static_cast<size_t>(b * b));
  for (int r = 0; r < b; ++r)
    for (int c = 0; c < b; ++c)
      box[static_cast<size_t>(r * b + c)] =
          static_cast<uint16_t>(100 + peak * std::exp(-((c - x) * (c - x) + (r - y) * (r - y)) / 2.0));
  return box;
}

class AoMeasure : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::reset_program_state();
    guide_state() = GuideState{};
    guide_state().box_left = 40;
    guide_state().box_top = 30;
  }
  int sample(const std::vector<uint16_t>& box, int b, bool quad) {
    ++guide_state().sample;
    return ao_measure(box, b, quad, 1.0);
  }
};

TEST_F(AoMeasure, TheReferenceIsTheMiddleOfTheBox) {
  ASSERT_EQ(sample(star_box(8, 4.5, 2.5, 2000), 8, false), 0);
  const GuideState& g = guide_state();
  EXPECT_DOUBLE_EQ(g.ref_x, 40 + 3.5);
  EXPECT_DOUBLE_EQ(g.ref_y, 30 + 3.5);
  EXPECT_NEAR(g.err_x, 1.0, 0.05);
  EXPECT_NEAR(g.err_y, -1.0, 0.05);
  EXPECT_GT(g.ref_bright, 0u);
}

TEST_F(AoMeasure, TheQuadCellMeasuresAroundTheReference) {
  ASSERT_EQ(sample(star_box(8, 3.5, 3.5, 2000), 8, true), 0);
  ASSERT_EQ(sample(star_box(8, 3.7, 3.4, 2000), 8, true), 0);
  const GuideState& g = guide_state();
  // Two by two pixels: the sign of a small offset, within half a pixel.
  EXPECT_GT(g.err_x, 0.02);
  EXPECT_LT(g.err_x, 0.5);
  EXPECT_LT(g.err_y, 0.0);
}

TEST_F(AoMeasure, AnEmptyQuadCellFallsBackToTheWholeBox) {
  ASSERT_EQ(sample(star_box(16, 7.5, 7.5, 3000), 16, true), 0);
  // The star has moved far off the cell, still inside the box.
  ASSERT_EQ(sample(star_box(16, 12.0, 3.0, 3000), 16, true), 0);
  EXPECT_NEAR(guide_state().err_x, 4.5, 0.1);
  EXPECT_NEAR(guide_state().err_y, -4.5, 0.1);
}

TEST_F(AoMeasure, MissesTooDimAndLost) {
  // A first sample under 20 counts is too dim.
  EXPECT_EQ(sample(star_box(8, 3.5, 3.5, 0), 8, false), kStarTooDim);
  SetUp();
  ASSERT_EQ(sample(star_box(8, 3.5, 3.5, 2000), 8, false), 0);
  // Below a fifth of the first brightness.
  EXPECT_EQ(sample(star_box(8, 3.5, 3.5, 200), 8, false), kStarTooDim);
}

TEST(AoBumpTable, TheRowsOfTheBand) {
  testing_support::reset_program_state();
  Settings& s = settings();
  s.DA_swing = 2047;
  s.AO_relay_threshold = 75;
  for (int r = 0; r < 4; ++r) relay_speed(s, r, kAoSet) = 0.7;
  struct Case {
    int x, y;
    bool bump;
  };
  const Case cases[] = {{2048 + 1600, 2048, true},   // 0.78 > 0.75
                        {2048 + 1535, 2048, false},  // 0.7499
                        {2048 - 1600, 2048, true},
                        {2048, 2048 + 1700, true},
                        {2048, 2048, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(ao_bump_relay(c.x, c.y) >= 0, c.bump);
  }
}

}  // namespace
}  // namespace tarvek
