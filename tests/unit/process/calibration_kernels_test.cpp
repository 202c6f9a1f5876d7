// The calibration arithmetic row by row, on small hand-computed rows.
#include "process/calibration_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using tarvek::AdaptiveFit;
using Row = std::vector<uint16_t>;

TEST(DarkSubtractRow, Table) {
  struct Case {
    const char* name;
    uint16_t sat;
    uint16_t a, d, expected;
  } cases[] = {
      {"dark equal to image gives the offset", 4095, 1000, 1000, 100},
      {"dark 50 brighter gives 50", 4095, 1000, 1050, 50},
      {"far brighter dark clips at 0", 4095, 50, 500, 0},
      {"image at S-3 is saturated", 4095, 4092, 0, 4095},
      {"image just below S-3 is not", 4095, 4091, 0, 4191},
      {"dark at S-3 saturates the result", 4095, 100, 4093, 4095},
      {"sum above 65535 clips", 65535, 65531, 0, 65535},
      {"full-range image under the limit", 65535, 65000, 100, 65000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Row img = {c.a}, dark = {c.d};
    // The kernel gives a - d + 100 clamped to 0..65535, but sets the pixel to sat when either
    // input reaches sat - 3; the offset can lift a result past sat, as 4091 + 100 = 4191 shows.
    tarvek::dark_subtract_row(img.data(), dark.data(), 1, c.sat);
    EXPECT_EQ(img[0], c.expected);
  }
}

TEST(HotPixelRepair, ThresholdsByModeAndGain) {
  // The expected values fit a base per readout mode (600, 3500, 5000) that triples once the gain
  // is below 1, as 0.99 already gives 1800.
  EXPECT_EQ(tarvek::hot_pixel_threshold(0, 1.0), 600);
  EXPECT_EQ(tarvek::hot_pixel_threshold(1, 2.5), 3500);
  EXPECT_EQ(tarvek::hot_pixel_threshold(2, 1.5), 5000);
  EXPECT_EQ(tarvek::hot_pixel_threshold(0, 0.99), 1800);
  EXPECT_EQ(tarvek::hot_pixel_threshold(1, 0.5), 10500);
  EXPECT_EQ(tarvek::hot_pixel_threshold(2, 0.5), 15000);
}

TEST(HotPixelRepair, RepairsLeftToRightWithRepairedNeighbours) {
  Row row = {10, 99, 99, 31, 7};
  Row dark = {900, 700, 700, 0, 900};  // the edge columns are never repaired
  // A pixel is replaced when its dark value exceeds the threshold; column 2 is averaged with the
  // repaired column 1, not with the 99 it held.
  EXPECT_EQ(tarvek::hot_pixel_repair(row.data(), dark.data(), 5, 600), 2);
  EXPECT_EQ(row, (Row{10, 55, 43, 31, 7})) << "(10+99+1)/2 = 55, then (55+31+1)/2 = 43";
  Row one = {5};
  Row hot = {65535};
  // With width 1 the lone column is an edge, so nothing is repaired even under a dark of 65535.
  EXPECT_EQ(tarvek::hot_pixel_repair(one.data(), hot.data(), 1, 600), 0);
}

TEST(AdaptiveBias, EachValueTakesTheFirstLargerSlot) {
  // 20 fills slot 0, 10 replaces it, 30 takes slot 1, 5 replaces slot 0; zeros are skipped.
  Row strip = {0, 20, 10, 30, 5};
  // Ten slots start at 65535 and the bias is their sum over 10, so the eight never filled
  // dominate: (5 + 30 + 524280) / 10 = 52431.
  EXPECT_EQ(tarvek::adaptive_bias(strip.data(), strip.size()), (5 + 30 + 8 * 65535) / 10);
  Row tens(10, 100);
  tens.push_back(0);
  // An equal value is not larger, so ten 100s fill all ten slots, the trailing zero is skipped,
  // and the bias is exactly 100.
  EXPECT_EQ(tarvek::adaptive_bias(tens.data(), tens.size()), 100);
}

// A dark whose structure shows in the image 1.1 times as strong (an
// exposure 10% longer): the fit finds the scale 1.1 and the dark's bias.
TEST(AdaptiveFit, FindsTheScaleOfALongerExposure) {
  const int w = 40, rows = 2;
  Row dark(w * rows), image(w * rows);
  for (int i = 0; i < w * rows; ++i) {
    // Even indices are 300 and the rest alternate 700 and 1300, so the image holds 300, 740 and
    // 1400: 300 plus 1.1 times the excess.
    dark[i] = static_cast<uint16_t>(i % 2 == 0 ? 300 : (i % 4 == 1 ? 700 : 1300));
    image[i] = static_cast<uint16_t>(300 + (dark[i] - 300) * 11 / 10);
  }
  int steps = 0;
  AdaptiveFit fit = tarvek::adaptive_fit(image.data(), dark.data(), rows, w, 65535, [&](int t) { steps = t; });
  EXPECT_EQ(steps, 40);
  ASSERT_TRUE(fit.sufficient);
  EXPECT_EQ(fit.bias, 300);
  EXPECT_NEAR(fit.scale, 1.1, 1e-9);
  EXPECT_EQ(fit.multiplier, 9011);  // 8192 * 1.1 + 0.5, truncated
  EXPECT_DOUBLE_EQ(fit.roughness, 0.0);
  // The expected count is one less than the width in each row, 39 times 2.
  EXPECT_EQ(fit.pixels, (w - 1) * rows);
  // (740 - 300) - ((700 - 300) * 9011 >> 13) + 100 = 440 - 439 + 100
  Row a = {740}, d = {700};
  tarvek::adaptive_subtract_row(a.data(), d.data(), 1, 65535, fit.bias, fit.multiplier);
  // 400 * 9011 = 3604400, and 3604400 / 8192 = 439.99, so the shift truncates to 439.
  EXPECT_EQ(a[0], 101);
}

TEST(AdaptiveFit, TooFewPairsKeepsTheDefaults) {
  Row dark(30, 500), image(30, 800);
  AdaptiveFit fit = tarvek::adaptive_fit(image.data(), dark.data(), 1, 30, 4095);
  EXPECT_FALSE(fit.sufficient);
  EXPECT_EQ(fit.bias, 100);
  // These defaults, bias 100 and multiplier 8192 (1.0 under the >> 13), reduce the adaptive
  // formula to the plain a - d + 100.
  EXPECT_EQ(fit.multiplier, 8192);
  EXPECT_DOUBLE_EQ(fit.scale, 1.0);
  EXPECT_EQ(fit.pixels, 0);
}

TEST(AdaptiveSubtractRow, SaturationAndClipping) {
  Row a = {4093, 100, 200}, d = {0, 4092, 5000};
  // The sat - 3 limit of plain dark subtraction applies to either input here too; 5000 is past it,
  // so the third pixel saturates rather than clipping.
  tarvek::adaptive_subtract_row(a.data(), d.data(), 3, 4095, 100, 8192);
  EXPECT_EQ(a, (Row{4095, 4095, 4095}));
  Row b = {200, 60000}, e = {5000, 100};
  tarvek::adaptive_subtract_row(b.data(), e.data(), 2, 65535, 100, 8192);
  EXPECT_EQ(b, (Row{0, 60000})) << "100 - 4900 + 100 clips at 0";
}

TEST(CoAddRow, ShiftsSubtractsAndClips) {
  struct Case {
    const char* name;
    int shift;
    int32_t z;
    Row image, operand, expected;
  } cases[] = {
      {"shift right drops the last operand column", 1, 0, {1000, 1000, 1000}, {500, 600, 700}, {1000, 1400, 1500}},
      {"shift left drops the first", -1, 0, {1000, 1000, 1000}, {500, 600, 700}, {1500, 1600, 1000}},
      {"subtract from sum clips at 0", 0, 2000, {1000, 1000, 1000}, {500, 600, 700}, {0, 0, 0}},
      {"negative subtract raises", 0, -100, {0, 1, 2}, {0, 0, 0}, {0, 1, 2}},
      {"sums clip at 65535", 0, 0, {65000, 65535}, {65000, 1000}, {65535, 65535}},
      {"shift beyond the image changes nothing", 3, 0, {7, 7, 7}, {500, 600, 700}, {7, 7, 7}},
      {"narrower operand", 1, 0, {100, 100, 100, 100}, {300, 400}, {100, 300, 400, 100}},
  };
  // A covered pixel becomes a + operand - z - 100, clamped to 0..65535; with shift 1 column i
  // takes operand column i - 1, so 1000 + 500 - 100 = 1400, while columns the shifted operand
  // misses keep their value without the - z - 100.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    tarvek::co_add_row(c.image.data(), static_cast<int>(c.image.size()), c.operand.data(),
                       static_cast<int>(c.operand.size()), c.shift, c.z);
    EXPECT_EQ(c.image, c.expected);
  }
}

TEST(CoAddHeader, SumsAndSaturation) {
  tarvek::ImageHeader a, b;
  a.exposure = 100, b.exposure = 250;
  a.pedestal = 0, b.pedestal = -20;
  a.number_exposures = 1, b.number_exposures = 3;
  a.sat_level = 4095, b.sat_level = 4095;
  tarvek::co_add_header(a, b);
  EXPECT_EQ(a.exposure, 350);
  EXPECT_EQ(a.pedestal, -20);
  EXPECT_EQ(a.number_exposures, 4);
  // 8191 is one more than 4095 + 4095; the second call shows the sum capped at 65535.
  EXPECT_EQ(a.sat_level, 8191);
  a.sat_level = 65535, b.sat_level = 65535;
  tarvek::co_add_header(a, b);
  EXPECT_EQ(a.sat_level, 65535);
}

TEST(AverageRow, RunningMeanRoundsHalfUp) {
  Row img = {100, 0}, op = {201, 65535};
  tarvek::average_row(img.data(), 2, op.data(), 2, 0, 1);
  EXPECT_EQ(img, (Row{151, 32768})) << "(100 + 201 + 1) / 2, (0 + 65535 + 1) / 2";
  Row img2 = {150}, op2 = {301};
  // The last argument is how many images the stored value already stands for, so 150 counts twice.
  tarvek::average_row(img2.data(), 1, op2.data(), 1, 0, 2);
  EXPECT_EQ(img2[0], 200) << "(300 + 301 + 1) / 3 = 200.67";
  Row three = {10, 10, 10}, shifted = {40, 40, 40};
  tarvek::average_row(three.data(), 3, shifted.data(), 3, -2, 1);
  // Shift -2 covers only column 0, which takes operand column 2: (10 + 40 + 1) / 2 = 25; uncovered
  // columns keep 10.
  EXPECT_EQ(three, (Row{25, 10, 10}));
}

TEST(CombineRow, PlacesByOffsetAndAveragesByCount) {
  Row img = {0, 0, 0, 0}, op = {1, 2, 3, 4};
  tarvek::combine_row(img.data(), 4, op.data(), -2, 0);
  // With count 0 the operand is placed as it is, offset -2 putting operand columns 2 and 3 at
  // image columns 0 and 1.
  EXPECT_EQ(img, (Row{3, 4, 0, 0}));
  Row img2 = {10, 10, 10, 10}, op2 = {20, 30, 40, 50};
  tarvek::combine_row(img2.data(), 4, op2.data(), 1, 1);
  EXPECT_EQ(img2, (Row{10, 15, 20, 25})) << "(20 + 10) / 2 from column 1";
  Row img3 = {65535}, op3 = {65535};
  tarvek::combine_row(img3.data(), 1, op3.data(), 0, 63);
  // With 63 earlier images the weighted sum is 65535 * 64 = 4194240, far past 16 bits, yet the
  // result stays 65535.
  EXPECT_EQ(img3[0], 65535);
}

TEST(TrackListMargins, LargestShiftOfEachSign) {
  // Left and top are the largest positive x and y, right and bottom the sizes of the most
  // negative, so (2, -3) and (-1, 1) give 2, 1, 1, 3.
  auto m = tarvek::track_list_margins({{2, -3}, {-1, 1}});
  EXPECT_EQ(m.left, 2);
  EXPECT_EQ(m.right, 1);
  EXPECT_EQ(m.top, 1);
  EXPECT_EQ(m.bottom, 3);
  auto z = tarvek::track_list_margins({{0, 0}});
  EXPECT_EQ(z.left + z.right + z.top + z.bottom, 0);
}

TEST(CombineHeader, ScalesByTheListCount) {
  tarvek::ImageHeader h;
  h.exposure = 1500, h.pedestal = -10, h.sat_level = 4095, h.number_exposures = 1;
  tarvek::combine_header(h, 4);
  EXPECT_EQ(h.exposure, 6000);
  EXPECT_EQ(h.pedestal, -40);
  EXPECT_EQ(h.number_exposures, 4);
  // 16384 is (4095 + 1) * 4; the second call shows a product past 65535 capped.
  EXPECT_EQ(h.sat_level, 16384);
  h.sat_level = 40000;
  tarvek::combine_header(h, 2);
  EXPECT_EQ(h.sat_level, 65535);
}

TEST(FlatScale, HalvesAbove4096) {
  Row flat(4, 8100);
  auto s = tarvek::flat_scale(flat.data(), 4, 0);
  EXPECT_TRUE(s.usable);
  EXPECT_EQ(s.level, 4000);
  EXPECT_EQ(s.halvings, 1);
  Row mixed = {100, 300, 500, 700};  // mean of (f - 100) 300, pedestal 50
  s = tarvek::flat_scale(mixed.data(), 4, 50);
  // The level is the mean excess over 100 plus the pedestal, 300 + 50.
  EXPECT_EQ(s.level, 350);
  EXPECT_EQ(s.halvings, 0);
  Row zeros(3, 0);  // a negative mean becomes 1
  s = tarvek::flat_scale(zeros.data(), 3, 0);
  EXPECT_TRUE(s.usable);
  EXPECT_EQ(s.level, 1);
  Row dark(3, 100);  // no light at all
  // A mean of exactly 0 makes the flat unusable, while the negative mean above was raised to 1.
  EXPECT_FALSE(tarvek::flat_scale(dark.data(), 3, 0).usable);
  Row big(2, 65535);  // 65435 halves four times to 4089
  s = tarvek::flat_scale(big.data(), 2, 0);
  EXPECT_EQ(s.level, 4089);
  EXPECT_EQ(s.halvings, 4);
}

TEST(FlatFieldRow, Table) {
  struct Case {
    const char* name;
    uint16_t a, f;
    int32_t p, fp;
    tarvek::FlatScale scale;
    uint16_t expected;
  } cases[] = {
      {"flat at its mean keeps the level", 1100, 4100, 0, 0, {4000, 0, true}, 1100},
      {"a halved flat", 1100, 4100, 100, 0, {4000, 1, true}, 2200},
      {"dim flat pixel brightens", 1100, 2100, 0, 0, {4000, 0, true}, 2100},
      {"zero flat pixel clips at 65535", 1100, 0, 0, 0, {4000, 0, true}, 65535},
      {"negative image level becomes 1", 0, 4100, 0, 0, {4000, 0, true}, 101},
      {"image pedestal", 600, 1100, 200, 0, {1000, 0, true}, 600},
      {"flat pedestal", 600, 1000, 0, 100, {1000, 0, true}, 600},
  };
  // The kernel computes (a + p - 100) * level / ((f + fp - 100) >> halvings) + 100 - p, clamped;
  // for the halved flat 1100 * 4000 / 2000 + 100 - 100 = 2200.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Row img = {c.a}, flat = {c.f};
    tarvek::flat_field_row(img.data(), flat.data(), 1, c.p, c.fp, c.scale);
    EXPECT_EQ(img[0], c.expected);
  }
}

TEST(OrdinalSuffix, Table) {
  EXPECT_STREQ(tarvek::ordinal_suffix(1), "st");
  EXPECT_STREQ(tarvek::ordinal_suffix(2), "nd");
  EXPECT_STREQ(tarvek::ordinal_suffix(3), "rd");
  EXPECT_STREQ(tarvek::ordinal_suffix(4), "th");
  EXPECT_STREQ(tarvek::ordinal_suffix(11), "th");
}

}  // namespace

namespace {

// Rows wide enough for the eight-pixel steps, with values from all over the
// range (the edges of clipping and saturation included), against the
// arithmetic written out pixel by pixel.
Row spread_values(int n, uint32_t seed) {
  // Values sit around the offset of 100, around the sat - 3 limits for sat 4095 and 65535, and at
  // both ends and the middle of the 16-bit range.
  static const uint16_t kEdges[] = {0, 1, 99, 100, 101, 4091, 4092, 4093, 4095, 32767, 32768, 65431, 65435, 65532, 65535};
  Row r(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // About 5 pixels in 16 (top four bits below 5) take an edge value chosen by the bits from 8 up
    // modulo 15; the rest take the top 16 bits. The seed is a copy, so fixed seeds give the same
    // rows every run.
    r[static_cast<size_t>(i)] = (seed >> 28) < 5 ? kEdges[(seed >> 8) % 15] : static_cast<uint16_t>(seed >> 16);
  }
  return r;
}

TEST(WideRows, EveryPixelFollowsTheArithmetic) {
  const int n = 4099;  // eight-pixel steps and a tail
  // For sat 2 the limit is -1, so every pixel must come out as 2.
  for (uint16_t sat : {uint16_t{4095}, uint16_t{65535}, uint16_t{2}}) {
    SCOPED_TRACE(sat);
    Row a = spread_values(n, 1), d = spread_values(n, 2), out = a;
    tarvek::dark_subtract_row(out.data(), d.data(), n, sat);
    for (int i = 0; i < n; ++i) {
      const int limit = sat - 3;
      const int64_t v = std::clamp<int64_t>(int64_t{a[i]} - d[i] + 100, 0, 65535);
      ASSERT_EQ(out[i], (a[i] >= limit || d[i] >= limit) ? sat : v) << i << " " << a[i] << " " << d[i];
    }
  }
  for (int32_t z : {0, -200, 3000, 65535, -65535}) {
    SCOPED_TRACE(z);
    Row a = spread_values(n, 3), b = spread_values(n, 4), out = a;
    // Shift 0 covers every pixel, and z spans both signs and the full 16-bit size.
    tarvek::co_add_row(out.data(), n, b.data(), n, 0, z);
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(out[i], std::clamp<int64_t>(int64_t{a[i]} + b[i] - z - 100, 0, 65535)) << i;
  }
  struct Flat {
    int32_t p, fp;
    tarvek::FlatScale scale;
  } flats[] = {{0, 0, {4000, 0, true}}, {150, -20, {3000, 4, true}}, {-300, 500, {1, 1, true}}, {100, 0, {4096, 0, true}}};
  for (const auto& f : flats) {
    SCOPED_TRACE(f.p);
    Row a = spread_values(n, 5), fl = spread_values(n, 6), out = a;
    tarvek::flat_field_row(out.data(), fl.data(), n, f.p, f.fp, f.scale);
    for (int i = 0; i < n; ++i) {
      int64_t x = int64_t{a[i]} + f.p - 100;
      // A negative image level becomes 1 but 0 stays 0, and a flat level of 0 or below becomes 1,
      // so the divisor is never zero.
      if (x < 0) x = 1;
      int64_t y = (int64_t{fl[i]} + f.fp - 100) >> f.scale.halvings;
      if (y <= 0) y = 1;
      ASSERT_EQ(out[i], std::clamp<int64_t>(x * f.scale.level / y + 100 - f.p, 0, 65535)) << i << " " << a[i] << " " << fl[i];
    }
  }
}

}  // namespace
