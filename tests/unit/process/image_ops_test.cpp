// The Utility operations on the current image: header bookkeeping, history
// codes, refusals and their messages.
#include "process/image_ops.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ui/status.h"
#include "unit/files/files_fixture.h"

namespace {

using testing_support::FilesTest;
using Px = std::vector<uint16_t>;

class ImageOps : public FilesTest {
 protected:
  // Builds an h-by-w image filled with v and resets every header field the operations read or
  // scale, so each case starts from pedestal 0, gain 2.0, square 0.02 pixels, saturation 4095 and
  // the empty history "0".
  void make(int h, int w, uint16_t v = 1000) {
    make_image(h, w, [v](int, int) { return v; });
    auto& hd = tarvek::image_header();
    hd.pedestal = 0;
    hd.e_gain = 2.0;
    hd.x_pixel_size = 0.02;
    hd.y_pixel_size = 0.02;
    hd.sat_level = 4095;
    std::strcpy(hd.history, "0");
  }
  // True only when some log line equals text exactly; a message with extra words around it does
  // not count.
  bool logged(const std::string& text) {
    for (const auto& l : tarvek::log_lines())
      if (l == text) return true;
    return false;
  }
};

// Addition truncates the operand and moves the pedestal the other way, so adding 50.7 gives 1000 +
// 50 = 1050 and a pedestal of -50. Multiply and divide work about an offset of 100, so 2 gives
// (1000 - 100) * 2 + 100 = 1900 and 4 gives 900 / 4 + 100 = 325, and the gain is divided by the
// factor: 2.0 / 2 = 1.0 and 2.0 * 4 = 8.0.
TEST_F(ImageOps, PixelMathKeepsTheLevelInThePedestal) {
  struct Case {
    const char* name;
    tarvek::PixelMathOp op;
    double operand;
    uint16_t pixel;
    int32_t pedestal;
    double e_gain;
    const char* history;
    const char* message;
  } cases[] = {
      {"add 50.7 adds 50", tarvek::PixelMathOp::Add, 50.7, 1050, -50, 2.0, "_", "Addition complete."},
      {"subtract 10", tarvek::PixelMathOp::Subtract, 10, 990, 10, 2.0, "_", "Subtraction complete."},
      {"multiply by 2 about 100", tarvek::PixelMathOp::Multiply, 2, 1900, 0, 1.0, "`", "Multiplication complete."},
      {"divide by 4", tarvek::PixelMathOp::Divide, 4, 325, 0, 8.0, "`", "Division complete."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The image and header are rebuilt on each pass so that one case's results do not carry into
    // the next.
    make(2, 3);
    ASSERT_TRUE(tarvek::pixel_math(c.op, c.operand));
    EXPECT_EQ(image_pixels(), Px(6, c.pixel));
    EXPECT_EQ(tarvek::image_header().pedestal, c.pedestal);
    EXPECT_DOUBLE_EQ(tarvek::image_header().e_gain, c.e_gain);
    EXPECT_STREQ(tarvek::image_header().history, c.history);
    EXPECT_TRUE(logged(c.message));
    EXPECT_EQ(tarvek::image_state().image_modified, 1);
  }
  // A nonzero pedestal is scaled along with the pixels: 30 * 2.5 = 75.
  make(2, 3);
  tarvek::image_header().pedestal = 30;
  ASSERT_TRUE(tarvek::pixel_math(tarvek::PixelMathOp::Multiply, 2.5));
  EXPECT_EQ(tarvek::image_header().pedestal, 75);
  // An operand below 0.001 is refused with one alert, and the pixel stays at 1000.
  make(1, 1);
  EXPECT_FALSE(tarvek::pixel_math(tarvek::PixelMathOp::Divide, 0.0005));
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0], "Can not multiply or divide the image pixels by an operand less than 0.001.");
  EXPECT_EQ(image_pixels(), Px{1000});
}

// Enlarging gives 2 * (n - 1) along each side, so 241 x 375 becomes 480 x 748, the pixel sizes
// halve and the gain is divided by 4. Reducing halves each side to 240 x 374 and multiplies the
// gain by 4 again. Each step appends its own history code.
TEST_F(ImageOps, EnlargeAndReduceScaleThePixelSizes) {
  make(241, 375);
  ASSERT_TRUE(tarvek::enlarge_2x());
  EXPECT_EQ(tarvek::image_header().width, 748);
  EXPECT_EQ(tarvek::image_header().height, 480);
  // The block that holds the pixels must agree with the header width.
  EXPECT_EQ(tarvek::current_image_block().width, 748);
  EXPECT_DOUBLE_EQ(tarvek::image_header().x_pixel_size, 0.01);
  EXPECT_DOUBLE_EQ(tarvek::image_header().e_gain, 0.5);
  EXPECT_STREQ(tarvek::image_header().history, "a");
  ASSERT_TRUE(tarvek::reduce_2x());
  EXPECT_EQ(tarvek::image_header().width, 374);
  EXPECT_EQ(tarvek::image_header().height, 240);
  EXPECT_DOUBLE_EQ(tarvek::image_header().e_gain, 2.0);
  EXPECT_STREQ(tarvek::image_header().history, "ab");
  EXPECT_TRUE(logged("Image reduction complete."));
}

// Each refusal adds one alert, in order, and leaves the image, the header and the history "0" as
// they were. A single row cannot be enlarged and a single column cannot be reduced.
TEST_F(ImageOps, EnlargeRefusals) {
  make(10, 1094);
  EXPECT_FALSE(tarvek::enlarge_2x());
  make(1, 5);
  EXPECT_FALSE(tarvek::enlarge_2x());
  make(5, 1);
  EXPECT_FALSE(tarvek::reduce_2x());
  ASSERT_EQ(alerts_.size(), 3u);
  EXPECT_EQ(alerts_[0], "Enlarged image would exceed maximum image size.  Try cropping it first.");
  EXPECT_EQ(alerts_[1], "The image is too small to be enlarged.");
  EXPECT_EQ(alerts_[2], "The image is too small to be reduced.");
  EXPECT_EQ(tarvek::image_header().width, 1);
  EXPECT_STREQ(tarvek::image_header().history, "0");
}

// 375 * 0.023 / 0.027 = 319.4 gives 319 columns, and both the x pixel size and the gain scale by
// 375 / 319.
TEST_F(ImageOps, ResampleToSquarePixels) {
  make(2, 375);
  tarvek::image_header().x_pixel_size = 0.023;
  tarvek::image_header().y_pixel_size = 0.027;
  ASSERT_TRUE(tarvek::resample_pixels());
  EXPECT_EQ(tarvek::image_header().width, 319);
  EXPECT_NEAR(tarvek::image_header().x_pixel_size, 0.023 * 375 / 319, 1e-12);
  EXPECT_NEAR(tarvek::image_header().e_gain, 2.0 * 375 / 319, 1e-12);
  EXPECT_EQ(image_pixels(), Px(2 * 319, 1000));
  EXPECT_TRUE(logged("Resampling complete from 375 to 319 pixels wide."));
  // make resets the pixels to 0.02 square, which is refused; 0.05 by 0.02 is refused as well, for
  // its aspect ratio.
  make(2, 10);
  EXPECT_FALSE(tarvek::resample_pixels());
  tarvek::image_header().x_pixel_size = 0.05;
  EXPECT_FALSE(tarvek::resample_pixels());
  ASSERT_EQ(alerts_.size(), 2u);
  EXPECT_EQ(alerts_[0], "The pixels are square and do not need to be resampled.");
  EXPECT_EQ(alerts_[1], "Pixel aspect ratio is too large to resample pixels.");
}

// Columns and rows are counted from 1, so in an image 3 high and 4 wide, column 5 and row 4 do not
// exist but row 3 does.
TEST_F(ImageOps, RepairRefusesAColumnOrRowThatDoesNotExist) {
  make(3, 4);
  EXPECT_FALSE(tarvek::repair_column_row(false, 5));
  EXPECT_FALSE(tarvek::repair_column_row(true, 4));
  ASSERT_EQ(alerts_.size(), 2u);
  EXPECT_EQ(alerts_[0], "The image isn't that wide and the specified column does not exist");
  EXPECT_EQ(alerts_[1], "The image isn't that high and the specified row does not exist");
  EXPECT_TRUE(tarvek::repair_column_row(true, 3));
  EXPECT_STREQ(tarvek::image_header().history, "c");
}

// Linear scaling maps (v - 100) * 65536 / 1000, so 600 becomes 32768 and the gain grows by the
// same 65536 / 1000.
TEST_F(ImageOps, ScaleInvertAndPseudo3D) {
  make(1, 3, 600);
  tarvek::scale_image(tarvek::ScaleType::Linear, 100, 1000);
  EXPECT_EQ(image_pixels(), Px(3, 32768));
  EXPECT_DOUBLE_EQ(tarvek::image_header().e_gain, 2.0 * 65536 / 1000);
  EXPECT_STREQ(tarvek::image_header().history, "B");
  // Inverting sets the display background to 65535 minus the window's top, 1000 + 3000. When that
  // top passes 65535, as 64000 + 3000 does, the background is 0.
  tarvek::set_display_window(1000, 3000);
  tarvek::invert_image();
  EXPECT_EQ(image_pixels(), Px(3, 32767));
  EXPECT_EQ(tarvek::display_background(), 65535 - 4000);
  tarvek::set_display_window(64000, 3000);
  tarvek::invert_image();
  EXPECT_EQ(tarvek::display_background(), 0);
  // On a flat image pseudo-3D leaves only its 32768 offset, and it raises the saturation level to
  // full scale. Each invert adds its own code, which gives "BYYe".
  tarvek::pseudo_3d(3);
  EXPECT_EQ(image_pixels(), Px(3, 32768));
  EXPECT_EQ(tarvek::image_header().sat_level, 65535);
  EXPECT_STREQ(tarvek::image_header().history, "BYYe");
  make(2, 2, 60000);
  tarvek::scale_image(tarvek::ScaleType::AutoLog, 0, 100);
  // The 1% level is 16 * 3750 = 60000: B = 57000, d = 3000, L[188] = ln(752) * 65535 / ln(65504).
  EXPECT_EQ(image_pixels(), Px(4, 39136));
  EXPECT_STREQ(tarvek::image_header().history, "P");
}

// Cool-pixel removal reports the share replaced to one decimal, and warm-pixel removal reports the
// count. Smoothing and the two sharpen modes each add their own code, and the first sharpen
// argument chooses between Z and H.
TEST_F(ImageOps, FiltersReportWhatTheyReplaced) {
  make(3, 3, 1000);
  std::vector<uint16_t> row = {1000, 10, 1000};
  tarvek::write_image_row(1, row.data());
  tarvek::remove_cool_pixels(1);
  EXPECT_TRUE(logged("Removal complete."));
  EXPECT_TRUE(logged("11.1% Pixels Replaced")) << "1 of 9 pixels";
  EXPECT_STREQ(tarvek::image_header().history, "E");
  make(40, 40, 1000);
  row.assign(40, 1000);
  row[7] = 5000;
  tarvek::write_image_row(9, row.data());
  tarvek::remove_warm_pixels(0);
  EXPECT_TRUE(logged("1 Pixels Replaced."));
  EXPECT_STREQ(tarvek::image_header().history, "K");
  tarvek::smooth_image(1);
  tarvek::sharpen_image(0, 1);
  tarvek::sharpen_image(1, 1);
  EXPECT_STREQ(tarvek::image_header().history, "KGZH");
}

}  // namespace
