/*
 * Checks how the display layout sizes and places an image for each adapter class, purpose and
 * photo setting. The lay_out helper follows show_image's order: reset the source window to the
 * whole image, cut it with clip_window to what the class can show, then let prepare_view pick
 * expansion or reduction, the level count and the on-screen position. Other tests cover the side
 * panel, VESA mode choice in photo mode, the fall back to 16-colour VGA without a VESA BIOS, and a
 * failed detection.
 */
#include <gtest/gtest.h>

#include "display_fixture.h"

namespace {

using display_testing::DisplayTest;
using namespace tarvek;

class LayoutTest : public DisplayTest {
 protected:
  // Lays out the whole image for a purpose the way show_image does.
  void lay_out(int purpose_code) {
    SourceWindow& w = current_window();
    w = SourceWindow{};
    w.width = current_image_block().width;
    w.height = current_image_block().lines;
    // clip_window runs first because prepare_view sizes the view from the clipped window.
    clip_window(purpose_code);
    ASSERT_TRUE(prepare_view(purpose_code));
  }
};

struct FramedCase {
  int video_card;
  int width, height;
  int expand, reduce, max_level;
  int view_w, view_h, left, top;
};

TEST_F(LayoutTest, FramedImageDisplayByClassAndSize) {
  // On the 16-colour cards a 2 x 2 expansion multiplies the level count by four: VGA goes from 15
  // to 60 and EGA from 8 to 32. The 256-colour classes keep 250. Reductions divide both sides:
  // 2184 x 1472 by 8 gives 273 x 184. The left edges centre near x 444: 193 wide starts at 348,
  // and 195 wide at 347, rounded down to 346.
  const FramedCase cases[] = {
      // 192 x 165 is shown 2 x 2 (dithered with four times the levels on VGA); 193 wide 1:1.
      {4, 192, 165, 2, 1, 60, 384, 330, 252, 4},
      {4, 193, 165, 1, 1, 15, 193, 165, 348, 86},
      {5, 192, 165, 2, 1, 250, 384, 330, 252, 4},
      {5, 193, 165, 1, 1, 250, 193, 165, 348, 86},
      {5, 191, 101, 2, 1, 250, 382, 202, 252, 68},
      {5, 195, 100, 1, 1, 250, 195, 100, 346, 119},  // left rounded down to even
      // 400 x 300 on EGA is reduced 2 x 2 to 200 x 150.
      {2, 400, 300, 1, 2, 8, 200, 150, 344, 85},
      {2, 100, 100, 2, 1, 32, 200, 200, 344, 60},
      {4, 2184, 1472, 1, 8, 15, 273, 184, 308, 77},
      {3, 400, 300, 1, 4, 250, 100, 75, 170, 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "card " << c.video_card << " " << c.width << "x" << c.height);
    make_image(c.width, c.height, [](int, int) { return uint16_t{100}; });
    enter(c.video_card, purpose::kImage);
    lay_out(purpose::kImage);
    const DisplayView& v = current_view();
    EXPECT_EQ(v.expand_x, c.expand);
    EXPECT_EQ(v.expand_y, c.expand);
    EXPECT_EQ(v.reduce_x, c.reduce);
    EXPECT_EQ(v.reduce_y, c.reduce);
    EXPECT_EQ(v.max_level, c.max_level);
    EXPECT_EQ(v.width, c.view_w);
    EXPECT_EQ(v.height, c.view_h);
    EXPECT_EQ(v.left, c.left);
    EXPECT_EQ(v.top, c.top);
    close_graphics();
  }
}

// Panel placement depends on both card and purpose. On the same card the panel's top differs
// between image and focus, and tracking on VGA uses a narrower 300-pixel panel.
TEST_F(LayoutTest, PanelPositionsFollowTheClass) {
  struct Case {
    int card, purpose;
    int left, top, width;
  } cases[] = {{4, purpose::kImage, 252, 338, 384}, {4, purpose::kFocus, 252, 344, 384},
               {2, purpose::kImage, 252, 320, 384}, {3, purpose::kImage, 124, 171, 192},
               {3, purpose::kFocus, 124, 172, 192}, {4, purpose::kTracking, 170, 154, 300}};
  make_image(100, 100, [](int, int) { return uint16_t{100}; });
  for (const auto& c : cases) {
    enter(c.card, c.purpose);
    lay_out(c.purpose);
    EXPECT_EQ(graphics_state().panel_left, c.left) << c.card << "/" << c.purpose;
    EXPECT_EQ(graphics_state().panel_top, c.top);
    EXPECT_EQ(graphics_state().panel_width, c.width);
    close_graphics();
  }
}

TEST_F(LayoutTest, VesaAutoPhotoModePicksTheLargestModeFirst) {
  make_image(1500, 1000, [](int x, int) { return static_cast<uint16_t>(x); });
  settings().VESA_res = 0;
  settings().Display_left = 300;
  enter(5, purpose::kImage, true);
  EXPECT_EQ(graphics_state().vesa_mode, 0x107);
  EXPECT_TRUE(graphics_state().photo_fit);
  EXPECT_EQ(screen_width(), 1280);
  lay_out(purpose::kImage);
  const SourceWindow& w = current_window();
  // Display_left asks for column 300, but 300 + 1280 runs past the 1500-column image, so the
  // window moves back to 1500 - 1280 = 220.
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.col0, 220);  // moved back so that the columns end inside the image
  EXPECT_EQ(w.height, 1000);
  const DisplayView& v = current_view();
  EXPECT_EQ(v.width, 1280);
  EXPECT_EQ(v.height, 1000);
  EXPECT_EQ(v.top, 12);
  EXPECT_EQ(v.left, 0);
}

TEST_F(LayoutTest, VesaAutoPhotoModeFallsBackToTheModeThatExists) {
  // Only one VESA mode is offered, so photo mode must use it even for an image larger than the
  // screen. The window is cut to 640 x 480 and starts at Display_top.
  configure_video(true, {0x101});
  make_image(1500, 1000, [](int x, int) { return static_cast<uint16_t>(x); });
  settings().Display_top = 100;
  enter(5, purpose::kImage, true);
  EXPECT_EQ(graphics_state().vesa_mode, 0x101);
  EXPECT_EQ(screen_width(), 640);
  lay_out(purpose::kImage);
  const SourceWindow& w = current_window();
  EXPECT_EQ(w.width, 640);
  EXPECT_EQ(w.height, 480);
  EXPECT_EQ(w.row0, 100);
  EXPECT_EQ(current_view().width, 640);
  EXPECT_EQ(current_view().height, 480);
}

TEST_F(LayoutTest, VesaPhotoModeWithSmallImageDoublesIt) {
  make_image(300, 200, [](int, int) { return uint16_t{5}; });
  enter(5, purpose::kImage, true);
  EXPECT_EQ(graphics_state().vesa_mode, 0x101);
  lay_out(purpose::kImage);
  const DisplayView& v = current_view();
  EXPECT_EQ(v.expand_x, 2);
  // 300 x 200 doubled is 600 x 400, centred on the 640 x 480 screen at (640 - 600) / 2 = 20 and
  // (480 - 400) / 2 = 40.
  EXPECT_EQ(v.width, 600);
  EXPECT_EQ(v.height, 400);
  EXPECT_EQ(v.left, 20);
  EXPECT_EQ(v.top, 40);
}

TEST_F(LayoutTest, PhotoAspectRatioWidensAndIsLimitedByTheScreen) {
  make_image(300, 150, [](int, int) { return uint16_t{5}; });
  settings().Aspect_ratio = 1.2f;
  enter(3, purpose::kImage, true);  // MCGA
  lay_out(purpose::kImage);
  // A ratio of 1.2 would widen 300 columns to 360, more than the 320-pixel MCGA screen. So the
  // aspect is cut to 320 / 300, and a built line has exactly 320 levels.
  EXPECT_NEAR(contrast_state().aspect, 320.0 / 300.0, 1e-9);
  EXPECT_EQ(current_view().width, 320);
  int count = 0;
  EXPECT_EQ(build_line(0, count), 0);
  EXPECT_EQ(count, 320);
}

TEST_F(LayoutTest, VesaCardWithoutVesaBiosRunsAsSixteenColourVga) {
  configure_video(false);
  make_image(100, 100, [](int, int) { return uint16_t{5}; });
  enter(5, purpose::kImage);
  EXPECT_EQ(graphics_state().adapter, AdapterClass::Vga);
  EXPECT_EQ(pc::graphics::max_color(), 15);
  EXPECT_EQ(screen_width(), 640);
  EXPECT_EQ(screen_height(), 480);
}

TEST_F(LayoutTest, AutoCardDetectsVgaAndUsesVesaForPhotoImages) {
  make_image(900, 700, [](int, int) { return uint16_t{5}; });
  settings().Video_card = 0;
  ASSERT_TRUE(detect_adapter());
  EXPECT_EQ(graphics_state().adapter, AdapterClass::Vga);
  // Photo_mode is read on each init_graphics call. With it set, the detected VGA switches to a
  // VESA mode; without it, the same setup stays on VGA.
  settings().Photo_mode = 1;
  ASSERT_TRUE(init_graphics(purpose::kImage));
  EXPECT_EQ(graphics_state().adapter, AdapterClass::Vesa);
  EXPECT_EQ(graphics_state().vesa_mode, 0x105);
  close_graphics();
  settings().Photo_mode = 0;
  ASSERT_TRUE(init_graphics(purpose::kImage));
  EXPECT_EQ(graphics_state().adapter, AdapterClass::Vga);
}

TEST_F(LayoutTest, ClipWindowCutsPerClass) {
  struct Case {
    int card;
    bool photo;
    int purpose;
    int img_w, img_h;
    int w, h;
  } cases[] = {
      {3, true, purpose::kImage, 500, 300, 320, 200},  {4, true, purpose::kImage, 500, 300, 320, 240},
      {4, true, purpose::kImage, 370, 300, 370, 240},  {2, true, purpose::kImage, 400, 300, 320, 300},
      {2, false, purpose::kImage, 192, 160, 192, 156}, {2, false, purpose::kImage, 193, 160, 193, 160},
      {3, false, purpose::kFocus, 100, 163, 100, 160}, {2, false, purpose::kFocus, 100, 158, 100, 155},
      {4, false, purpose::kFocus, 100, 163, 100, 163},
  };
  // The cut depends on card, photo flag and purpose. MCGA photo images are cut to 320 x 200. For
  // non-photo EGA images, width 192 drops four rows from 160 while width 193 keeps them all. Focus
  // images lose rows on MCGA and EGA but not on VGA.
  for (const auto& c : cases) {
    make_image(c.img_w, c.img_h, [](int, int) { return uint16_t{5}; });
    enter(c.card, c.purpose, c.photo);
    SourceWindow& w = current_window();
    w = SourceWindow{};
    w.width = c.img_w;
    w.height = c.img_h;
    clip_window(c.purpose);
    EXPECT_EQ(w.width, c.w) << c.card << " " << c.img_w << "x" << c.img_h;
    EXPECT_EQ(w.height, c.h) << c.card << " " << c.img_w << "x" << c.img_h;
    close_graphics();
  }
}

TEST_F(LayoutTest, DetectionFailureIsReportedAtEveryEntry) {
  // Automatic detection is marked as already failed, so init_graphics must refuse to start and
  // leave graphics off.
  settings().Video_card = 0;
  graphics_state().detect_failed = true;
  graphics_state().last_result = 0;
  EXPECT_FALSE(init_graphics(purpose::kImage));
  EXPECT_FALSE(pc::video().graphics_active());
}

}  // namespace
