/*
 * Tests the graphics library against the emulated video card: driver and mode selection, drawing
 * primitives in each memory layout, the PC text font, saving and restoring image areas, viewports
 * and palette registers. Each test starts and ends with the default video configuration, and
 * TearDown closes graphics before resetting it. Within a test, init must succeed before drawing,
 * and close ends each mode before the next init.
 */
#include <gtest/gtest.h>

#include "pc/graphics.h"
#include "pc/video.h"

namespace {

namespace g = pc::graphics;

class GraphicsLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { pc::video().configure(pc::VideoConfig{}); }
  void TearDown() override {
    g::close();
    pc::video().configure(pc::VideoConfig{});
  }
};

TEST_F(GraphicsLibraryTest, InitResultsByDriverAndHardware) {
  // User drivers get ids from kFirstUserDriver up. Installing the same name again returns the same
  // id, and an unknown name returns a negative value.
  int svga = g::install_user_driver(g::kSvga256Name);
  int vga256 = g::install_user_driver(g::kVga256Name);
  ASSERT_GE(svga, g::driver::kFirstUserDriver);
  EXPECT_EQ(g::install_user_driver(g::kSvga256Name), svga);
  EXPECT_LT(g::install_user_driver("NoSuch"), 0);
  struct Case {
    int driver, mode, result, width, height, max_colour;
  } cases[] = {
      {g::driver::kVga, g::mode::kVgaHi, 0, 640, 480, 15},   {g::driver::kEga, g::mode::kEgaHi, 0, 640, 350, 15},
      {g::driver::kCga, g::mode::kCgaC1, 0, 320, 200, 3},    {g::driver::kCga, g::mode::kCgaHi, 0, 640, 200, 1},
      {vga256, 0, 0, 320, 200, 255},                          {svga, 2, 0, 640, 480, 255},
      {svga, 6, 0, 1280, 1024, 255},                          {svga, 5, g::result::kInvalidMode, 0, 0, 0},
      {g::driver::kVga, 7, g::result::kInvalidMode, 0, 0, 0}, {42, 0, g::result::kDriverNotFound, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // init takes the driver and mode by reference and may rewrite them, as the detect case below
    // shows, so it gets copies of the table values.
    int d = c.driver, m = c.mode;
    EXPECT_EQ(g::init(d, m, ""), c.result) << c.driver << "/" << c.mode;
    EXPECT_EQ(g::last_result(), c.result);
    // Reading last_result resets it, so the second read returns 0.
    EXPECT_EQ(g::last_result(), 0);
    if (c.result != 0) continue;
    EXPECT_EQ(g::max_x() + 1, c.width);
    EXPECT_EQ(g::max_y() + 1, c.height);
    EXPECT_EQ(g::max_color(), c.max_colour);
    g::close();
  }
  // With the default configuration, kDetect becomes VGA in its high mode.
  int d = g::driver::kDetect, m = 0;
  EXPECT_EQ(g::init(d, m, ""), 0);
  EXPECT_EQ(d, g::driver::kVga);
  EXPECT_EQ(m, g::mode::kVgaHi);
}

TEST_F(GraphicsLibraryTest, VesaModeRefusedWithoutVesaBios) {
  pc::VideoConfig c;
  c.vesa = false;
  pc::video().configure(c);
  int d = g::install_user_driver(g::kSvga256Name), m = 2;
  // With the VESA BIOS turned off, the SVGA driver's mode is refused and graphics stay inactive.
  EXPECT_EQ(g::init(d, m, ""), g::result::kNotDetected);
  EXPECT_FALSE(g::active());
}

TEST_F(GraphicsLibraryTest, PrimitivesDrawInEveryKindOfMemory) {
  int svga = g::install_user_driver(g::kSvga256Name);
  int drivers[][2] = {{g::driver::kCga, g::mode::kCgaC1}, {g::driver::kCga, g::mode::kCgaHi},
                      {g::driver::kVga, g::mode::kVgaHi}, {svga, 0}, {svga, 6}};
  for (auto& dm : drivers) {
    ASSERT_EQ(g::init(dm[0], dm[1], ""), 0);
    int top = g::max_color();
    g::set_fill_style(1, top);
    // The bar's row is y0 = 700 % (max_y - 20), for example 700 % 179 = 163 on CGA and 700 % 459 =
    // 241 on VGA. The corners are inclusive, so the pixels at x = 9 and x = 14 stay 0.
    g::bar(10, 700 % (g::max_y() - 20), 13, 700 % (g::max_y() - 20) + 2);
    int y0 = 700 % (g::max_y() - 20);
    EXPECT_EQ(g::get_pixel(9, y0), 0);
    EXPECT_EQ(g::get_pixel(10, y0), top);
    EXPECT_EQ(g::get_pixel(13, y0 + 2), top);
    EXPECT_EQ(g::get_pixel(14, y0 + 2), 0);
    g::set_color(1);
    g::line(0, 0, 5, 5);
    // The diagonal from (0,0) to (5,5) passes through (3,3) but not (3,2).
    EXPECT_EQ(g::get_pixel(3, 3), 1);
    EXPECT_EQ(g::get_pixel(3, 2), 0);
    g::close();
  }
}

TEST_F(GraphicsLibraryTest, TextUsesThePcFontAndMeasures) {
  int d = g::driver::kVga, m = g::mode::kVgaHi;
  ASSERT_EQ(g::init(d, m, ""), 0);
  // Each glyph is 8 × 8, so the five letters of "Range" measure 40 pixels.
  EXPECT_EQ(g::text_width("Range"), 40);
  EXPECT_EQ(g::text_height("A"), 8);
  g::set_color(14);
  // The cell covers x 100–107 and y 50–57, so (108,50) lies outside it.
  g::out_text_xy(100, 50, "\xDB");  // full block: all 64 pixels
  int set = 0;
  for (int y = 50; y < 58; ++y)
    for (int x = 100; x < 108; ++x) set += g::get_pixel(x, y) == 14;
  EXPECT_EQ(set, 64);
  EXPECT_EQ(g::get_pixel(108, 50), 0);
  // 'A' has an empty bottom row and a filled crossbar.
  g::out_text_xy(200, 50, "A");
  int bottom = 0, bar = 0;
  for (int x = 200; x < 208; ++x) {
    bottom += g::get_pixel(x, 57) != 0;
    bar += g::get_pixel(x, 54) != 0;
  }
  EXPECT_EQ(bottom, 0);
  EXPECT_GE(bar, 5);
}

TEST_F(GraphicsLibraryTest, SavedRectangleComesBack) {
  int d = g::driver::kVga, m = g::mode::kVgaHi;
  ASSERT_EQ(g::init(d, m, ""), 0);
  g::set_color(9);
  g::rectangle(20, 20, 30, 25);
  // The area 18–32 by 18–27 holds the rectangle's outline. Putting it back at (18,18) restores the
  // outline, while the inside at (25,22) stays 0.
  g::SavedImage saved = g::get_image(18, 18, 32, 27);
  g::set_fill_style(1, 0);
  g::bar(0, 0, 100, 100);
  EXPECT_EQ(g::get_pixel(20, 20), 0);
  g::put_image(18, 18, saved);
  EXPECT_EQ(g::get_pixel(20, 20), 9);
  EXPECT_EQ(g::get_pixel(30, 25), 9);
  EXPECT_EQ(g::get_pixel(25, 22), 0);
}

TEST_F(GraphicsLibraryTest, ViewportOffsetsAndClips) {
  int d = g::driver::kVga, m = g::mode::kVgaHi;
  ASSERT_EQ(g::init(d, m, ""), 0);
  // With clipping on, the 0..50 bar is drawn from the viewport's origin and cut to its 10 × 10
  // area, 100–109.
  g::set_viewport(100, 100, 109, 109, true);
  g::set_fill_style(1, 7);
  g::bar(0, 0, 50, 50);
  // The full-screen viewport has origin (0,0), so the reads below use screen coordinates.
  g::set_viewport(0, 0, 639, 479, true);
  EXPECT_EQ(g::get_pixel(100, 100), 7);
  EXPECT_EQ(g::get_pixel(109, 109), 7);
  EXPECT_EQ(g::get_pixel(110, 109), 0);
  EXPECT_EQ(g::get_pixel(99, 100), 0);
}

TEST_F(GraphicsLibraryTest, PaletteWritesReachTheRegisters) {
  int d = g::driver::kEga, m = g::mode::kEgaHi;
  ASSERT_EQ(g::init(d, m, ""), 0);
  const uint8_t codes[3] = {0, 8, 63};
  // The three codes go to registers 0 to 2, and set_palette(5, 41) sets only register 5.
  g::set_all_palette(codes, 3);
  g::set_palette(5, 41);
  EXPECT_EQ(pc::video().palette_register(1), 8);
  EXPECT_EQ(pc::video().palette_register(2), 63);
  EXPECT_EQ(pc::video().palette_register(5), 41);
}

}  // namespace
