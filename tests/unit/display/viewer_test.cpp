// The viewer's measurements, its crop and zoom, and its sub-modes by keys
// and mouse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/history.h"
#include "core/program.h"
#include "display/graphics_menu.h"
#include "display/viewer.h"
#include "display_fixture.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "process/zoom_crop.h"
#include "ui/mouse.h"

namespace {

using display_testing::DisplayTest;
using namespace tarvek;

class ViewerTest : public DisplayTest {
 protected:
  // Reads a single pixel of the current block; get_pixels takes the row before the column.
  uint16_t pixel(int x, int y) {
    uint16_t v = 0;
    get_pixels(image_buffer().current_block, y, x, 1, &v);
    return v;
  }
  // Opens the viewer on card 4 with photo mode off. The ASSERTs in this void helper end only the
  // helper, so a failed open shows as a failure, not as a stop of the calling test.
  void open() {
    settings().Video_card = 4;
    settings().Photo_mode = 0;
    ASSERT_TRUE(detect_adapter());
    ASSERT_TRUE(display_current_image());
  }
  // Closes any graphics menu and sets the mode back to Menu, because the sub-mode tests leave the
  // program in XHairs, Crop or Zoom.
  void TearDown() override {
    hide_menu();
    program_mode() = ProgramMode::Menu;
    DisplayTest::TearDown();
  }
};

TEST_F(ViewerTest, BoxRepeatsEdgePixelsOutsideTheImage) {
  // Column 0 holds 100 and every other pixel holds 1; the 0 * y term only marks y as used.
  make_image(10, 10, [](int x, int y) { return static_cast<uint16_t>(x == 0 ? 100 : 1 + 0 * y); });
  // Box 7 at column 0: columns -3..3, the three outside repeat column 0.
  EXPECT_EQ(box_sum(0, 5, 7), 7 * (4 * 100 + 3 * 1));
}

TEST_F(ViewerTest, SeeingNeedsMoreThanFiveCountsAboveTheEdge) {
  make_image(21, 21, [](int x, int y) { return static_cast<uint16_t>(x == 10 && y == 10 ? 105 : 100); });
  double wx = -1, wy = -1;
  // A lone 105 over a 100 background rises only 5 counts, so both widths come back 0.
  seeing_widths(10, 10, 11, wx, wy);
  EXPECT_EQ(wx, 0.0);
  EXPECT_EQ(wy, 0.0);
  // A star: 100 background, a peak of 300 falling to 200 and 100 either side.
  make_image(21, 21, [](int x, int y) {
    const int d = std::abs(x - 10) + std::abs(y - 10);
    return static_cast<uint16_t>(d == 0 ? 300 : d == 1 ? 200 : 100);
  });
  seeing_widths(10, 10, 11, wx, wy);
  // half = (100 + 300 + 1) / 2 = 200.5; crossing at 0 + (300 - 200.5) / (300 - 200) each side.
  EXPECT_NEAR(wx, 2 * 0.995, 1e-9);
  EXPECT_NEAR(wy, 2 * 0.995, 1e-9);
}

TEST_F(ViewerTest, SeparationTextUnits) {
  // Separations stay in the first unit below 60. 4000 / 60 gives 66.67 in the second unit, and
  // 72000 / 3600 gives 20.00 in the third, which uses its own unit byte.
  EXPECT_EQ(separation_text(12.5), " 12.50^s");
  EXPECT_EQ(separation_text(4000), " 66.67^m");
  EXPECT_EQ(separation_text(72000), " 20.00\xF8");
}

TEST_F(ViewerTest, MagnitudeFormula) {
  // k = 2000 x 1000 x 43 / 2.5; E = 100: mag = log10(100 k / (net 100)) / 0.4
  const double k = 2000.0 * 1000.0 * 43.0 / 2.5;
  EXPECT_NEAR(magnitude_of(5000, 2000, 43, 2.5, 100), std::log10(100 * k / (5000.0 * 100)) / 0.4, 1e-9);
  // A zero or negative net sum gives 99 instead of a logarithm of a non-positive number.
  EXPECT_EQ(magnitude_of(0, 2000, 43, 2.5, 100), 99.0);
  EXPECT_EQ(magnitude_of(-5, 2000, 43, 2.5, 100), 99.0);
}

TEST_F(ViewerTest, CropKeepsExactlyTheSubImage) {
  // Larger than one move of the extended-memory driver.
  make_image(320, 200, [](int x, int y) { return static_cast<uint16_t>(320 * y + x); });
  // The arguments are top, left, bottom and right, with the last two exclusive: rows 5..179 give
  // 175 lines, and columns 7..299 give 293.
  ASSERT_TRUE(crop(5, 7, 180, 300));
  const MemBlock& b = current_image_block();
  ASSERT_EQ(b.lines, 175);
  ASSERT_EQ(b.width, 293);
  EXPECT_EQ(image_header().width, 293);
  EXPECT_EQ(image_header().height, 175);
  for (int y = 0; y < 175; ++y)
    for (int x = 0; x < 293; ++x) ASSERT_EQ(pixel(x, y), 320 * (y + 5) + (x + 7)) << x << "," << y;
  // A crop marks the image as modified.
  EXPECT_EQ(image_state().image_modified, 1);
}

TEST_F(ViewerTest, ZoomInterpolatesAndReplicatesFourTimes) {
  // A 3 x 2 region: rows {0, 4, 8} and {40, 44, 48}.
  make_image(10, 10, [](int x, int y) { return static_cast<uint16_t>(4 * x + 40 * y); });
  image_header().x_pixel_size = 0.02;
  image_header().e_gain = 3.2;
  // The arguments are left 2, top 3, width 3 and height 2, so the region starts at value 4 x 2 +
  // 40 x 3 = 128.
  ASSERT_TRUE(zoom_interpolated(2, 3, 3, 2));
  const MemBlock& b = current_image_block();
  ASSERT_EQ(b.width, 8);   // 4 x (3 - 1)
  ASSERT_EQ(b.lines, 4);   // 4 x (2 - 1)
  // Row 0: e = 8, d = 12 -> 8, (24 + 12 + 2) >> 2 = 9, (8 + 12 + 1) >> 1 = 10, (8 + 36 + 2) >> 2 = 11.
  const uint16_t row0[] = {128, 129, 130, 131, 132, 133, 134, 135};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel(x, 0), row0[x]) << x;
  // Row 1 between q = 128 and r = 168: (3 x 128 + 168 + 2) >> 2 = 138.
  EXPECT_EQ(pixel(0, 1), 138);
  EXPECT_EQ(pixel(0, 2), 148);
  EXPECT_EQ(pixel(0, 3), 158);
  // Both pixel sizes shrink by the factor 4: 0.02 to 0.005. e_gain shrinks by 4 x 4: 3.2 / 16 =
  // 0.2.
  EXPECT_DOUBLE_EQ(image_header().x_pixel_size, 0.005);
  EXPECT_NEAR(image_header().e_gain, 0.2, 1e-6);
  make_image(10, 10, [](int x, int y) { return static_cast<uint16_t>(4 * x + 40 * y); });
  // Replication repeats each source pixel as a 4 x 4 block. The width is still 4 x (3 - 1) = 8, so
  // only the source values 128 and 132 appear.
  ASSERT_TRUE(zoom_replicated(2, 3, 3, 2));
  EXPECT_EQ(pixel(0, 0), 128);
  EXPECT_EQ(pixel(3, 3), 128);
  EXPECT_EQ(pixel(4, 0), 132);
  EXPECT_EQ(pixel(7, 3), 132);
  EXPECT_EQ(current_image_block().width, 8);
}

TEST_F(ViewerTest, XHairsBoxSizeCyclesAndQuits) {
  make_image(200, 150, [](int x, int y) { return static_cast<uint16_t>(100 + (x + y) % 7); });
  open();
  settings().Cross_size = 29;
  pc::keyboard().push(pc::key::from_char('x'));
  EXPECT_FALSE(handle_display_keys());
  ASSERT_EQ(program_mode(), ProgramMode::XHairs);
  EXPECT_EQ(graphics_menu().kind, menu_kind::kXHairs);
  pc::keyboard().push(pc::key::from_char('t'));
  EXPECT_FALSE(xhairs_step());
  // 't' takes the box from 29 to 31, and from 31 'T' gives 3.
  EXPECT_EQ(settings().Cross_size, 31);
  pc::keyboard().push(pc::key::from_char('T'));
  EXPECT_FALSE(xhairs_step());
  EXPECT_EQ(settings().Cross_size, 3);
  // Movement: arrow 1, "6" 5, "K" 15.
  const int x0 = settings().Cross_x;
  pc::keyboard().push(pc::key::kRight);
  xhairs_step();
  pc::keyboard().push(pc::key::from_char('6'));
  xhairs_step();
  pc::keyboard().push(pc::key::from_char('K'));
  xhairs_step();
  // The three moves add up to 1 + 5 + 15 = 21.
  EXPECT_EQ(settings().Cross_x, x0 + 21);
  pc::keyboard().push(pc::key::from_char('q'));
  // 'q' returns true, which ends the sub-mode.
  EXPECT_TRUE(xhairs_step());
}

TEST_F(ViewerTest, XHairsFollowsAClickOnTheImage) {
  make_image(200, 150, [](int x, int y) { return static_cast<uint16_t>(x + y); });
  pc::mouse().set_present(true);
  detect_mouse();
  open();
  pc::keyboard().push(pc::key::from_char('x'));
  handle_display_keys();
  const DisplayView v = current_view();
  // Screen point of image pixel (40, 30): the view's left or top edge plus the pixel offset times
  // expand over reduce.
  pc::mouse().host_move(v.left + 40 * v.expand_x / v.reduce_x, v.top + 30 * v.expand_y / v.reduce_y);
  pc::mouse().host_button(0, true);
  // A press and then a release, each followed by a step; after the release the cross-hair sits on
  // the clicked pixel.
  xhairs_step();
  pc::mouse().host_button(0, false);
  xhairs_step();
  EXPECT_EQ(settings().Cross_x, 40);
  EXPECT_EQ(settings().Cross_y, 30);
  pc::mouse().set_present(false);
  detect_mouse();
}

TEST_F(ViewerTest, CropBoxHandlesKeepTwentyPixels) {
  make_image(200, 150, [](int x, int y) { return static_cast<uint16_t>(x + 1000 * (y % 10)); });
  open();
  // Starts with a 40 x 30 crop box at (10, 10).
  settings().Crop_x = 10;
  settings().Crop_y = 10;
  settings().Crop_w = 40;
  settings().Crop_h = 30;
  pc::keyboard().push(pc::key::from_char('c'));
  handle_display_keys();
  ASSERT_EQ(program_mode(), ProgramMode::Crop);
  // "Upper" handle (T twice), moved right until the width would drop below 20.
  pc::keyboard().push(pc::key::from_char('t'));
  crop_step();
  pc::keyboard().push(pc::key::from_char('t'));
  crop_step();
  // Each '6' moves the handle right and narrows the box. The presses stop at width 20, with Crop_x
  // at 30, even though more presses follow.
  for (int i = 0; i < 6; ++i) {
    pc::keyboard().push(pc::key::from_char('6'));
    crop_step();
  }
  EXPECT_EQ(settings().Crop_w, 20);
  EXPECT_EQ(settings().Crop_x, 30);
  pc::keyboard().push(pc::key::from_char('C'));
  EXPECT_TRUE(crop_step());
  EXPECT_EQ(current_image_block().width, 20);
  EXPECT_EQ(current_image_block().lines, 30);
  // The crop starts at column 30, row 10, whose value is 30 + 1000 x (10 % 10) = 30.
  EXPECT_EQ(pixel(0, 0), 30);
}

TEST_F(ViewerTest, ColumnOfNineteenRowsRefusesCrop) {
  // An image only 19 rows high is under the 20-pixel minimum, so 'c' stays in Display mode.
  make_image(50, 19, [](int, int) { return uint16_t{5}; });
  open();
  pc::keyboard().push(pc::key::from_char('c'));
  EXPECT_FALSE(handle_display_keys());
  EXPECT_EQ(program_mode(), ProgramMode::Display);
}

TEST_F(ViewerTest, ZoomOfAModifiedImageAsksFirst) {
  make_image(200, 150, [](int x, int y) { return static_cast<uint16_t>(x + y); });
  std::strcpy(image_header().history, "0");
  image_state().image_modified = 1;
  open();
  // With a modified image, 'z' asks first. 'n' declines and leaves the viewer in Display mode, and
  // 'y' enters Zoom.
  pc::keyboard().push(pc::key::from_char('z'));
  pc::keyboard().push(pc::key::from_char('n'));
  EXPECT_FALSE(handle_display_keys());
  EXPECT_EQ(program_mode(), ProgramMode::Display);
  pc::keyboard().push(pc::key::from_char('z'));
  pc::keyboard().push(pc::key::from_char('y'));
  EXPECT_FALSE(handle_display_keys());
  EXPECT_EQ(program_mode(), ProgramMode::Zoom);
  // 'r' replicates over the default box.
  pc::keyboard().push(pc::key::from_char('r'));
  EXPECT_TRUE(zoom_step());
  EXPECT_EQ(current_image_block().width, 4 * (200 / 4 + 1 - 1));  // a box of a quarter of the frame plus 1
  // The history must gain the character for Replicate.
  EXPECT_NE(std::string(image_header().history).find(modification_char(ModificationCode::Replicate)), std::string::npos)
      << image_header().history << " " << current_image_block().lines;
}

}  // namespace
