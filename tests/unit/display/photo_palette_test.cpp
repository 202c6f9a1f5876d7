/*
 * Checks how an image with an RGB palette is shown. In photo mode it gets its own palette on a
 * 640-wide linear screen, and the gain keys rescale that palette. Without photo mode, each value
 * is shown as its grey equivalent. The fixture builds a 16 x 16 image whose pixel at (x, y) holds
 * 16y + x, so each value from 0 to 255 appears once. Its palette gives red = value / 8, blue = 10
 * and grey = 255 - value.
 */
#include <gtest/gtest.h>

#include "core/program.h"
#include "display_fixture.h"
#include "pc/keyboard.h"

namespace {

using display_testing::DisplayTest;
using namespace tarvek;

class PhotoPaletteTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    make_image(16, 16, [](int x, int y) { return static_cast<uint16_t>(16 * y + x); });
    image_header().colour_kind = 2;
    image_header().photo_gain = 1.0;
    // image_rgb_palette returns a reference to state that outlives the test, so it is reset here
    // and again in TearDown; otherwise the next test's image would still carry a present palette.
    RgbPalette& p = image_rgb_palette();
    p = RgbPalette{};
    p.present = true;
    for (int i = 0; i < 256; ++i) {
      p.rgb[i][0] = static_cast<uint8_t>(i / 8);  // red up to 31
      p.rgb[i][2] = static_cast<uint8_t>(10);
      p.grey[i] = static_cast<uint8_t>(255 - i);
    }
  }
  void TearDown() override {
    image_rgb_palette() = RgbPalette{};
    DisplayTest::TearDown();
  }
  // Reads one DAC register into rgb as red, green and blue, the order the checks below index.
  void dac(int i, uint8_t rgb[3]) { pc::video().dac_read(i, 1, rgb); }
};

TEST_F(PhotoPaletteTest, RgbImageInPhotoModeUsesItsOwnPalette) {
  settings().Video_card = 4;  // even on a 16-colour card the photo asks for VESA 640 x 480
  settings().Photo_mode = 1;
  ASSERT_TRUE(detect_adapter());
  ASSERT_TRUE(display_current_image());
  EXPECT_EQ(graphics_state().adapter, AdapterClass::Vesa);
  EXPECT_TRUE(showing_own_palette());
  uint8_t rgb[3];
  dac(1, rgb);  // DAC 1 shows entry 2: (0, 0, 10) at gain 1
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[2], 10);
  dac(200, rgb);  // entry 201: red 25, blue 10
  EXPECT_EQ(rgb[0], 25);
  dac(255, rgb);
  EXPECT_EQ(rgb[0], 63);
  EXPECT_EQ(rgb[1], 63);
  // Values are shown unchanged: level L = value x 255 / 256.
  EXPECT_EQ(current_view().max_level, 255);
  EXPECT_EQ(contrast_state().back, 0);
  EXPECT_EQ(contrast_state().range, 256);
  const DisplayView& v = current_view();
  // Image value 2 maps to level 2 x 255 / 256 = 1.99, shown as 1. The last pixel, value 255, gives
  // 254.0, so 254.
  EXPECT_EQ(pc::video().linear()[static_cast<size_t>(v.top) * 640 + v.left + 2], 1);
  EXPECT_EQ(pc::video().linear()[static_cast<size_t>(v.top + 15) * 640 + v.left + 15], 254);
}

TEST_F(PhotoPaletteTest, GainKeysScaleThePaletteWithinLimits) {
  settings().Photo_mode = 1;
  settings().Video_card = 5;
  ASSERT_TRUE(detect_adapter());
  ASSERT_TRUE(display_current_image());
  pc::keyboard().push(pc::key::kUp);
  EXPECT_FALSE(handle_display_keys());
  // One Up key adds 0.1 to the gain, 1.0 to 1.1, and DAC 200 becomes red 25 x 1.1.
  EXPECT_NEAR(image_header().photo_gain, 1.1, 1e-12);
  uint8_t rgb[3];
  dac(200, rgb);
  EXPECT_EQ(rgb[0], static_cast<uint8_t>(25 * 1.1));
  // The factor never passes 63 / the largest component.
  image_header().photo_gain = 9.8;
  // Right also steps up by 0.1, to 9.9. Red 25 x 9.9 would pass 63, so the factor is held at 63 /
  // 25 = 2.52, and blue becomes 10 x 2.52 = 25.
  adjust_photo_gain(pc::key::kRight);
  EXPECT_DOUBLE_EQ(image_header().photo_gain, 9.9);
  dac(200, rgb);
  EXPECT_EQ(rgb[0], 63);
  EXPECT_EQ(rgb[2], static_cast<uint8_t>(10 * 63.0 / 25));
  image_header().photo_gain = 0.105;
  // From 0.105 a Down step ends on 0.1, not on 0.005, so 0.1 is the floor the test holds it to.
  adjust_photo_gain(pc::key::kDown);
  EXPECT_DOUBLE_EQ(image_header().photo_gain, 0.1);
}

TEST_F(PhotoPaletteTest, FramedRgbImageIsShownByItsGreyEquivalents) {
  settings().Photo_mode = 0;
  enter(5, purpose::kImage);
  SourceWindow& w = current_window();
  w = SourceWindow{};
  w.width = 16;
  w.height = 16;
  ASSERT_TRUE(prepare_view(purpose::kImage));
  // Outside photo mode, preparing the view switches on the RGB-to-grey path.
  EXPECT_TRUE(contrast_state().rgb_to_grey);
  ContrastState& c = contrast_state();
  // With no stretch, back 0, range 250 and a top level of 250, each grey maps straight to its
  // level: grey 250 gives 250, grey 255 is held at 250, grey 0 gives 0.
  c.stretch_active = false;
  c.back = 0;
  c.range = 250;
  current_view().max_level = 250;
  compute_scale();
  int count = 0;
  // build_line returns the row it built, and line_buffer holds that row's levels.
  ASSERT_EQ(build_line(0, count), 0);
  EXPECT_EQ(line_buffer()[0], 250);  // value 0 has grey 255
  EXPECT_EQ(line_buffer()[5], 250);  // value 5: grey 250
  ASSERT_EQ(build_line(15, count), 15);
  EXPECT_EQ(line_buffer()[15], 0);  // value 255: grey 0
}

}  // namespace
