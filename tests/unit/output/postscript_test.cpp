// PostScript pages: the text block, the footer and the picture's placement
// and grey levels. With TARVEK_PRINT_DIR set, the pages are kept there with
// their expected grey levels (NAME.expect: one byte per pixel, row 0 first)
// for Ghostscript in tests/scripts/output_print.sh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "unit/output/print_fixture.h"

namespace {

using tarvek::PrinterType;
using testing_support::PrintTest;

// Fixture for the PostScript pages. It builds an 8 x 8 test image of grey bands, derives each
// pixel's expected grey level with the fixture's grey and tone helpers, reads the hexadecimal
// picture back out of a page, and keeps a page beside its expected levels when the output folder
// is set.
class PrintPostScript : public PrintTest {
 protected:
  // Raw pixel values spread across the window that the fixture sets (background 0, range 4096).
  // For example, 2048 gives grey 2048 x 256 / 4096 = 128. 4095 stays below the range, so it gives
  // trunc(4095 x 256 / 4096) = 255.
  static constexpr int kBands[8] = {0, 512, 1024, 1536, 2048, 2560, 3072, 4095};
  // Bands of grey across, brightest first in the lower half so that the
  // page shows which way up the picture is.
  void make_bands() {
    // Rows 0 to 3 take kBands[c] and rows 4 to 7 take kBands[7 - c]. So column 0 holds 0 in the
    // upper half and 4095 in the lower half, and a page that is upside down or mirrored no longer
    // matches.
    make_image(8, 8, [](int r, int c) { return kBands[r < 4 ? c : 7 - c]; });
    auto& h = tarvek::image_header();
    // With equal pixel sizes the picture's aspect is 1, which gives the 434 by 434 point square in
    // the first test.
    h.x_pixel_size = 0.009;
    h.y_pixel_size = 0.009;
    // The brackets and the backslash are here for the escaping check in the text block.
    tarvek::set_text(h.note, "M42 (Orion) \\ test");
  }
  // The grey level each pixel must print at (0 black).
  std::vector<uint8_t> expected_levels(bool negative) {
    std::vector<uint8_t> out;
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        // The XOR with 255 turns the grey value into ink for a positive print, and the tone curve
        // at gamma 1.0 follows. Subtracting from 255 gives the PostScript grey. For example, pixel
        // 0 gives grey 0, ink 255 and level 0 (black) in a positive print; in a negative print it
        // gives ink 0 and level 255.
        int v = grey(kBands[r < 4 ? c : 7 - c], 0, 4096) ^ (negative ? 0 : 255);
        out.push_back(static_cast<uint8_t>(255 - tone(v, 1.0)));
      }
    return out;
  }
  void keep(const std::string& name, const std::vector<uint8_t>& page, const std::vector<uint8_t>& expect) {
    const char* dir = std::getenv("TARVEK_PRINT_DIR");
    // Without TARVEK_PRINT_DIR nothing is written, so the test leaves no files behind.
    if (!dir) return;
    std::ofstream(std::filesystem::path(dir) / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
    std::ofstream(std::filesystem::path(dir) / (name + ".expect"), std::ios::binary)
        .write(reinterpret_cast<const char*>(expect.data()), static_cast<std::streamsize>(expect.size()));
  }
  // The hexadecimal rows after the image operator.
  static std::vector<uint8_t> picture(const std::string& page) {
    std::vector<uint8_t> px;
    // Returns an empty vector when the image operator is missing, so the level comparison fails
    // instead of reading stray bytes.
    size_t at = page.find("{currentfile picstr readhexstring pop}\rimage\r");
    if (at == std::string::npos) return px;
    at += std::string("{currentfile picstr readhexstring pop}\rimage\r").size();
    size_t end = page.find("showpage", at);
    // Stops before "showpage". Carriage returns between hex rows are skipped, each pair of digits
    // becomes one byte, and the extra ++i steps over the second digit.
    for (size_t i = at; i + 1 < end; ++i) {
      if (page[i] == '\r') continue;
      px.push_back(static_cast<uint8_t>(std::stoi(page.substr(i, 2), nullptr, 16)));
      ++i;
    }
    return px;
  }
};

TEST_F(PrintPostScript, SquarePixelsGiveA434PointSquareAt89And322) {
  make_bands();
  tarvek::PrintJob job;
  job.type = PrinterType::PostScript;
  auto bytes = print_to_file(job, "BANDS.PS");
  EXPECT_EQ(last_code_, tarvek::kPrintOk);
  EXPECT_TRUE(logged("Printing complete."));
  const std::string page = text_of(bytes);
  // rfind at position 0 checks the prefix. The vpos line starts the text block 434 points below
  // 740, the picture's height.
  EXPECT_EQ(page.rfind("%!PS-Adobe 2.0\r/Courier findfont\r12 scalefont\rsetfont\r0 0 translate\r1 1 scale\r"
                       "/vpos 740 434 sub def\r/hpos 100 def\r/newline {/vpos vpos 12 sub def\r hpos vpos moveto} def\r",
                       0),
            0u);
  EXPECT_NE(page.find("newline\r (        File name: * New Data *) show \r"), std::string::npos);
  EXPECT_NE(page.find("newline\r (--- CCD Parameters ---"), std::string::npos) << "the rule drawn with '-'";
  // In the note, "(" and ")" must appear as "\(" and "\)", and "\" as "\\".
  EXPECT_NE(page.find("(             Note: M42 \\(Orion\\) \\\\ test) show \r"), std::string::npos)
      << "brackets and backslashes escaped";
  // The image matrix [8 0 0 -8 0 8] maps row 0 of the data to the top of the unit square. In all
  // three placement tests the translation fits x = (612 - width) / 2 and y = 740 - height + 16;
  // here that is (612 - 434) / 2 = 89 and 740 - 434 + 16 = 322.
  EXPECT_NE(page.find("/hpos 20 def /vpos 20 def hpos vpos moveto\r(TARVEK Ver. 3.97) show\r"
                      "/hpos 260 def hpos vpos moveto\r(03/09/24) show\r/picstr 8 string def\r89 322 translate\r"
                      "434 434 scale\r8 8 8\r[8 0 0 -8 0 8]\r{currentfile picstr readhexstring pop}\rimage\r"),
            std::string::npos);
  // The last ten bytes are "showpage", a carriage return and the byte 0x04.
  EXPECT_EQ(page.substr(page.size() - 10), "showpage\r\x04");
  EXPECT_EQ(picture(page), expected_levels(false));
  keep("BANDS.PS", bytes, expected_levels(false));
}

TEST_F(PrintPostScript, NegativePrintsTheInverseLevels) {
  make_bands();
  tarvek::PrintJob job;
  job.type = PrinterType::PostScript;
  job.negative = true;
  auto bytes = print_to_file(job, "NEG.PS");
  EXPECT_EQ(picture(text_of(bytes)), expected_levels(true));
  keep("NEG.PS", bytes, expected_levels(true));
}

TEST_F(PrintPostScript, WideImageIs500PointsWide) {
  make_image(241, 375, [](int r, int c) { return (r * 16 + c) % 4096; });
  auto& h = tarvek::image_header();
  h.x_pixel_size = 0.023;
  h.y_pixel_size = 0.027;
  tarvek::PrintJob job;
  job.type = PrinterType::PostScript;
  const std::string page = text_of(print_to_file(job));
  // 375 x 23 / (241 x 27) = 1.3255: 500 points wide, trunc(500 / 1.3255) = 377 high.
  EXPECT_NE(page.find("/vpos 740 377 sub def\r"), std::string::npos);
  // The operands are 375 columns, 241 rows and 8 bits a sample, then the flipping matrix. The
  // translation is 56 = (612 - 500) / 2 and 379 = 740 - 377 + 16.
  EXPECT_NE(page.find("56 379 translate\r500 377 scale\r375 241 8\r[375 0 0 -241 0 241]\r"), std::string::npos);
  // The picture holds one byte per pixel, 375 x 241 in all.
  EXPECT_EQ(picture(page).size(), 375u * 241u);
}

// 300 rows by 100 columns of square pixels: height is the limiting side. 234 = (612 - 144) / 2
// centres the 144-point width.
TEST_F(PrintPostScript, TallImageIs434PointsHigh) {
  make_image(300, 100, [](int, int) { return 0; });
  auto& h = tarvek::image_header();
  h.x_pixel_size = 0.01;
  h.y_pixel_size = 0.01;
  tarvek::PrintJob job;
  job.type = PrinterType::PostScript;
  const std::string page = text_of(print_to_file(job));
  // a = 1/3: 434 high and trunc(434 / 3) = 144 wide.
  EXPECT_NE(page.find("234 322 translate\r144 434 scale\r"), std::string::npos) << page.substr(0, 2000);
}

}  // namespace
