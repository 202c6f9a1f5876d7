// HP-PCL jobs read back by a reader of their own: the reset and resolution,
// the raster's start and size, every raster row, and the text after it.
// The expected dither is worked out here from the rules of the error
// diffusion (7/16 right, 5/16 below, 3/16 below-left, the rest below-right).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "unit/output/print_fixture.h"

namespace {

using tarvek::PrinterType;
using testing_support::PrintTest;

struct PclPage {
  bool reset = false;
  int resolution = 0;
  int x_start = -1;
  bool raster_started = false, raster_ended = false;
  std::vector<std::vector<uint8_t>> rows;
  std::string text;  // everything after the raster
};

// Reads "ESC <chars> <number> <terminator>" at i; false when the bytes differ.
bool read_command(const std::string& s, size_t& i, const std::string& head, char end, int& number) {
  if (s.compare(i, head.size(), head) != 0) return false;
  size_t j = i + head.size();
  size_t k = j;
  while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
  if (k == j || k >= s.size() || s[k] != end) return false;
  number = std::stoi(s.substr(j, k - j));
  i = k + 1;
  return true;
}

PclPage read_pcl(const std::string& s) {
  PclPage p;
  size_t i = 0;
  int n = 0;
  if (s.compare(0, 2, "\033E") == 0) {
    p.reset = true;
    i = 2;
  }
  if (read_command(s, i, "\033*t", 'R', n)) p.resolution = n;
  if (read_command(s, i, "\033*p", 'X', n)) p.x_start = n;
  if (read_command(s, i, "\033*r", 'A', n)) p.raster_started = n == 1;
  while (read_command(s, i, "\033*b", 'W', n)) {
    p.rows.emplace_back(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(i + n));
    i += static_cast<size_t>(n);
  }
  if (s.compare(i, 9, "\033*rB\033*p0X") == 0) {
    p.raster_ended = true;
    i += 9;
  }
  p.text = s.substr(std::min(i, s.size()));
  return p;
}

// The dither of a page of lines of ink values, line after line.
std::vector<std::vector<uint8_t>> reference_dither(const std::vector<std::vector<int>>& lines) {
  std::vector<std::vector<uint8_t>> out;
  if (lines.empty()) return out;
  const int w = static_cast<int>(lines[0].size());
  std::vector<int> below(w + 1, 0);
  for (const auto& line : lines) {
    std::vector<int> v(w + 1, 0), next(w + 1, 0);
    for (int i = 0; i < w; ++i) v[i] = std::clamp(line[i] + below[i], -128, 384);
    std::vector<uint8_t> bits((w + 7) / 8, 0);
    for (int i = 0; i < w; ++i) {
      int e = v[i];
      if (e >= 128) {
        bits[i / 8] |= static_cast<uint8_t>(1 << (7 - i % 8));
        e -= 255;
      }
      int seven = e * 7 / 16, five = e * 5 / 16, three = e * 3 / 16;
      if (i + 1 < w) v[i + 1] = std::clamp(v[i + 1] + seven, -128, 384);
      next[i] += five;
      if (i > 0) next[i - 1] += three;
      next[i + 1] += e - seven - five - three;
    }
    below = next;
    out.push_back(bits);
  }
  return out;
}

class PrintPcl : public PrintTest {
 protected:
  PclPage print() {
    tarvek::PrintJob job;
    job.type = PrinterType::Pcl;
    return read_pcl(text_of(print_to_file(job)));
  }
};

TEST_F(PrintPcl, SmallImageIsMagnifiedThreeTimesAndCentred) {
  make_image(241, 375, [](int r, int c) { return (r * 7 + c * 3) % 4096; });
  PclPage p = print();
  EXPECT_EQ(last_code_, tarvek::kPrintOk);
  EXPECT_TRUE(p.reset);
  EXPECT_EQ(p.resolution, 300);
  EXPECT_EQ(p.x_start, 637);  // (2400 - 1125) / 2
  EXPECT_TRUE(p.raster_started);
  EXPECT_TRUE(p.raster_ended);
  ASSERT_EQ(p.rows.size(), 723u);  // 241 x 3
  for (const auto& row : p.rows) ASSERT_EQ(row.size(), 141u);  // (1125 + 7) / 8
}

TEST_F(PrintPcl, LargeImageStaysAtOneDotAPixel) {
  // 2400 / 1024 = 2, but 1024 x 2 lines exceed 1800.
  make_image(1024, 1024, [](int r, int c) { return (r + c) % 4096; });
  PclPage p = print();
  EXPECT_EQ(p.x_start, 688);
  ASSERT_EQ(p.rows.size(), 1024u);
  EXPECT_EQ(p.rows[0].size(), 128u);
}

TEST_F(PrintPcl, FlatGreyIsDiffusedAsTheRulesSay) {
  struct Case {
    int pixel;
    bool negative;
  };
  for (Case c : {Case{2048, false}, Case{1024, false}, Case{3000, true}, Case{0, false}, Case{4095, false}}) {
    SCOPED_TRACE("pixel " + std::to_string(c.pixel) + (c.negative ? " negative" : ""));
    make_image(50, 100, [&](int, int) { return c.pixel; });
    tarvek::PrintJob job;
    job.type = PrinterType::Pcl;
    job.negative = c.negative;
    PclPage p = read_pcl(text_of(print_to_file(job)));
    // 100 columns: three dots a pixel, 300 dots and 150 lines, all of one ink.
    const int ink = tone(grey(c.pixel, 0, 4096) ^ (c.negative ? 0 : 255), 2.0);
    std::vector<std::vector<int>> lines(150, std::vector<int>(300, ink));
    auto expect = reference_dither(lines);
    ASSERT_EQ(p.rows.size(), expect.size());
    EXPECT_EQ(p.rows, expect);
    long black = 0;
    for (const auto& row : p.rows)
      for (uint8_t b : row) black += __builtin_popcount(b);
    // The share of black dots is the ink share.
    EXPECT_NEAR(black / (150.0 * 300.0), ink / 255.0, 0.02);
  }
}

TEST_F(PrintPcl, NeighboursAreInterpolated) {
  // Two pixels, black ink then white paper, magnified three times: the dots
  // between step 255, 170, 85 then 0; the next rows blend the same way.
  make_image(2, 2, [](int r, int c) { return c == 0 ? 0 : 4095; });
  tarvek::PrintJob job;
  job.type = PrinterType::Pcl;
  PclPage p = read_pcl(text_of(print_to_file(job)));
  std::vector<int> line = {255, 170, 85, 0, 0, 0};
  auto expect = reference_dither(std::vector<std::vector<int>>(6, line));
  EXPECT_EQ(p.rows, expect);
}

TEST_F(PrintPcl, TextBlockAndFooterFollowTheRaster) {
  make_image(4, 4, [](int, int) { return 100; });
  tarvek::set_text(tarvek::image_header().note, "Jupiter");
  PclPage p = print();
  ASSERT_TRUE(p.raster_ended);
  EXPECT_EQ(p.text.rfind("\033(10U\033&a12L\n\n        File name: * New Data *\n\r", 0), 0u) << p.text;
  EXPECT_NE(p.text.find("             Note: Jupiter\n\r"), std::string::npos);
  EXPECT_NE(p.text.find("\xC4\xC4\xC4 CCD Parameters \xC4"), std::string::npos) << "PC-8 rule characters";
  const std::string footer = "\033&a0L\033&a0C\033&a59RTARVEK Ver. 3.97\033&a36C\033&a59R03/09/24\x0C";
  ASSERT_GE(p.text.size(), footer.size());
  EXPECT_EQ(p.text.substr(p.text.size() - footer.size()), footer);
}

TEST_F(PrintPcl, EscAbortsBeforeTheNextRow) {
  make_image(20, 20, [](int, int) { return 100; });
  pc::keyboard().push(pc::key::from_char('a'));
  pc::keyboard().push(pc::key::kEsc);
  tarvek::PrintJob job;
  job.type = PrinterType::Pcl;
  PclPage p = read_pcl(text_of(print_to_file(job)));
  EXPECT_EQ(last_code_, tarvek::kPrintAborted);
  EXPECT_TRUE(p.rows.empty());
  EXPECT_EQ(pc::keyboard().pending(), 0) << "the waiting keys are discarded";
  EXPECT_TRUE(logged("Printing aborted."));
  EXPECT_FALSE(logged("Printing complete."));
  EXPECT_TRUE(alerts_.empty());
}

}  // namespace
