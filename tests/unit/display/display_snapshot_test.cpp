// Renders the image screen of a synthetic star field on each adapter and checks
// the picture; with TARVEK_DISPLAY_PNG_DIR set it also writes each one as PNG
// for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/program.h"
#include "display_fixture.h"
#include "frontend/screen_image.h"

namespace {

using display_testing::DisplayTest;
using namespace tarvek;

// x and y are fractions of the image width and height; peak is the count added at the centre;
// sigma is scaled by the width in star_field.
struct Star {
  double x, y, peak, sigma;
};

// Value = 900, plus a slope of 0.2 per column and 0.1 per row, plus a term from -30 to +30 (the %
// 61 result minus 30, for non-negative x and y). Each star adds peak x exp(-r² / 2s²), with s =
// sigma x w / 200; at w = 400 a sigma of 1.6 becomes 3.2 pixels. The sum is capped at 65535 before
// the cast. The 60000 star at (0.55, 0.70) therefore peaks near 61000, above every other star.
uint16_t star_field(int x, int y, int w, int h) {
  static const Star stars[] = {{0.30, 0.40, 30000, 1.6}, {0.70, 0.25, 12000, 1.3}, {0.55, 0.70, 60000, 2.2},
                               {0.15, 0.85, 5000, 1.2},  {0.85, 0.80, 20000, 1.5}, {0.50, 0.50, 3000, 12.0}};
  double v = 900 + 0.2 * x + 0.1 * y + ((x * 7919 + y * 104729) % 61) - 30;
  for (const auto& s : stars) {
    double dx = x - s.x * w, dy = y - s.y * h;
    double scale = s.sigma * w / 200.0;
    v += s.peak * std::exp(-(dx * dx + dy * dy) / (2 * scale * scale));
  }
  return static_cast<uint16_t>(std::min(v, 65535.0));
}

// name serves both as the test name suffix and as the PNG file name. video_color stays 0 except in
// the two cases that pass 1.
struct SnapshotCase {
  const char* name;
  int card;
  bool photo;
  int width, height;
  int video_color = 0;
};

class DisplaySnapshotTest : public DisplayTest, public testing::WithParamInterface<SnapshotCase> {};

TEST_P(DisplaySnapshotTest, BrightestStarIsTheBrightestPixel) {
  const SnapshotCase& c = GetParam();
  // The lambda captures the case so star positions and widths scale with each image size.
  make_image(c.width, c.height, [&](int x, int y) { return star_field(x, y, c.width, c.height); });
  image_state().image_name = "M42.QM4";
  settings().Video_card = static_cast<int16_t>(c.card);
  settings().Video_color = static_cast<int16_t>(c.video_color);
  settings().Photo_mode = c.photo ? 1 : 0;
  ASSERT_TRUE(detect_adapter());
  ASSERT_TRUE(display_current_image());
  std::vector<uint32_t> px;
  // The whole screen is rendered, one 32-bit word per pixel in row-major order, which is what the
  // size check and the px[y x sw + x] indexing rely on.
  pc::video_output().render_rgba(px);
  const int sw = pc::video_output().width(), sh = pc::video_output().height();
  ASSERT_EQ(px.size(), static_cast<size_t>(sw) * sh);
  // The centre of the brightest star (at 55 %, 70 % of the window shown) has the
  // brightest colour of the screen.
  uint32_t brightest = 0;
  // Only the low 8 bits of each word are compared, here and below.
  for (uint32_t p : px) brightest = std::max(brightest, p & 0xFF);
  const DisplayView& v = current_view();
  const SourceWindow& w = current_window();
  // The star is mapped through the source window, then onto the view. Example: for a 400-wide
  // image shown whole (col0 0, width 400), fx = 220 / 400 = 0.55, so x = left + 0.55 x view width.
  // A star outside the window gives fx or fy outside (0, 1), and the check is skipped.
  const double fx = (0.55 * c.width - w.col0) / w.width, fy = (0.70 * c.height - w.row0) / w.height;
  if (fx > 0 && fx < 1 && fy > 0 && fy < 1) {
    int x = v.left + static_cast<int>(fx * v.width), y = v.top + static_cast<int>(fy * v.height);
    EXPECT_EQ(px[static_cast<size_t>(y) * sw + x] & 0xFF, brightest) << x << "," << y;
  }
  // The sky background is dark but the view is not empty.
  uint32_t corner = px[static_cast<size_t>(v.top + 2) * sw + v.left + 2] & 0xFF;
  EXPECT_LT(corner, 0x80u);
  // A PNG is written only when the variable is set. A failure fails the test and prints the
  // message left in error.
  if (const char* dir = std::getenv("TARVEK_DISPLAY_PNG_DIR")) {
    std::string error;
    EXPECT_TRUE(frontend::write_png(std::string(dir) + "/" + c.name + ".png", sw, sh, px, error)) << error;
  }
  close_graphics();
}

// Ten cases covering cards 1 to 5, framed and photo, and both Video_color values. The name
// generator turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Adapters, DisplaySnapshotTest,
    testing::Values(SnapshotCase{"vga16_framed", 4, false, 400, 300}, SnapshotCase{"vga16_photo", 4, true, 320, 240},
                    SnapshotCase{"mcga_framed", 3, false, 192, 165}, SnapshotCase{"mcga_photo", 3, true, 320, 200},
                    SnapshotCase{"vesa_framed", 5, false, 765, 510}, SnapshotCase{"vesa_photo", 5, true, 900, 700},
                    SnapshotCase{"ega_framed", 2, false, 192, 165}, SnapshotCase{"cga_framed", 1, false, 192, 165},
                    SnapshotCase{"cga2_framed", 1, false, 150, 120, 1}, SnapshotCase{"ega_mono_photo", 2, true, 300, 300, 1}),
    [](const testing::TestParamInfo<SnapshotCase>& i) { return std::string(i.param.name); });

}  // namespace
