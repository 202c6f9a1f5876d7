// The pixel filters, geometry and arithmetic on small hand-computed images.
#include "process/pixel_ops.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tarvek::PixelImage;
using Px = std::vector<uint16_t>;

// Builds an h-by-w image from row-major pixels; px should hold h * w values.
PixelImage image(int h, int w, Px px) {
  PixelImage im(h, w);
  im.pixels = std::move(px);
  return im;
}

// Builds an h-by-w image with every pixel set to v.
PixelImage flat(int h, int w, uint16_t v) { return PixelImage(h, w, v); }

// Each kernel's weights add up to its divisor, so on a flat image the rounded result gives back
// the same 1234.
TEST(Smooth, FlatImageUnchangedAtEveryStrength) {
  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE(s);
    PixelImage im = flat(4, 5, 1234);
    tarvek::smooth_pixels(im.view(), s);
    EXPECT_EQ(im.pixels, Px(20, 1234));
  }
}

// A lone 3200 spreads by the kernel weights. The soft kernel weighs the centre 20, the sides 2 and
// the corners 1 over 32; the medium kernel weighs them 4, 2 and 1 over 16; the hard kernel weighs
// all nine equally. Pixels two away stay 0.
TEST(Smooth, SinglePixelByKernel) {
  struct Case {
    int strength;
    uint16_t centre, side, corner;
  } cases[] = {
      {0, 2000, 200, 100},  // (20 * 3200 + 8) >> 5; (2 * 3200 + 8) >> 5; (3200 + 8) >> 5
      {1, 800, 400, 200},   // (4 * 3200 + 8) >> 4 ...
      {2, 356, 356, 356},   // (3200 + 4) / 9
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strength);
    PixelImage im = flat(5, 5, 0);
    im.at(2, 2) = 3200;
    tarvek::smooth_pixels(im.view(), c.strength);
    EXPECT_EQ(im.at(2, 2), c.centre);
    EXPECT_EQ(im.at(1, 2), c.side);
    EXPECT_EQ(im.at(1, 1), c.corner);
    EXPECT_EQ(im.at(0, 0), 0);
  }
}

TEST(Smooth, EdgesUseMediumWithTheEdgeRepeated) {
  // One row: the rows above and below are the row itself.
  PixelImage row = image(1, 3, {0, 1600, 0});
  // At its edges the row is smoothed with the Medium kernel even though Soft was asked for.
  tarvek::smooth_pixels(row.view(), 0);
  // column 0: Medium over (0, 0, 1600) x 3 rows = 4 * 1600 = 6400 -> 400;
  // column 1: Soft: edges 1600 + 1600 + 0 + 0 -> (2 * 3200 + 20 * 1600 + 8) >> 5 = 1200.
  EXPECT_EQ(row.pixels, (Px{400, 1200, 400}));
  PixelImage one = image(1, 1, {777});
  tarvek::smooth_pixels(one.view(), 2);
  EXPECT_EQ(one.pixels, Px{777});
  PixelImage column = image(3, 1, {0, 1600, 0});
  tarvek::smooth_pixels(column.view(), 2);
  // The only column is the first and the last: Medium with itself on both sides.
  EXPECT_EQ(column.pixels, (Px{400, 800, 400}));
}

// Images with fewer than five rows or columns come back unchanged, even with a bright corner.
TEST(Sharpen, SmallImagesUnchanged) {
  for (auto [h, w] : {std::pair{4, 9}, std::pair{9, 4}, std::pair{1, 1}}) {
    PixelImage im = flat(h, w, 50);
    im.pixels[0] = 9000;
    Px before = im.pixels;
    tarvek::sharpen_pixels(im.view(), 1, 2);
    EXPECT_EQ(im.pixels, before) << h << "x" << w;
  }
}

// b is the rounded mean of the 5 x 5 block around the pixel. Mode 0 never lowers a pixel, mode 1
// may, and results clip to 0..65535. Strengths 0, 1 and 2 weigh the pixel against b as Soft,
// Medium and Hard.
TEST(Sharpen, ModesAndStrengths) {
  struct Case {
    const char* name;
    int mode, strength;
    uint16_t centre, expected;
  } cases[] = {
      // b = (24 * 1000 + 2000 + 12) / 25 = 1040; Hard: (12 * 2000 - 8 * 1040) / 4 = 3920
      {"hard bright pixel", 0, 2, 2000, 3920},
      {"hard bright pixel lunar", 1, 2, 2000, 3920},
      // Soft: (5 * 2000 - 1040) / 4 = 2240
      {"soft", 1, 0, 2000, 2240},
      // b = 24012 / 25 = 960; (0 - 8 * 960) / 4 < 0
      {"lunar drives a dark pixel to 0", 1, 2, 0, 0},
      {"nebulae never lowers", 0, 2, 0, 0},
      // b = (24000 + 900 + 12) / 25 = 996; Medium (8 * 900 - 4 * 996) / 4 = 804
      {"lunar lowers a dim pixel", 1, 1, 900, 804},
      {"nebulae keeps it", 0, 1, 900, 900},
      {"clips at 65535", 1, 2, 65535, 65535},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PixelImage im = flat(5, 5, 1000);
    im.at(2, 2) = c.centre;
    tarvek::sharpen_pixels(im.view(), c.mode, c.strength);
    EXPECT_EQ(im.at(2, 2), c.expected);
    EXPECT_EQ(im.at(1, 1), 1000) << "the two-pixel border stays";
  }
}

// A pixel 10 below flat neighbours is replaced with their level at every strength.
TEST(CoolPixels, IsolatedDarkPixelReplacedExceptAtTheEdge) {
  for (int s = 0; s < 3; ++s) {
    PixelImage im = flat(3, 3, 1000);
    im.at(1, 1) = 990;
    EXPECT_EQ(tarvek::remove_cool_pixels(im.view(), s), 1) << s;
    EXPECT_EQ(im.at(1, 1), 1000);
  }
  // The two dark pixels on the border are not replaced, and they pull the centre's neighbour
  // estimate below it.
  PixelImage edge = flat(3, 3, 1000);
  edge.at(0, 1) = 10;
  edge.at(1, 0) = 10;
  // The centre sees m = (6000 + 20 + 4) >> 3 = 753, above which it stays.
  EXPECT_EQ(tarvek::remove_cool_pixels(edge.view(), 1), 0);
  EXPECT_EQ(edge.at(0, 1), 10);
  // In a single row every pixel touches the border, so none is replaced.
  PixelImage row = image(1, 3, {1000, 0, 1000});
  EXPECT_EQ(tarvek::remove_cool_pixels(row.view(), 2), 0);
}

TEST(WarmPixels, StrengthDecides) {
  // Neighbours 100 x 7 and 300: m = 125, s = 44; the pixel 300 is 175 above.
  struct Case {
    int strength;
    long replaced;
  } cases[] = {{2, 1}, {1, 1}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strength);
    PixelImage im = image(3, 3, {100, 100, 100, 100, 300, 100, 100, 100, 300});
    EXPECT_EQ(tarvek::remove_warm_pixels(im.view(), c.strength, 65535), c.replaced);
    // A replaced pixel takes the neighbour estimate m = 125.
    EXPECT_EQ(im.at(1, 1), c.replaced ? 125 : 300);
  }
}

// With strength 3 and the saturation level given, saturated pixels are replaced in place, in row
// order. Each later pixel's eight-neighbour mean therefore includes the earlier replacements, as
// the worked values show. A pixel one count below saturation is left alone.
TEST(WarmPixels, SaturatedOnlyReplacesInsideABlob) {
  PixelImage im = flat(4, 4, 0);
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 2; ++c) im.at(r, c) = 4095;
  EXPECT_EQ(tarvek::remove_warm_pixels(im.view(), 3, 4095), 4);
  EXPECT_EQ(im.at(1, 1), 1536);  // (3 * 4095 + 4) >> 3
  EXPECT_EQ(im.at(1, 2), 1216);  // (1536 + 2 * 4095 + 4) >> 3
  EXPECT_EQ(im.at(2, 1), 856);   // (1536 + 1216 + 4095 + 4) >> 3
  EXPECT_EQ(im.at(2, 2), 451);   // (1536 + 1216 + 856 + 4) >> 3
  PixelImage below = flat(3, 3, 0);
  below.at(1, 1) = 4094;
  EXPECT_EQ(tarvek::remove_warm_pixels(below.view(), 3, 4095), 0);
}

// k counts from 1. An edge column or row copies its inner neighbour. An inner column is the
// rounded mean of the columns on either side; on this linear image that gives (1 + 3 + 1) >> 1 =
// 2, so nothing changes.
TEST(ColumnRowRepair, Table) {
  struct Case {
    const char* name;
    bool row;
    int k;
    Px expected;
  } cases[] = {
      {"column 1 copies column 2", false, 1, {2, 2, 3, 5, 5, 6, 8, 8, 9}},
      {"last column copies the one before", false, 3, {1, 2, 2, 4, 5, 5, 7, 8, 8}},
      {"middle column is the rounded mean", false, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"row 1 copies row 2", true, 1, {4, 5, 6, 4, 5, 6, 7, 8, 9}},
      {"last row copies the row above", true, 3, {1, 2, 3, 4, 5, 6, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PixelImage im = image(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    if (c.row) tarvek::repair_row(im.view(), c.k);
    else tarvek::repair_column(im.view(), c.k);
    EXPECT_EQ(im.pixels, c.expected);
  }
  PixelImage odd = image(1, 3, {10, 0, 13});
  tarvek::repair_column(odd.view(), 2);
  EXPECT_EQ(odd.pixels, (Px{10, 12, 13})) << "(10 + 13 + 1) >> 1";
}

// The output is 2(h - 1) by 2(w - 1). Even positions copy input pixels, and odd ones are rounded
// means of two or four neighbours: (0 + 4 + 1) >> 1 = 2, (0 + 8 + 1) >> 1 = 4, and (0 + 4 + 8 + 12
// + 2) >> 2 = 6.
TEST(Enlarge, SizesAndInterpolation) {
  PixelImage im = image(2, 2, {0, 4, 8, 12});
  PixelImage out = tarvek::enlarge_pixels(im);
  ASSERT_EQ(out.height, 2);
  ASSERT_EQ(out.width, 2);
  EXPECT_EQ(out.pixels, (Px{0, 2, 4, 6}));
  PixelImage big = tarvek::enlarge_pixels(flat(241, 375, 9));
  EXPECT_EQ(big.width, 748);
  EXPECT_EQ(big.height, 480);
  EXPECT_EQ(big.pixels, Px(748 * 480, 9));
  PixelImage ramp = image(2, 3, {0, 10, 21, 100, 110, 121});
  out = tarvek::enlarge_pixels(ramp);
  // Columns 2c = a, 2c + 1 = (a + m + 1) >> 1; row 1 = (a + b + 1) >> 1, (a + b + m + o + 2) >> 2.
  EXPECT_EQ(out.pixels, (Px{0, 5, 10, 16, 50, 55, 60, 66}));
}

// Each output pixel is the rounded mean of a 2 x 2 block; an odd last row and column have no
// partner and are dropped.
TEST(Reduce, OddSizesDropTheLastRowAndColumn) {
  PixelImage im(5, 5);
  for (int i = 0; i < 25; ++i) im.pixels[i] = static_cast<uint16_t>(i);
  PixelImage out = tarvek::reduce_pixels(im);
  ASSERT_EQ(out.height, 2);
  ASSERT_EQ(out.width, 2);
  // (0 + 1 + 5 + 6 + 2) >> 2 = 3, (2 + 3 + 7 + 8 + 2) >> 2 = 5 ...
  EXPECT_EQ(out.pixels, (Px{3, 5, 13, 15}));
  // (4 * 65535 + 2) >> 2 = 65535, so saturated blocks stay saturated.
  PixelImage sat = flat(2, 2, 65535);
  EXPECT_EQ(tarvek::reduce_pixels(sat).pixels, Px{65535});
}

// The sums clip to 0..65535: 65530 + 10 gives 65535, 5 - 20 gives 0, and then 65535 - 20 gives
// 65515.
TEST(PixelMath, AddAndMultiplyClip) {
  PixelImage im = image(1, 3, {65530, 5, 100});
  tarvek::add_constant(im.view(), 10);
  EXPECT_EQ(im.pixels, (Px{65535, 15, 110}));
  tarvek::add_constant(im.view(), -20);
  EXPECT_EQ(im.pixels, (Px{65515, 0, 90}));
  // The distance from 100 is scaled: (1100 - 100) * 2 + 100 = 2100, (50 - 100) * 2 + 100 = 0,
  // 40000 clips high, and 0 would be -100, so it clips to 0.
  PixelImage m = image(1, 5, {100, 1100, 50, 40000, 0});
  tarvek::multiply_about_offset(m.view(), 2.0);
  EXPECT_EQ(m.pixels, (Px{100, 2100, 0, 65535, 0}));
  PixelImage d = image(1, 2, {1100, 101});
  tarvek::multiply_about_offset(d.view(), 1.0 / 3.0);
  EXPECT_EQ(d.pixels, (Px{433, 100})) << "1000 / 3 + 100 = 433.3 and 1 / 3 + 100 truncate";
}

// Square pixels keep the width. resample_row interpolates linearly with the first and last pixels
// aligned, so going from 3 to 5 steps by half an input pixel.
TEST(Resample, WidthAndInterpolation) {
  EXPECT_EQ(tarvek::resampled_width(375, 0.023, 0.027), 319);
  EXPECT_EQ(tarvek::resampled_width(100, 0.01, 0.01), 100);
  Px in = {0, 100, 200}, out(5);
  tarvek::resample_row(in.data(), 3, out.data(), 5);
  EXPECT_EQ(out, (Px{0, 50, 100, 150, 200}));
  Px down(2);
  tarvek::resample_row(in.data(), 3, down.data(), 2);
  EXPECT_EQ(down, (Px{0, 200}));
  // A one-pixel row is copied into every output pixel, and a one-pixel output takes the first
  // input.
  Px one = {777}, wide(2);
  tarvek::resample_row(one.data(), 1, wide.data(), 2);
  EXPECT_EQ(wide, (Px{777, 777}));
  Px single(1);
  tarvek::resample_row(in.data(), 2, single.data(), 1);
  EXPECT_EQ(single[0], 0);
}

// (v - 100) * 65536 / 1000, clipped: 1100 gives 65536, which clips to 65535, and values below 100
// go to 0. In the log case 100 is the background and maps to 0.
TEST(Scale, LinearAndLog) {
  PixelImage lin = image(1, 5, {600, 100, 50, 1100, 5000});
  tarvek::scale_pixels(lin.view(), {100, 1000, false});
  EXPECT_EQ(lin.pixels, (Px{32768, 0, 0, 65535, 65535}));
  PixelImage lg = image(1, 3, {116, 132, 100});
  tarvek::scale_pixels(lg.view(), {100, 70000, true});
  // L[k] = ln(4k) * 65535 / ln(65504): L[1] = 8192, L[2] = 12288.
  EXPECT_EQ(lg.pixels, (Px{8192, 12288, 0}));
}

// Inverting computes 65535 - v, so applying it twice restores the pixels.
TEST(Invert, TwiceRestores) {
  PixelImage im = image(1, 3, {0, 1234, 65535});
  tarvek::invert_pixels(im.view());
  EXPECT_EQ(im.pixels, (Px{65535, 64301, 0}));
  tarvek::invert_pixels(im.view());
  EXPECT_EQ(im.pixels, (Px{0, 1234, 65535}));
}

// Each pixel becomes itself minus the pixel shift rows down and shift columns right, plus 32768,
// clipped. Pixels with no such partner become 32768, so a flat image comes out all 32768.
TEST(Pseudo3D, ReliefAndBorders) {
  PixelImage f = flat(4, 4, 500);
  tarvek::pseudo_3d_pixels(f.view(), 2);
  EXPECT_EQ(f.pixels, Px(16, 32768));
  PixelImage im = image(2, 3, {1000, 0, 0, 0, 0, 40000});
  tarvek::pseudo_3d_pixels(im.view(), 1);
  // (0,0): 1000 - 0 + 32768; (0,1): 0 - 40000 + 32768 clips at 0; last column and row 32768.
  EXPECT_EQ(im.pixels, (Px{33768, 0, 32768, 32768, 32768, 32768}));
}

// The block starts at (1, 1) inclusive and ends at (3, 3) exclusive, giving a 2 x 2 block of 5, 6,
// 9 and 10 from a 4-wide image.
TEST(Crop, KeepsTheBlock) {
  PixelImage im(3, 4);
  for (int i = 0; i < 12; ++i) im.pixels[i] = static_cast<uint16_t>(i);
  PixelImage out = tarvek::crop_pixels(im, 1, 1, 3, 3);
  EXPECT_EQ(out.height, 2);
  EXPECT_EQ(out.width, 2);
  EXPECT_EQ(out.pixels, (Px{5, 6, 9, 10}));
}

}  // namespace
