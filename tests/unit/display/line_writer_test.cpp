/*
 * Checks put_line on each adapter class; it writes one row of levels from the line buffer to
 * screen memory at the current view's left and top. set_levels fills the buffer, and the tests
 * read back simulated video memory or pixel colours. The cases cover CGA's two interleaved banks
 * and packed pixels, the two-colour and 16-colour dither of expanded levels, and planar EGA writes
 * that keep neighbouring pixels. They also cover MCGA bytes, VESA bank switching across a 64 KB
 * boundary and the interpolated eyepiece zoom.
 */
#include <gtest/gtest.h>

#include "display_fixture.h"

namespace {

using display_testing::DisplayTest;
using pc::Video;
using namespace tarvek;

class LineWriterTest : public DisplayTest {};

TEST_F(LineWriterTest, CgaPacksFourPixelsPerByteThroughColourTable) {
  enter(1, purpose::kFocus);
  ASSERT_EQ(graphics_state().adapter, AdapterClass::Cga);
  DisplayView& v = current_view();
  v = DisplayView{};
  v.left = 1;
  v.top = 3;
  // Odd row 3 lives in the second bank, line 1. Pre-set both bytes to colour 3.
  const uint16_t row_off = 0x2000 + 80;
  // Both bytes start as all ones, colour 3 in every pixel, so the check shows which pixels the
  // line leaves untouched.
  pc::video().write(Video::kSegCga, row_off, 0xFF);
  pc::video().write(Video::kSegCga, row_off + 1, 0xFF);
  set_levels({0, 1, 2, 3, 3, 2});
  put_line(0, 6);
  // Codes {0,2,1,3,3,1}; pixel 0 and pixel 7 keep their colour 3.
  EXPECT_EQ(pc::video().read(Video::kSegCga, row_off), 0xC9);
  EXPECT_EQ(pc::video().read(Video::kSegCga, row_off + 1), 0xF7);
  const int expected[8] = {3, 0, 2, 1, 3, 3, 1, 3};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(pc::video().pixel_colour(x, 3), expected[x]) << x;
  // Even rows go to the first bank.
  v.top = 4;
  set_levels({1});
  v.left = 0;
  put_line(0, 1);
  EXPECT_EQ(pc::video().read(Video::kSegCga, 2 * 80), 0x80);
}

TEST_F(LineWriterTest, CgaDoubledLevelsFillTwoRows) {
  enter(1, purpose::kFocus);
  DisplayView& v = current_view();
  v = DisplayView{};
  v.expand_x = v.expand_y = 2;
  set_levels({1, 3});
  // With expand 2, display row 1 covers screen rows 2 and 3 and each level fills two columns, so
  // levels 1 and 3 give codes 2, 2, 3, 3.
  put_line(1, 2);  // rows 2 and 3
  for (int y : {2, 3}) {
    const int expected[4] = {2, 2, 3, 3};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pc::video().pixel_colour(x, y), expected[x]);
  }
  EXPECT_EQ(pc::video().pixel_colour(0, 1), 0);
}

TEST_F(LineWriterTest, TwoColourCgaDitherSetsOneBitPerLevel) {
  settings().Video_color = 1;  // monochrome: the 640 x 200 two-colour mode
  enter(1, purpose::kFocus);
  ASSERT_EQ(pc::graphics::max_color(), 1);
  DisplayView& v = current_view();
  v = DisplayView{};
  v.expand_x = v.expand_y = 2;
  set_levels({0, 1, 2, 3, 4});
  put_line(0, 5);
  // Each level lights that many pixels of its 2 x 2 block, in the order top-left, bottom-right,
  // top-right, bottom-left. Level 2 lights (4, 0) and (5, 1); level 3 lights (6, 0), (7, 0) and
  // (7, 1).
  const int top[10] = {0, 0, 1, 0, 1, 0, 1, 1, 1, 1};
  const int bottom[10] = {0, 0, 0, 0, 0, 1, 0, 1, 1, 1};
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(pc::video().pixel_colour(x, 0), top[x]) << x;
    EXPECT_EQ(pc::video().pixel_colour(x, 1), bottom[x]) << x;
  }
  // Display row 82 writes only its upper row.
  v.top = 0;
  // Display row 82 maps to screen rows 164 and 165; only 164 is written, so 165 stays 0.
  put_line(82, 5);
  EXPECT_EQ(pc::video().pixel_colour(9, 164), 1);
  EXPECT_EQ(pc::video().pixel_colour(9, 165), 0);
}

TEST_F(LineWriterTest, PlanarLineChangesOnlyItsPixels) {
  enter(2, purpose::kFocus);
  ASSERT_EQ(graphics_state().adapter, AdapterClass::Ega);
  pc::graphics::set_fill_style(1, 7);
  // Row 10 from x 0 to 15 is first filled with colour 7, so the check shows that the line replaced
  // only x 5..8.
  pc::graphics::bar(0, 10, 15, 10);
  DisplayView& v = current_view();
  v = DisplayView{};
  v.left = 5;
  v.top = 10;
  set_levels({1, 2, 15, 8});
  put_line(0, 4);
  const int expected[10] = {7, 1, 2, 15, 8, 7, 7, 7, 7, 7};
  for (int x = 4; x < 14; ++x) EXPECT_EQ(pc::video().pixel_colour(x, 10), expected[x - 4]) << x;
  // The line writer leaves the graphics controller as the library expects it.
  EXPECT_EQ(pc::video().gc_read(pc::gc::kBitMask), 0xFF);
  EXPECT_EQ(pc::video().gc_read(pc::gc::kMode), 0);
}

TEST_F(LineWriterTest, SixteenColourDitherPatterns) {
  enter(4, purpose::kFocus);
  DisplayView& v = current_view();
  v = DisplayView{};
  v.expand_x = v.expand_y = 2;
  set_levels({0, 1, 2, 3, 4, 7, 60});
  // With 16 colours a level splits into colour level / 4, with level % 4 cells raised by one in
  // the two-colour dither's order. Level 7 gives colour 1 with three cells at 2, leaving only
  // bottom-left at 1. Level 60 = 4 x 15 fills the block with 15.
  put_line(0, 7);
  struct Block {
    int tl, tr, bl, br;
  } expected[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 1}, {1, 1, 0, 1}, {1, 1, 1, 1}, {2, 2, 1, 2}, {15, 15, 15, 15}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(pc::video().pixel_colour(2 * i, 0), expected[i].tl) << i;
    EXPECT_EQ(pc::video().pixel_colour(2 * i + 1, 0), expected[i].tr) << i;
    EXPECT_EQ(pc::video().pixel_colour(2 * i, 1), expected[i].bl) << i;
    EXPECT_EQ(pc::video().pixel_colour(2 * i + 1, 1), expected[i].br) << i;
  }
}

TEST_F(LineWriterTest, McgaWritesBytesAndBlocks) {
  enter(3, purpose::kFocus);
  ASSERT_EQ(graphics_state().adapter, AdapterClass::Mcga);
  DisplayView& v = current_view();
  v = DisplayView{};
  v.left = 10;
  v.top = 20;
  set_levels({200, 17});
  put_line(1, 2);
  // MCGA uses one byte per pixel at row x 320 + column, so display row 1 at top 20 lands on screen
  // row 21.
  EXPECT_EQ(pc::video().linear()[21 * 320 + 10], 200);
  EXPECT_EQ(pc::video().linear()[21 * 320 + 11], 17);
  v.expand_x = v.expand_y = 2;
  put_line(0, 2);
  for (int y : {20, 21})
    for (int x : {10, 11}) EXPECT_EQ(pc::video().linear()[y * 320 + x], 200);
  // With 2 x 2 blocks the second level starts at x 12, and x 13 is its second column.
  EXPECT_EQ(pc::video().linear()[20 * 320 + 13], 17);
}

// A line that starts 36 bytes before the end of the first 64 KB bank.
TEST_F(LineWriterTest, VesaLineCrossesIntoTheNextBank) {
  // Granularities of 64 KB and 4 KB give bank steps of 1 and 16, and both must handle the crossing
  // the same way.
  for (int gran : {64, 4}) {
    configure_video(true, {0x101}, gran);
    enter(5, purpose::kFocus);
    ASSERT_EQ(graphics_state().adapter, AdapterClass::Vesa);
    ASSERT_EQ(graphics_state().bank_step, 64 / gran);
    // 65500 = 102 x 640 + 220, so the view starts at row 102, column 220. The first 36 levels fit
    // before the 64 KB boundary and the other 64 after it.
    const uint32_t start = 0x10000 - 36;
    DisplayView& v = current_view();
    v = DisplayView{};
    v.top = static_cast<int>(start / 640);
    v.left = static_cast<int>(start % 640);
    auto& b = line_buffer();
    // The buffer is filled directly with 1..100 so every byte written can be matched to its
    // position.
    for (int i = 0; i < 100; ++i) b[i] = static_cast<uint16_t>(i + 1);
    const uint64_t moves = pc::video().window_moves();
    put_line(0, 100);
    const auto& mem = pc::video().linear();
    for (int i = 0; i < 36; ++i) EXPECT_EQ(mem[start + i], i + 1);
    for (int i = 36; i < 100; ++i) EXPECT_EQ(mem[start + i], i + 1);
    EXPECT_EQ(mem[start + 100], 0);
    // One move into the second bank, one back to where the window was.
    EXPECT_EQ(pc::video().window_moves() - moves, 2u) << gran;
    EXPECT_EQ(pc::video().vesa_window(), 0);
    // The graphics flag is cleared and the device closed before the next granularity is
    // configured.
    graphics_state().graphics_on = false;
    pc::graphics::close();
  }
}

TEST_F(LineWriterTest, VesaLineInsideOneBankLeavesWindowAlone) {
  enter(5, purpose::kFocus);
  pc::video().vesa_set_window(3);
  DisplayView& v = current_view();
  v = DisplayView{};
  v.top = 300;  // 300 x 640 = 192000: bank 2
  set_levels({9, 9});
  put_line(0, 2);
  EXPECT_EQ(pc::video().linear()[300 * 640], 9);
  // The window ends at 3, where it was before the call.
  EXPECT_EQ(pc::video().vesa_window(), 3);
}

TEST_F(LineWriterTest, EyepieceZoomInterpolates) {
  configure_video(true, {0x101});
  settings().Video_card = 5;
  ASSERT_TRUE(detect_adapter());
  ASSERT_TRUE(probe_vesa(640, 480));
  ASSERT_TRUE(init_graphics(purpose::kEyepiece));
  DisplayView& v = current_view();
  v = DisplayView{};
  v.expand_x = v.expand_y = 2;
  set_levels({10, 20});
  // Each source row is drawn at twice the scale, with the in-between columns and rows averaged
  // with rounding. For example m[1281] on source row 1 is (30 + 41 + 1) / 2 = 36.
  put_line(0, 2);
  set_levels({30, 41});
  put_line(1, 2);
  const auto& m = pc::video().linear();
  EXPECT_EQ(m[0], 10);
  EXPECT_EQ(m[1], 15);   // (10 + 20 + 1) / 2
  EXPECT_EQ(m[3], 20);   // the last level repeats
  EXPECT_EQ(m[640], 20); // (10 + 30 + 1) / 2
  EXPECT_EQ(m[641], 25); // (10 + 20 + 30 + 41 + 2) / 4
  EXPECT_EQ(m[1280], 30);
  EXPECT_EQ(m[1281], 36);
  EXPECT_EQ(m[3 * 640], 0);  // the last odd row is not drawn
}

}  // namespace
