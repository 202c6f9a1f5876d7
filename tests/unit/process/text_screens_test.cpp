// The statistics commands' text screens as the user sees them: the text
// histogram's pages, the image information window and the modifications
// window, read back from the emulated text screen while each waits for a key.
#include <gtest/gtest.h>

#include <cstring>

#include "core/history.h"
#include "process/modifications.h"
#include "process/statistics.h"
#include "ui/menu.h"
#include "unit/files/files_fixture.h"
#include "unit/ui/ui_fixture.h"

namespace {

using ui_test::columns_of;

// type() queues the keys that the waits will use, and typing_.screens gets one copy of the screen
// per wait, so its size counts the pages shown.
class TextScreens : public testing_support::TypingFilesTest {
 protected:
  // Rows here count from 1, while pc::text_screen().row_text counts from 0.
  static std::string row_of(const std::string& screen, int row) { return ui_test::screen_row(screen, row); }
  // The first row (1-based) of a kept screen holding text, or 0.
  static int row_holding(const std::string& screen, const std::string& text) {
    for (int r = 1; r <= 25; ++r)
      if (row_of(screen, r).find(text) != std::string::npos) return r;
    return 0;
  }
};

TEST_F(TextScreens, HistogramFirstPageShowsTheHeadingsAndLineZero) {
  // 60 pixels of 100 (band 0, line 0) and 40 of 3000 (band 11, line 10).
  make_image(10, 10, [](int r, int) { return r < 6 ? 100 : 3000; });
  const std::string before = pc::text_screen().text();
  // One Enter for each page's key wait.
  type({pc::key::kEnter, pc::key::kEnter});
  tarvek::compute_statistics(true);
  ASSERT_EQ(typing_.screens.size(), 2u) << "two pages, each waiting for a key";
  const std::string& page1 = typing_.screens[0];
  std::string heading = "       ";
  for (int c = 0; c < 10; ++c) heading += tarvek::format("%7d", c);
  heading.resize(80, ' ');
  EXPECT_EQ(row_of(page1, 1), heading) << "nothing, not even the menu-bar clock, over the first row";
  EXPECT_EQ(row_of(page1, 2), std::string(80, '-'));
  EXPECT_EQ(row_of(page1, 3).substr(0, 28), "   0        60      0      0") << "line 0 (values 0-2559)";
  EXPECT_EQ(row_of(page1, 4).substr(0, 28), "  10         0     40      0");
  EXPECT_NE(row_of(page1, 25).find(" Hit any key to continue "), std::string::npos);
  const std::string& page2 = typing_.screens[1];
  EXPECT_NE(page2.find(" 250         0      0      0      0      0      0"), std::string::npos);
  EXPECT_NE(page2.find("Total Pixels =    100, Ave. = 1260.00"), std::string::npos);
  EXPECT_NE(page2.find("99.9%, 99.99% Levels ="), std::string::npos);
  EXPECT_EQ(row_of(page2, 1).find("PM"), std::string::npos) << "no clock on the second page either";
  // Every histogram line is on one of the pages.
  for (int line = 0; line < 26; ++line) {
    std::string start = tarvek::format(" %3d   ", line * 10);
    bool shown = false;
    for (const auto& page : typing_.screens)
      for (int r = 1; r <= 25; ++r) shown = shown || row_of(page, r).rfind(start, 0) == 0;
    EXPECT_TRUE(shown) << "line " << line;
  }
  EXPECT_EQ(pc::text_screen().text(), before) << "the screen is given back";
}

// After the pages return, update_clock redraws the time on row 0, which the pages kept clear.
TEST_F(TextScreens, ClockComesBackAfterTheHistogramPages) {
  make_image(2, 2, [](int, int) { return 5; });
  type({pc::key::kEnter, pc::key::kEnter});
  tarvek::compute_statistics(true);
  tarvek::update_clock();
  EXPECT_NE(pc::text_screen().row_text(0).find("09:30 PM"), std::string::npos) << pc::text_screen().row_text(0);
}

// A header with a 40-character note and a filter, plus the fields the information window formats.
tarvek::ImageHeader described_header() {
  tarvek::ImageHeader h;
  tarvek::clear_header(h);
  h.camera = 9;
  h.e_gain = 0.5;
  h.file_kind = 0;
  h.exposure = 1500;
  h.width = 765;
  h.height = 510;
  h.focal_length = 80;
  h.aperture = 12.5f;
  h.exposure_state = 0x1A5;
  h.track_time = 250;
  tarvek::set_text(h.note, std::string(40, 'n').c_str());
  tarvek::set_text(h.filter, "Red");
  return h;
}

TEST_F(TextScreens, InformationWindowShowsAllTwentyLinesInsideItsFrame) {
  type({pc::key::kEnter});
  tarvek::show_information("M42.420", described_header(), true);
  ASSERT_EQ(typing_.screens.size(), 1u);
  const std::string& s = typing_.screens[0];
  int first = row_holding(s, "File name: M42.420 (compressed format)");
  int last = row_holding(s, "Tracking: Self Guided at 2.50 Second Rate");
  ASSERT_GT(first, 0) << s;
  ASSERT_GT(last, 0) << "the last line is shown\n" << s;
  EXPECT_EQ(last - first, 19) << s;
  EXPECT_GT(row_holding(s, "Optical Filter: Red"), 0);
  // The frame: the 21 text rows (20 lines and a blank) lie between its top and bottom.
  std::u32string top = columns_of(s, first - 1), bottom = columns_of(s, first + 21);
  size_t left = top.find(U'╔');
  ASSERT_NE(left, std::u32string::npos) << s;
  EXPECT_EQ(bottom.find(U'╚'), left) << s;
  EXPECT_EQ(top.find(U'╗') - left, 62u) << "61 columns of text between the sides";
  EXPECT_EQ(columns_of(s, last)[left], U'║');
  EXPECT_EQ(columns_of(s, first)[left + 2 + 8], U'F') << "the text starts in column 2";
  EXPECT_EQ(columns_of(s, first + 20)[left], U'║') << "the 21st row is inside";
}

// With history "0" only "--- None ---" appears, and the frame's bottom is on the very next row.
TEST_F(TextScreens, ModificationsWindowShowsEveryLine) {
  tarvek::image_state().image_name = "M42.QM4";
  tarvek::set_text(tarvek::image_header().history, "0");
  type({pc::key::kEnter});
  tarvek::show_modifications();
  ASSERT_EQ(typing_.screens.size(), 1u);
  int none = row_holding(typing_.screens[0], "--- None ---");
  ASSERT_GT(none, 0) << typing_.screens[0];
  EXPECT_NE(columns_of(typing_.screens[0], none + 1).find(U'╚'), std::u32string::npos);

  // The 40 codes from A to h fill eight lines of five names, and the last name is Deconvolve.
  tarvek::set_text(tarvek::image_header().history, "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefgh");
  type({pc::key::kEnter});
  tarvek::show_modifications();
  ASSERT_EQ(typing_.screens.size(), 2u);
  const std::string& s = typing_.screens[1];
  int title = row_holding(s, "The following modifications were made to \"M42.QM4\":");
  int last = row_holding(s, "Deconvolve");
  ASSERT_GT(title, 0) << s;
  EXPECT_EQ(last - title, 9) << s;  // the rule and eight lines of five names
  EXPECT_NE(row_of(s, title + 2).find(" Co-Add       Scale"), std::string::npos) << s;
  EXPECT_NE(columns_of(s, last + 2).find(U'╚'), std::u32string::npos) << "(n + 4) / 5 + 3 rows of text\n" << s;
}

}  // namespace
