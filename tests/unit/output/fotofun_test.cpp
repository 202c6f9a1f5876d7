// FotoFun jobs byte for byte against a model of the printer's stream worked
// out here: the set-up file sent unchanged (a made-up one stands in for the
// printer's own), the darkness, three colour passes of 912-byte lines shaped
// by the head's heat, the overlay, and the end of the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "display/display.h"
#include "unit/output/print_fixture.h"

namespace {

using tarvek::PrinterType;
using testing_support::PrintTest;

using Bytes = std::vector<uint8_t>;
using Rows = std::vector<std::vector<int>>;  // grey values 0..255 of the image rows, one table per pass

// A made-up printer set-up file: 1000 bytes, so that it spans two blocks.
Bytes driver_file() {
  Bytes b(1000);
  // Each byte is i * 7 + 3, kept to its low eight bits.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

// Builds the expected FotoFun byte stream on its own from the grey tables, so the printer code is
// checked against arithmetic written independently here.
class FotoFunModel {
 public:
  // greys[p] holds the grey values of pass p (1..3).
  FotoFunModel(const std::array<Rows, 4>& greys, int width, int height) : greys_(greys), width_(width), height_(height) {}

  Bytes stream(const Bytes& driver, int darkness, bool overlay) {
    Bytes out = driver;
    // The darkness command ends with darkness * 80 / 100: 100 gives 80, 150 gives 120 and 50 gives
    // 40.
    for (int b : {0x1B, 0x00, 0xFF, 0x34, darkness * 80 / 100}) out.push_back(static_cast<uint8_t>(b));
    // Images up to 382 wide are doubled (n = 2) and up to 765 columns print; if a page holds two
    // copies (k = 2), m blank lines above and below each copy centre them in 1218 lines: 300 by
    // 200 gives n 2, r 200, k 2, m (1218 - 800) / 4 = 104.
    const int c = std::min(width_, 765), n = width_ <= 382 ? 2 : 1;
    const int r = std::min(height_, 1170 / n), k = n * r <= 585 ? 2 : 1, m = (1218 - n * r * k) / (2 * k);
    std::array<uint8_t, 912> last{};
    for (int pass : {3, 2, 1}) {
      int table[256];
      // Pass 1 uses s = 96 and the other passes 120; the table's ends are fixed at 0 and 255
      // whatever the formula gives.
      const double s = pass == 1 ? 96 : 120;
      for (int i = 0; i < 256; ++i) {
        double v = (std::pow(i / 255.0, 3) * (128 - s) * 255 + i * s) / 128 + 0.5;
        table[i] = i == 0 ? 0 : i == 255 ? 255 : std::clamp(static_cast<int>(v), 0, 255);
      }
      out.push_back(0x86);
      // Passes are sent as 3, 2, 1 and are marked '0', '1' and '2'.
      out.push_back(static_cast<uint8_t>(pass == 3 ? '0' : pass == 2 ? '1' : '2'));
      for (int copy = 0; copy < k; ++copy) {
        // Every copy starts with a cool head: all 832 dot heats at 88.
        std::vector<int> heat(832, 88);
        blanks(out, m);
        std::vector<int> previous;
        for (int row = 0; row < r; ++row) {
          std::vector<int> current;
          for (int x = 0; x < c; ++x) {
            int e = greys_[pass][row][x], f = x + 1 < c ? greys_[pass][row][x + 1] : e;
            // Each pixel gives n dots, stepping toward its right neighbour, and the last pixel
            // uses itself: e 0, f 100 and n 2 give 0 and 50.
            for (int j = 0; j < n; ++j) current.push_back(e + j * (f - e) / n);
          }
          // The first row blends with itself, since no row comes before it.
          if (row == 0) previous = current;
          for (int j = 0; j < n; ++j) {
            std::vector<int> dots;
            // Line j of a row blends from the previous row toward this one, so with n = 2 the
            // first line repeats the previous row and the second lies halfway.
            for (size_t x = 0; x < current.size(); ++x) dots.push_back(previous[x] + j * (current[x] - previous[x]) / n);
            auto line = head_line(dots, table, heat);
            out.push_back(0xA1);
            out.push_back(0x00);
            out.insert(out.end(), line.begin(), line.end());
            // The last line sent is kept, because the overlay repeats it to fill the page.
            last = line;
          }
          previous = current;
        }
        blanks(out, m);
      }
      // Blank lines make up whatever of the 1218 the copies and their margins leave, 2 for both
      // images in these tests.
      blanks(out, 1218 - k * (n * r + 2 * m));
    }
    if (overlay) {
      out.push_back(0x86);
      out.push_back(0x34);
      // The overlay is 20 lines whose dots fall from 60 to 41, after which the last line is
      // repeated in groups of up to 256 whose second byte is the count minus one: 1198 lines give
      // four groups of 256 and one of 174.
      for (int line = 0; line < 20; ++line) {
        std::array<uint8_t, 912> l{};
        std::fill(l.begin(), l.begin() + 832, static_cast<uint8_t>(60 - line));
        summary(l);
        out.push_back(0xA1);
        out.push_back(0x00);
        out.insert(out.end(), l.begin(), l.end());
        last = l;
      }
      for (int left = 1218 - 20; left > 0; left -= 256) {
        int group = std::min(left, 256);
        out.push_back(0xA1);
        out.push_back(static_cast<uint8_t>(group - 1));
        out.insert(out.end(), last.begin(), last.end());
      }
    }
    // 0x87 ends the page.
    out.push_back(0x87);
    return out;
  }

 private:
  static void blanks(Bytes& out, int q) {
    // Every full 256 lines is sent as 0xFF and the rest as its own count: 302 gives A0 FF 00 and
    // then A0 46 00 with 46 in decimal.
    for (; q >= 256; q -= 256) out.insert(out.end(), {0xA0, 0xFF, 0x00});
    if (q > 0) out.insert(out.end(), {0xA0, static_cast<uint8_t>(q), 0x00});
  }
  static void summary(std::array<uint8_t, 912>& l) {
    // Byte 832 + i counts the head dots above i and divides by 4: 832 dots of 60 give 208 for i
    // below 60 and 0 from there on.
    for (int i = 0; i < 80; ++i) l[832 + i] = static_cast<uint8_t>(std::count_if(l.begin(), l.begin() + 832, [i](uint8_t b) { return b > i; }) / 4);
  }
  static std::array<uint8_t, 912> head_line(const std::vector<int>& dots, const int* table, std::vector<int>& heat) {
    std::array<uint8_t, 912> l{};
    // The dots are centred in the head's 832: six dots start at column 413.
    const int first = (832 - static_cast<int>(dots.size())) / 2;
    for (size_t i = 0; i < dots.size(); ++i) {
      int col = first + static_cast<int>(i);
      // The table is read at 255 minus the grey, so darker dots get the stronger drive.
      int d = table[255 - dots[i]];
      int& q = heat[col];
      if (d > 0) {
        q = std::max(q - 1, 0);
        // A driven dot cools its column by one and is boosted by the heat; d 100 at q 87 gives 87
        // * 87 / 88 = 86, 100 * 86 >> 8 = 33, and (133 & 255) >> 2 = 33, never above 80.
        l[col] = static_cast<uint8_t>(std::min(80, (((d + ((d * (q * q / 88)) >> 8)) & 255) >> 2) & 127));
      } else if (q < 88) {
        // An undriven dot warms its column by 2 while it is below 88.
        q += 2;
      }
    }
    summary(l);
    static const int w[15] = {8, 9, 10, 11, 11, 12, 12, 12, 12, 12, 11, 11, 10, 9, 8};
    std::vector<int> smoothed(832);
    for (int x = 0; x < 832; ++x) {
      int sum = 0;
      // The heat is smoothed over 15 columns whose weights sum to 158, and columns beyond either
      // edge count as 88.
      for (int j = -7; j <= 7; ++j) sum += w[j + 7] * (x + j < 0 || x + j >= 832 ? 88 : heat[x + j]);
      smoothed[x] = sum / 158;
    }
    heat = smoothed;
    return l;
  }
  std::array<Rows, 4> greys_;
  int width_, height_;
};

class PrintFotoFun : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    // Print files are written from the root of drive D:.
    ASSERT_TRUE(pc::set_current_drive(3));
    ASSERT_TRUE(pc::change_directory("D:\\"));
  }
  Bytes print(bool overlay, int darkness, bool negative = false) {
    tarvek::PrintJob job;
    job.type = PrinterType::FotoFun;
    job.overlay = overlay;
    job.darkness = darkness;
    job.negative = negative;
    return print_to_file(job);
  }
  // Grey values of a monochrome image for every pass.
  std::array<Rows, 4> monochrome_greys(const std::vector<std::vector<int>>& pixels, bool negative) {
    Rows g;
    for (const auto& row : pixels) {
      std::vector<int> out;
      // Each pixel maps to a grey of 0 to 255 over a range of 4096, and XOR with 255 inverts it
      // for a negative.
      for (int p : row) out.push_back(grey(p, 0, 4096) ^ (negative ? 255 : 0));
      g.push_back(out);
    }
    // All three passes use the same greys, and index 0 is left empty since passes run from 1 to 3.
    return {Rows{}, g, g, g};
  }
  void make(const std::vector<std::vector<int>>& pixels) {
    make_image(static_cast<int>(pixels.size()), static_cast<int>(pixels[0].size()),
               [&](int r, int c) { return pixels[r][c]; });
  }
};

TEST_F(PrintFotoFun, SmallImageGivesTheExactStream) {
  write_host("FFOTO.FZP", driver_file());
  struct Case {
    bool overlay;
    int darkness;
    bool negative;
  };
  const std::vector<std::vector<int>> pixels = {{0, 1000, 2048}, {4095, 300, 3500}};
  make(pixels);
  // Overlay, darkness and negative are each changed at least once, and each case must match the
  // model over the whole stream.
  for (Case c : {Case{true, 100, false}, Case{false, 150, false}, Case{true, 50, true}}) {
    SCOPED_TRACE(std::string("overlay ") + (c.overlay ? "on" : "off") + ", darkness " + std::to_string(c.darkness) +
                 (c.negative ? ", negative" : ""));
    Bytes got = print(c.overlay, c.darkness, c.negative);
    EXPECT_EQ(last_code_, tarvek::kPrintOk);
    // The image is 3 wide and 2 high, so the model doubles it, prints two copies and uses 302-line
    // margins.
    Bytes want = FotoFunModel(monochrome_greys(pixels, c.negative), 3, 2).stream(driver_file(), c.darkness, c.overlay);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "first difference at byte "
                             << (std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin());
  }
}

TEST_F(PrintFotoFun, RgbImagePrintsOnePaletteComponentAPass) {
  write_host("FFOTO.FZP", driver_file());
  make({{0, 1, 2}, {2, 1, 0}});
  // colour_kind 2 makes each pass print one palette component, scaled from 0 to 63; pass p reads
  // component p - 1.
  tarvek::image_header().colour_kind = 2;
  auto& pal = tarvek::image_rgb_palette();
  const int rgb[3][3] = {{63, 0, 10}, {32, 63, 0}, {5, 20, 40}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) pal.rgb[i][k] = static_cast<uint8_t>(rgb[i][k]);
  std::array<Rows, 4> greys;
  for (int pass = 1; pass <= 3; ++pass)
    for (const auto& row : std::vector<std::vector<int>>{{0, 1, 2}, {2, 1, 0}}) {
      std::vector<int> out;
      for (int p : row) out.push_back(grey(rgb[p][pass - 1], 0, 64));
      greys[pass].push_back(out);
    }
  Bytes got = print(true, 100);
  EXPECT_TRUE(got == FotoFunModel(greys, 3, 2).stream(driver_file(), 100, true));
}

TEST_F(PrintFotoFun, SmallImagePrintsTwoCopiesAtDoubleSize) {
  write_host("FFOTO.FZP", {'D', 'R', 'V'});
  // 200 rows of 300 columns: 300 is under 382, so it doubles to 400 lines and two copies fit, with
  // 104-line margins.
  make_image(200, 300, [](int r, int c) { return (r * 5 + c) % 4096; });
  Bytes got = print(false, 100);
  // After the set-up and the darkness, pass 3 begins.
  size_t i = 3 + 5;
  ASSERT_EQ(got[i], 0x86);
  ASSERT_EQ(got[i + 1], '0');
  i += 2;
  auto expect_blank = [&](int lines) {
    ASSERT_EQ(got[i], 0xA0);
    EXPECT_EQ(got[i + 1], lines);
    EXPECT_EQ(got[i + 2], 0);
    i += 3;
  };
  for (int copy = 0; copy < 2; ++copy) {
    SCOPED_TRACE("copy " + std::to_string(copy + 1));
    expect_blank(104);
    for (int line = 0; line < 400; ++line) {
      ASSERT_EQ(got[i], 0xA1) << "line " << line;
      ASSERT_EQ(got[i + 1], 0x00);
      i += 2 + 912;
    }
    expect_blank(104);
  }
  expect_blank(2);  // 1218 - 2 x (400 + 208)
  EXPECT_EQ(got[i], 0x86);
  EXPECT_EQ(got[i + 1], '1');
}

TEST_F(PrintFotoFun, MissingDriverFileIsReported) {
  make_image(4, 4, [](int, int) { return 100; });
  print(true, 100);
  EXPECT_EQ(last_code_, tarvek::kPrintMissingDriverFile);
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0],
            "The following error occurred while printing the image: Missing FFOTO.FZP file.  Please make sure the "
            "printer is on and plugged in.");
  EXPECT_FALSE(logged("Printing complete."));
}

TEST_F(PrintFotoFun, AbortEndsThePageWithZeros) {
  write_host("FFOTO.FZP", {'D'});
  make_image(4, 4, [](int, int) { return 100; });
  // The Esc is queued before printing starts, so the printer reads it at its first check.
  pc::keyboard().push(pc::key::kEsc);
  Bytes got = print(true, 100);
  EXPECT_EQ(last_code_, tarvek::kPrintAborted);
  // The set-up file, the darkness and the start of pass 3; the Esc is seen
  // before the first blank lines, then 1000 zero bytes end the page.
  Bytes want = {'D', 0x1B, 0x00, 0xFF, 0x34, 80, 0x86, '0'};
  want.insert(want.end(), 1000, 0);
  want.push_back(0x87);
  EXPECT_EQ(got, want);
  EXPECT_TRUE(logged("Printing aborted."));
}

TEST(FotoFunPassTable, EndsAndMiddle) {
  // Each table is checked at both ends and at 128 against the model's formula.
  auto p1 = tarvek::fotofun_pass_table(1), p3 = tarvek::fotofun_pass_table(3);
  EXPECT_EQ(p1[0], 0);
  EXPECT_EQ(p1[255], 255);
  // i = 128, s = 96: ((128/255)^3 x 32 x 255 + 128 x 96) / 128 + 0.5 = 104.3 -> 104.
  EXPECT_EQ(p1[128], 104);
  // s = 120: ((128/255)^3 x 8 x 255 + 128 x 120) / 128 + 0.5 = 122.5 -> 122.
  EXPECT_EQ(p3[128], 122);
}

}  // namespace
