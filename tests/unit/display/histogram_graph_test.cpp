/*
 * Checks the histogram graph and the enlarged-box view on simulated display adapters. The fixture
 * fills a 10 x 10 image with 60 pixels at 1000 and 40 at 2000. histogram_graph computes the
 * graph's geometry, column sums, full scale and colours; draw_histogram paints the graph, and
 * show_histogram shows it until a key is pressed. The enlarged-box test sets a view's position and
 * level limit, calls show_enlarged_box and reads pixels back from the simulated screen.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/program.h"
#include "display_fixture.h"
#include "frontend/screen_image.h"
#include "pc/keyboard.h"

namespace {

using display_testing::DisplayTest;
using namespace tarvek;

class HistogramGraphTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // 60 pixels at 1000 and 40 at 2000.
    make_image(10, 10, [](int x, int y) { return static_cast<uint16_t>(y * 10 + x < 60 ? 1000 : 2000); });
  }
};

TEST_F(HistogramGraphTest, FullSpanGeometryOnVga) {
  enter(4, purpose::kFocus);
  HistogramGraph h = histogram_graph(false, 640, 480);
  EXPECT_EQ(h.bins_per_column, 8);
  EXPECT_EQ(h.columns, 512);
  EXPECT_EQ(h.plot_width, 564);
  EXPECT_EQ(h.plot_height, 412);
  EXPECT_EQ(h.origin_x, 92);
  EXPECT_EQ(h.base_y, 430);
  // Value 1000 falls in column 1000 / 16 / 8 = 7 and 2000 in column 15, so the two sums are the
  // fixture's two pixel counts.
  EXPECT_EQ(h.sums[1000 / 16 / 8], 60u);
  EXPECT_EQ(h.sums[2000 / 16 / 8], 40u);
  // The tallest column holds 60, so the scale rounds up to 100 with 10 divisions.
  EXPECT_DOUBLE_EQ(h.full_scale, 100.0);
  EXPECT_EQ(h.divisions, 10);
  EXPECT_EQ(h.axis_colour, 15);
  EXPECT_EQ(h.bar_colour, 8);
}

TEST_F(HistogramGraphTest, PercentileSpanAndFullScaleSteps) {
  enter(3, purpose::kFocus);  // MCGA: finer columns
  HistogramGraph h = histogram_graph(true, 320, 200);
  EXPECT_EQ(h.bins_per_column, 1);
  EXPECT_EQ(h.first_bin, 0);  // the centred start would be negative
  EXPECT_EQ(h.columns, h.plot_width);
  EXPECT_EQ(h.span, 16 * h.columns);
  EXPECT_EQ(h.axis_colour, 192);
  struct Case {
    int pixel_count;  // all in one column
    double full_scale;
    int divisions;
  } cases[] = {{15, 20.0, 8}, {30, 50.0, 10}, {60, 100.0, 10}};
  // Each pass builds a one-column image, so all its pixels land in one histogram column. The cases
  // round the tallest count up to a step: 15 to 20 with 8 divisions, 30 to 50 and 60 to 100 with
  // 10.
  for (const auto& c : cases) {
    make_image(1, c.pixel_count, [](int, int) { return uint16_t{1000}; });
    HistogramGraph g = histogram_graph(false, 320, 200);
    EXPECT_DOUBLE_EQ(g.full_scale, c.full_scale) << c.pixel_count;
    EXPECT_EQ(g.divisions, c.divisions);
  }
}

TEST_F(HistogramGraphTest, GraphIsDrawnAndLeftOnAKey) {
  settings().Video_card = 4;
  ASSERT_TRUE(detect_adapter());
  // The key is queued before the call so show_histogram does not wait. Afterwards graphics must be
  // off, the program back in the menu and the key taken.
  pc::keyboard().push(pc::key::kEnter);
  show_histogram(false);
  EXPECT_FALSE(pc::video().graphics_active());
  EXPECT_EQ(program_mode(), ProgramMode::Menu);
  EXPECT_EQ(pc::keyboard().pending(), 0);
}

TEST_F(HistogramGraphTest, BarsStandOnTheAxis) {
  image_state().image_name = "M42.QM4";
  enter(4, purpose::kFocus);
  draw_histogram(false);
  const HistogramGraph h = histogram_graph(false, 640, 480);
  const int x = h.origin_x + 1000 / 16 / 8;
  // 60 pixels on the 412-pixel plot at full scale 100 give 60 x 412 / 100 = 247.2, truncated to
  // 247. The bar fills base_y - 1 up to base_y - 247 in colour 8, above the axis row in colour 15.
  const int height = static_cast<int>(60 * 412.0 / 100.0);
  EXPECT_EQ(pc::video().pixel_colour(x, h.base_y), 15);               // axis
  EXPECT_EQ(pc::video().pixel_colour(x, h.base_y - 1), 8);            // bar
  EXPECT_EQ(pc::video().pixel_colour(x, h.base_y - height), 8);       // its top
  EXPECT_EQ(pc::video().pixel_colour(x, h.base_y - height - 1), 0);
  EXPECT_EQ(pc::video().pixel_colour(x + 1, h.base_y - 1), 0);        // an empty column
  EXPECT_EQ(pc::video().pixel_colour(h.origin_x, h.base_y - h.plot_height), 15);
  // When the environment variable is set, the rendered screen is also written out as a PNG.
  if (const char* dir = std::getenv("TARVEK_DISPLAY_PNG_DIR")) {
    std::vector<uint32_t> px;
    pc::video().render_rgba(px);
    std::string error;
    EXPECT_TRUE(frontend::write_png(std::string(dir) + "/histogram.png", 640, 480, px, error)) << error;
  }
}

}  // namespace

namespace {

using display_testing::DisplayTest;
using namespace tarvek;

class EnlargedBoxTest : public DisplayTest {};

TEST_F(EnlargedBoxTest, BoxIsEnlargedWithOwnContrastAndCross) {
  // A 8 x 8 box: background 1000 with one bright pixel.
  make_image(8, 8, [](int x, int y) { return static_cast<uint16_t>(x == 1 && y == 1 ? 9000 : 1000 + x); });
  enter(4, purpose::kFocus);
  DisplayView& v = current_view();
  // The view is reset so that only the position and the 15-level limit set below shape the box.
  v = DisplayView{};
  v.left = 100;
  v.top = 50;
  v.max_level = 15;
  show_enlarged_box();
  EXPECT_EQ(v.width, 32);   // 4 x 4 blocks on VGA
  EXPECT_EQ(v.height, 32);
  // P20 = 992, P99 = 8992: range 16000, back 0. The bright pixel's block is at
  // 9000 x 15 / 16000 = 8; the sky at 0.
  EXPECT_EQ(pc::video().pixel_colour(100 + 4, 50 + 4), 8);
  // The bright pixel (1, 1) becomes the block x 104..107, y 54..57, so (107, 57) is its last pixel
  // and x 108 starts the next, dark block.
  EXPECT_EQ(pc::video().pixel_colour(100 + 7, 50 + 7), 8);
  EXPECT_EQ(pc::video().pixel_colour(100 + 8, 50 + 7), 0);
  EXPECT_EQ(pc::video().pixel_colour(100 + 2, 50 + 28), 0);
  // The cross: centre column at 116, with its gap from 3/8 to 5/8 of the height.
  EXPECT_EQ(pc::video().pixel_colour(116, 50 + 1), 15);
  // 32 x 3 / 8 = 12 and 32 x 5 / 8 = 20, so the vertical gap covers about rows 62 to 70 and row 66
  // on the centre column is dark. The horizontal arm has the same gap, so x 114 is dark while x
  // 101 is lit.
  EXPECT_EQ(pc::video().pixel_colour(116, 50 + 16), 0);
  EXPECT_EQ(pc::video().pixel_colour(100 + 1, 66), 15);
  EXPECT_EQ(pc::video().pixel_colour(116 - 2, 66), 0);
}

}  // namespace
