/*
 * Checks how build_line turns image rows into display levels and how the contrast state drives it.
 * The helpers set the source window and view to the whole image at 1:1 without graphics. They also
 * set a manual background and range, followed by compute_scale and build_negative_table, and
 * collect one row's levels from the line buffer. The cases cover the automatic contrast rule,
 * level mapping on both arithmetic paths, the stretch palette's scale and keys, and block
 * reduction. They also cover 1-2-1 smoothing with its one-row delay, the negative table, aspect
 * resampling, palettes per class and stopping on Esc.
 */
#include <gtest/gtest.h>

#include "display_fixture.h"
#include "pc/keyboard.h"

namespace {

using display_testing::DisplayTest;
using namespace tarvek;

class MappingTest : public DisplayTest {
 protected:
  // A window over the whole image and a plain view, without graphics.
  void plain_view(int max_level = 250) {
    SourceWindow& w = current_window();
    w = SourceWindow{};
    w.width = current_image_block().width;
    w.height = current_image_block().lines;
    DisplayView& v = current_view();
    v = DisplayView{};
    v.max_level = max_level;
    v.width = w.width;
    v.height = w.height;
  }
  void manual_contrast(int32_t back, int32_t range) {
    ContrastState& c = contrast_state();
    c = ContrastState{};
    c.back = c.shown_back = back;
    c.range = c.shown_range = range;
    // compute_scale derives the view's scale from the new background and range; the negative table
    // is then rebuilt for the same state.
    compute_scale();
    build_negative_table();
  }
  std::vector<int> levels_of_row(int row) {
    int count = 0;
    int d = build_line(row, count);
    std::vector<int> out;
    // build_line returns a negative number when a call produces no output row, as for the second
    // row of a reduced block or the row held back by smoothing. Such rows give an empty vector.
    if (d < 0) return out;
    for (int i = 0; i < count; ++i) out.push_back(line_buffer()[i]);
    return out;
  }
};

struct AutoCase {
  uint16_t value_low, value_high;  // 20 % of the pixels low, the rest high
  uint16_t camera;
  int min_range;
  int32_t back, range;
};

TEST_F(MappingTest, AutoContrastRule) {
  // 992 is 1000 rounded down to a multiple of 16, and the background sits a tenth of the range
  // below P20: 64 / 10 = 6 gives 986. In the wide case P99 - P20 = 10000, so the range is 11000
  // and the background 1600 - 1100 = 500. For 65530 the background 65471 makes background plus
  // range exactly 65535.
  const AutoCase cases[] = {
      // P20 = P99: the floor is the range; back = P20 - floor / 10.
      {1000, 1000, 0, 16, 992 - 6, 64},
      {1000, 1000, 4, 16, 992 - 25, 256},  // camera codes 4 and 8 raise the floor to 256
      {1000, 1000, 8, 16, 992 - 25, 256},
      {1000, 1000, 0, 300, 992 - 30, 300},  // a larger min_range is the floor
      // P20 of 65520 or more: the brightest values still reach full level.
      {65530, 65530, 0, 16, 65535 - 64, 64},
      // A wide spread: r = 1.1 x (P99 - P20).
      {1600, 11600, 0, 16, 1600 - 1100, 11000},
      // back is never negative.
      {0, 3200, 0, 16, 0, 3520},
  };
  for (const auto& c : cases) {
    // 10 x 10: the first two rows (20 pixels) are low, so P20 falls on the high value
    // unless both are the same; put 21 low pixels so that P20 is the low value.
    make_image(10, 10, [&](int x, int y) { return y * 10 + x < 21 ? c.value_low : c.value_high; });
    image_header().camera = c.camera;
    // auto_contrast also copies its result into the shown and effective values and into the
    // settings, as the checks below show.
    auto_contrast(c.min_range);
    const ContrastState& s = contrast_state();
    EXPECT_EQ(s.back, c.back) << c.value_low << "/" << c.value_high << " cam " << c.camera;
    EXPECT_EQ(s.range, c.range) << c.value_low << "/" << c.value_high << " cam " << c.camera;
    EXPECT_EQ(s.shown_back, s.back);
    EXPECT_EQ(s.eff_range, s.range);
    EXPECT_EQ(settings().Contrast_background, c.back);
    EXPECT_EQ(settings().Contrast_range, c.range);
  }
}

TEST_F(MappingTest, ConstantImageAtBackgroundIsBlack) {
  make_image(8, 3, [](int, int) { return uint16_t{1234}; });
  plain_view();
  // The background equals every pixel value, so each level is 0.
  manual_contrast(1234, 500);
  for (int row = 0; row < 3; ++row) {
    auto l = levels_of_row(row);
    ASSERT_EQ(l.size(), 8u);
    for (int v : l) EXPECT_EQ(v, 0);
  }
}

TEST_F(MappingTest, LevelMappingBothPaths) {
  struct Case {
    int32_t back, range;
    int max_level;
    uint16_t value;
    int level;
  } cases[] = {
      {1000, 1000, 250, 1000, 0},   {1000, 1000, 250, 999, 0},    {1000, 1000, 250, 1500, 125},
      {1000, 1000, 250, 1999, 249}, {1000, 1000, 250, 2000, 250}, {1000, 1000, 250, 65535, 250},
      // Range 65536: the 32-bit path.
      {0, 65536, 250, 32768, 125},  {0, 65536, 15, 65535, 14},
      // Scale of 65536 or more: S / 16 with a shift of 12.
      {100, 100, 250, 150, 125},    {100, 16, 250, 108, 125},     {100, 16, 250, 116, 250},
  };
  // Levels follow (value - back) x max_level / range, truncated and held within 0..max_level. So
  // 1999 gives 999 x 250 / 1000 = 249.75, which becomes 249, and 65535 x 15 / 65536 gives 14. With
  // back 100 and range 16, 108 gives 8 x 250 / 16 = 125 and 116 reaches 250.
  for (const auto& c : cases) {
    make_image(1, 1, [&](int, int) { return c.value; });
    plain_view(c.max_level);
    manual_contrast(c.back, c.range);
    auto l = levels_of_row(0);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], c.level) << c.back << "/" << c.range << " v " << c.value;
  }
}

TEST_F(MappingTest, ScaleWithStretchPaletteCoversFourRanges) {
  DisplayView& v = current_view();
  v.max_level = 250;
  ContrastState& c = contrast_state();
  c = ContrastState{};
  c.back = 1000;
  c.range = 400;
  c.stretch_active = true;
  // The ramp on entries 64..127 spans one range, so the mapped span covers four ranges. eff_back =
  // 1000 - 400 = 600, eff_range = 4 x 400 = 1600, and the scale is 250 x 65536 / 1600 rounded,
  // which is 10240.
  compute_scale();
  EXPECT_EQ(c.eff_back, 600);
  EXPECT_EQ(c.eff_range, 1600);
  EXPECT_EQ(v.scale, static_cast<int32_t>(250 * 65536.0 / 1600 + 0.5));
}

TEST_F(MappingTest, ReductionAveragesBlocks) {
  make_image(4, 2, [](int x, int y) { return static_cast<uint16_t>(100 * (x + 4 * y)); });
  plain_view(250);
  current_view().reduce_x = current_view().reduce_y = 2;
  manual_contrast(0, 1000);
  // Blocks: (0+100+400+500)/4 = 250, (200+300+600+700)/4 = 450.
  auto l = levels_of_row(0);
  ASSERT_EQ(l.size(), 2u);
  // 250 x 250 / 1000 = 62 and 450 x 250 / 1000 = 112.
  EXPECT_EQ(l[0], 250 * 250 / 1000);
  EXPECT_EQ(l[1], 450 * 250 / 1000);
  // Source row 1 was already taken into the first block, so it gives no output row.
  EXPECT_TRUE(levels_of_row(1).empty());
}

TEST_F(MappingTest, SmoothingDelaysOneRowAndFlushesTheLast) {
  // Levels equal the pixel values (back 0, range 250, max 250).
  const uint16_t px[3][3] = {{0, 0, 160}, {16, 32, 48}, {64, 64, 64}};
  make_image(3, 3, [&](int x, int y) { return px[y][x]; });
  plain_view(250);
  manual_contrast(0, 250);
  contrast_state().smooth = true;
  int count = 0;
  // Smoothing needs the row below, so row 0 gives no output yet; each later call returns the
  // previous row's index.
  EXPECT_LT(build_line(0, count), 0);
  // Row 0 smoothed with itself above and row 1 below.
  auto tri = [](const uint16_t* r, int i) {
    int a = r[i > 0 ? i - 1 : 0], b = r[i], c = r[i < 2 ? i + 1 : 2];
    return a + 2 * b + c;
  };
  // Each output is the 1-2-1 weighted sum over three columns and three rows, divided by 16 after
  // adding 8. For row 0, column 2: 480 + 2 x 480 + 176 = 1616, plus 8, over 16 gives 101.
  auto expect_row = [&](int out, const uint16_t* p, const uint16_t* q, const uint16_t* r) {
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(line_buffer()[i], (tri(p, i) + 2 * tri(q, i) + tri(r, i) + 8) / 16) << "row " << out << " col " << i;
  };
  EXPECT_EQ(build_line(1, count), 0);
  EXPECT_EQ(count, 3);
  expect_row(0, px[0], px[0], px[1]);
  EXPECT_EQ(build_line(2, count), 1);
  expect_row(1, px[0], px[1], px[2]);
  // One extra call flushes the last row, smoothed against itself below.
  EXPECT_EQ(build_line(3, count), 2);
  expect_row(2, px[1], px[2], px[2]);
  // After the flush no row is left, so the call returns negative.
  EXPECT_LT(build_line(4, count), 0);
}

TEST_F(MappingTest, OneRowImageIsSmoothedAgainstItself) {
  make_image(3, 1, [](int x, int) { return static_cast<uint16_t>(x == 1 ? 160 : 0); });
  plain_view(250);
  manual_contrast(0, 250);
  contrast_state().smooth = true;
  int count = 0;
  EXPECT_LT(build_line(0, count), 0);
  EXPECT_EQ(build_line(1, count), 0);
  // Each column: 4 x (a + 2b + c) / 16 with the edge repeated.
  EXPECT_EQ(line_buffer()[0], (4 * (0 + 0 + 160) + 8) / 16);
  // Column 1 is (4 x 320 + 8) / 16 = 80; each edge column gives (640 + 8) / 16 = 40.
  EXPECT_EQ(line_buffer()[1], (4 * (0 + 320 + 0) + 8) / 16);
  EXPECT_EQ(line_buffer()[2], (4 * (160 + 0 + 0) + 8) / 16);
}

TEST_F(MappingTest, NegativeTableInvertsLevelsOrTheStretchRamp) {
  make_image(3, 1, [](int x, int) { return static_cast<uint16_t>(x * 100); });
  plain_view(250);
  manual_contrast(0, 250);
  contrast_state().negative = true;
  auto l = levels_of_row(0);
  // With the negative flag the table gives 250 - level, so 0, 100 and 200 become 250, 150 and 50.
  EXPECT_EQ(l, (std::vector<int>{250, 150, 50}));
  ContrastState& c = contrast_state();
  c.stretch_active = true;
  c.stretch_lo = 64;
  c.stretch_hi = 127;
  // The table is rebuilt so it mirrors the new stretch limits instead of the full level range.
  build_negative_table();
  c.eff_back = 0;  // keep the mapping itself unchanged for the comparison
  l = levels_of_row(0);
  EXPECT_EQ(l, (std::vector<int>{191, 91, 0}));  // 64 + 127 - level, limited to 0
}

TEST_F(MappingTest, AspectResamplingInterpolates) {
  make_image(4, 1, [](int x, int) { return static_cast<uint16_t>(x * 30); });
  plain_view(250);
  manual_contrast(0, 250);
  contrast_state().aspect = 1.5;
  auto l = levels_of_row(0);
  // Four values stretched by 1.5 give six outputs with both ends kept. The step is (4 - 1) / (6 -
  // 1) = 0.6 source columns, so position 0.6 gives 0.6 x 30 = 18.
  EXPECT_EQ(l, (std::vector<int>{0, 18, 36, 54, 72, 90}));
}

TEST_F(MappingTest, StretchKeysAndTheirLimits) {
  enter(5, purpose::kImage);
  ContrastState& c = contrast_state();
  ASSERT_TRUE(c.stretch_active);
  c.back = 1000;
  c.range = 640;
  struct Case {
    int lo, hi;
    uint16_t key;
    int new_lo, new_hi;
  } cases[] = {
      {64, 127, pc::key::kUp, 63, 126},    {0, 50, pc::key::kUp, 0, 50},
      {64, 127, pc::key::kDown, 65, 128},  {100, 254, pc::key::kDown, 101, 255},
      {100, 255, pc::key::kDown, 100, 255}, {64, 127, pc::key::kLeft, 64, 128},
      {64, 255, pc::key::kLeft, 64, 255},  {64, 127, pc::key::kRight, 64, 126},
      {64, 80, pc::key::kRight, 64, 80},   {64, 81, pc::key::kRight, 64, 80},
  };
  // Up lowers both limits by one unless lo is 0, and Down raises both unless hi is 255. Left
  // raises hi up to 255, and Right lowers it while keeping hi - lo at least 16. After a change the
  // shown values follow the limits: for lo 63 and hi 126, shown_back = 1000 - 640 x 1 / 64 = 990
  // and shown_range = 640 x 64 / 64 = 640. Without a change they keep the -1 marker.
  for (const auto& k : cases) {
    c.stretch_lo = k.lo;
    c.stretch_hi = k.hi;
    c.shown_back = c.shown_range = -1;
    adjust_stretch(k.key, false);
    EXPECT_EQ(c.stretch_lo, k.new_lo) << k.lo << "," << k.hi << " key " << std::hex << k.key;
    EXPECT_EQ(c.stretch_hi, k.new_hi) << k.lo << "," << k.hi << " key " << std::hex << k.key;
    const bool changed = k.lo != k.new_lo || k.hi != k.new_hi;
    if (changed) {
      EXPECT_EQ(c.shown_back, 1000 - 640 * (64 - k.new_lo) / 64);
      EXPECT_EQ(c.shown_range, 640 * (k.new_hi - k.new_lo + 1) / 64);
    } else {
      EXPECT_EQ(c.shown_back, -1);
    }
  }
}

TEST_F(MappingTest, StretchPaletteRampAndOverlayColours) {
  settings().Video_color = 1;
  enter(5, purpose::kImage);
  uint8_t rgb[256 * 3];
  pc::video().dac_read(0, 256, rgb);
  // The first component rises one step per entry from 0 at entry 64 to 63 at entry 127, so entry
  // 100 is 36.
  EXPECT_EQ(rgb[64 * 3], 0);
  EXPECT_EQ(rgb[65 * 3], 63 / 63);
  EXPECT_EQ(rgb[100 * 3], (100 - 64) * 63 / 63);
  EXPECT_EQ(rgb[127 * 3], 63);
  EXPECT_EQ(rgb[250 * 3 + 1], 63);
  // "Monochrome" overlays: (48,0,0), (63,0,0), (16,16,16), (48,48,48), (63,63,63).
  EXPECT_EQ(rgb[251 * 3], 48);
  EXPECT_EQ(rgb[251 * 3 + 1], 0);
  EXPECT_EQ(rgb[253 * 3 + 2], 16);
  EXPECT_EQ(rgb[255 * 3 + 2], 63);
}

TEST_F(MappingTest, GreyAndEgaPalettesByClass) {
  settings().Video_color = 2;  // "DivoDezevi": a red ramp, and its EGA codes
  enter(4, purpose::kImage);
  uint8_t rgb[16 * 3];
  pc::video().dac_read(0, 16, rgb);
  // Entry 15 is 15 x 63 / 16 = 59 in red, with green 0.
  EXPECT_EQ(rgb[15 * 3], 15 * 63 / 16);
  EXPECT_EQ(rgb[15 * 3 + 1], 0);
  EXPECT_EQ(pc::video().palette_register(9), 9);
  close_graphics();
  // On EGA the same colour setting is checked through the palette registers.
  enter(2, purpose::kImage);
  EXPECT_EQ(pc::video().palette_register(1), 32);
  EXPECT_EQ(pc::video().palette_register(4), 60);
  EXPECT_EQ(pc::video().palette_register(15), 36);
}

TEST_F(MappingTest, EscStopsDrawingAndIsTaken) {
  make_image(10, 10, [](int, int) { return uint16_t{500}; });
  plain_view(250);
  manual_contrast(0, 1000);
  enter(3, purpose::kFocus);
  current_view().top = 0;
  current_view().left = 0;
  pc::keyboard().push(pc::key::from_char('a'));
  pc::keyboard().push(pc::key::kEsc);
  // 'a' waits first: drawing goes on to the end.
  EXPECT_TRUE(draw_all_lines());
  EXPECT_EQ(pc::keyboard().pending(), 2);
  pc::keyboard().flush();
  // The screen is cleared so the second drawing is judged on its own.
  pc::graphics::clear_device();
  // With Esc first in the queue, drawing stops after one row, returns false and takes the key.
  pc::keyboard().push(pc::key::kEsc);
  EXPECT_FALSE(draw_all_lines());
  EXPECT_EQ(pc::keyboard().pending(), 0);
  // Only the first row was drawn.
  EXPECT_EQ(pc::video().linear()[0], 125);
  EXPECT_EQ(pc::video().linear()[320], 0);
}

}  // namespace
