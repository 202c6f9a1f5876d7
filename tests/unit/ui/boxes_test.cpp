/*
 * Drives the text-mode dialog toolkit on a simulated screen and keyboard: progress bars, alerts,
 * yes/no questions, info boxes, timed progress and the cover prompt, plus the text helpers for
 * free space and word wrap. Keys queued with type() or typing_.keys are consumed by dialogs that
 * wait for input. typing_.screens keeps copies of the screen taken while they waited, and row()
 * reads the live screen. Most cases also check that closing a dialog blanks the rows it covered.
 */
#include "camera/exposure_ui.h"
#include "camera/dark_frame.h"
#include "ui/boxes.h"

#include <gtest/gtest.h>

#include "pc/cp437.h"
#include "ui_fixture.h"

namespace {

class BoxesTest : public ui_test::UiTest {};

// Counts UTF-8 full-block characters, so rows must be converted from CP437 first.
int bar_cells(const std::string& row_text) {
  int n = 0;
  for (size_t p = row_text.find("█"); p != std::string::npos; p = row_text.find("█", p + 1)) ++n;
  return n;
}

TEST_F(BoxesTest, ProgressBarFillsAndShrinks) {
  tarvek::progress_open("Downloading...");
  EXPECT_NE(row(6).find("Downloading..."), std::string::npos);
  EXPECT_NE(row(5).find(" Progress "), std::string::npos);
  tarvek::progress_update(7, 10);
  // The bar spans columns 28 to 52, which is 25 cells. 7 of 10 gives 17.5, truncated to 17 and
  // drawn as CP437 byte 219.
  EXPECT_EQ(bar_cells(tarvek::screen_text(7, 28, 52) == "" ? "" : pc::cp437_to_utf8(tarvek::screen_text(7, 28, 52))), 17);
  EXPECT_EQ(tarvek::screen_text(7, 28, 44), std::string(17, static_cast<char>(219)));
  tarvek::progress_update(3, 10);
  EXPECT_EQ(tarvek::progress_cells(), 7);
  // At 3 of 10 the bar has 7 cells, so columns 35 to 52 are blank again.
  EXPECT_EQ(tarvek::screen_text(7, 35, 52), std::string(18, ' '));
  EXPECT_EQ(tarvek::screen_text(7, 26, 26), "0");
  EXPECT_EQ(tarvek::screen_text(7, 54, 56), "100");
  // A total of zero gives an empty bar. A value past the total is held at the full 25 cells.
  tarvek::progress_update(5, 0);
  EXPECT_EQ(tarvek::progress_cells(), 0);
  tarvek::progress_update(50, 10);
  EXPECT_EQ(tarvek::progress_cells(), 25);
  tarvek::progress_close();
  EXPECT_EQ(row(7), std::string(80, ' '));
}

TEST_F(BoxesTest, FreeSpaceIsGroupedByThousands) {
  struct Case {
    long kb;
    const char* text;
  };
  // A comma goes after every three digits counted from the right; values under 1000 stay plain.
  const Case cases[] = {{1234567, "Free space: 1,234,567K"},
                        {0, "Free space: 0K"},
                        {999, "Free space: 999K"},
                        {1000, "Free space: 1,000K"},
                        {20005, "Free space: 20,005K"}};
  for (const auto& c : cases) EXPECT_EQ(tarvek::free_space_text(c.kb), c.text);
}

TEST_F(BoxesTest, AlertShowsWrappedTextAndWaitsForAKey) {
  // The z is discarded when the alert opens, so only the typed a closes it and the buffer ends
  // empty.
  pc::keyboard().push(pc::key::from_char('z'));  // pending keys are discarded first
  type({pc::key::from_char('a')});
  tarvek::alert("The configuration file TARVEK.CFG was either not found or was damaged.  All parameters will be "
                "initialized to default values.");
  ASSERT_EQ(typing_.screens.size(), 1u);
  const std::string& s = typing_.screens[0];
  EXPECT_NE(row_of(s, 3).find("═ Alert ═"), std::string::npos);
  EXPECT_NE(row_of(s, 4).find("║  The configuration file TARVEK.CFG was either not found or was    "), std::string::npos);
  // At width 65 the message wraps into two lines, the first shown on row 4.
  EXPECT_EQ(tarvek::wrap_text("The configuration file TARVEK.CFG was either not found or was damaged.  All "
                              "parameters will be initialized to default values.",
                              65)
                .size(),
            2u);
  EXPECT_NE(row_of(s, 7).find(" Hit any key to Continue "), std::string::npos);
  EXPECT_EQ(pc::keyboard().pending(), 0);
  EXPECT_EQ(row(3), std::string(80, ' '));  // restored
}

TEST_F(BoxesTest, QuestionAnswers) {
  struct Case {
    std::vector<uint16_t> keys;
    bool default_yes;
    int answer;
  };
  // Keys accumulate across cases, and each question consumes its own. Enter takes the default, y
  // or Left selects Yes, and Esc returns kAnswerEsc whatever the default.
  const std::vector<Case> cases = {
      {{pc::key::kEnter}, false, tarvek::kAnswerNo},
      {{pc::key::kEnter}, true, tarvek::kAnswerYes},
      {{pc::key::from_char('y'), pc::key::kEnter}, false, tarvek::kAnswerYes},
      {{pc::key::kLeft, pc::key::kEnter}, false, tarvek::kAnswerYes},
      {{pc::key::kEsc}, true, tarvek::kAnswerEsc},
  };
  for (const auto& c : cases) {
    typing_.keys.insert(typing_.keys.end(), c.keys.begin(), c.keys.end());
    EXPECT_EQ(tarvek::question("The data in the image buffer has not", "been saved. Do you want to proceed?", "Proceed",
                               c.default_yes),
              c.answer);
  }
  const std::string& s = typing_.screens.front();
  EXPECT_NE(row_of(s, 3).find("═ Question? ═"), std::string::npos);
  EXPECT_NE(row_of(s, 4).find("The data in the image buffer has not"), std::string::npos);
  EXPECT_NE(row_of(s, 5).find("been saved. Do you want to proceed?"), std::string::npos);
  EXPECT_NE(row_of(s, 7).find("Proceed: Yes  No"), std::string::npos);
}

TEST_F(BoxesTest, InfoBoxClosedAtOnceStaysAboutASecond) {
  tarvek::info_open("Reading the camera...", 40, true, 5);
  EXPECT_NE(row(3).find(" For Your Info "), std::string::npos);
  EXPECT_NE(row(4).find("Reading the camera..."), std::string::npos);
  EXPECT_NE(row(7).find(" Hit ESC to Abort "), std::string::npos);
  uint32_t start = tarvek::read_ticks();
  tarvek::info_close(false);
  // Even when closed at once, the box stays up until 18 ticks have passed. At the PC timer's 18.2
  // ticks per second, that is about a second.
  EXPECT_GE(tarvek::read_ticks() - start, 18u);
  EXPECT_FALSE(tarvek::info_is_open());
  EXPECT_EQ(row(3), std::string(80, ' '));
  tarvek::info_close(false);  // not open: nothing
}

TEST_F(BoxesTest, SecondInfoBoxIsIndependent) {
  tarvek::info_open("first", 30, false, 4, 0);
  tarvek::info_open("second", 30, false, 4, 1);
  EXPECT_NE(row(6).find("second"), std::string::npos);
  // Text goes to box 0 while box 1 is up. Closing box 1 and then box 0 blanks rows 3 to 10 again.
  tarvek::info_text("line A\nline B", 3, 2, false, 0);
  EXPECT_NE(row(5).find("line A"), std::string::npos);
  tarvek::info_close(true, 1);
  tarvek::info_close(true, 0);
  for (int r = 3; r <= 10; ++r) EXPECT_EQ(row(r), std::string(80, ' ')) << r;
}

TEST_F(BoxesTest, TimedProgressRunsToFullOrStopsOnEsc) {
  // Half a second runs to the end and returns 0. An Esc stops a minute-long run with -1 and
  // removes the box.
  EXPECT_EQ(tarvek::timed_progress(0.5, false), 0);
  type({pc::key::kEsc});
  EXPECT_EQ(tarvek::timed_progress(60, false), -1);
  EXPECT_EQ(row(5), std::string(80, ' '));
}

TEST_F(BoxesTest, CoverPromptWordingAndEsc) {
  type({pc::key::kEsc});
  EXPECT_EQ(tarvek::cover_prompt(true, true), -1);
  const std::string& s = typing_.screens.front();
  EXPECT_NE(row_of(s, 7).find("Please uncover the telescope and hit any key."), std::string::npos);
  EXPECT_NE(row_of(s, 8).find(" Hit Esc to Skip "), std::string::npos);
  type({pc::key::kEnter});
  // With Enter, the (false, false) call returns 0 and leaves the telescope marked as covered.
  EXPECT_EQ(tarvek::cover_prompt(false, false), 0);
  EXPECT_TRUE(tarvek::telescope_covered());
}

TEST_F(BoxesTest, WrapBreaksAtBlanksOrHard) {
  EXPECT_EQ(tarvek::wrap_text("abc def ghi", 7), (std::vector<std::string>{"abc def", "ghi"}));
  EXPECT_EQ(tarvek::wrap_text("abcdefghij", 4), (std::vector<std::string>{"abcd", "efgh", "ij"}));
  EXPECT_EQ(tarvek::wrap_text("one\ntwo three", 20), (std::vector<std::string>{"one", "two three"}));
  // A line breaks at the last blank that fits, a word wider than the line is cut hard, and a
  // newline forces a break. Text past 300 characters is dropped, so 400 x's at width 100 make 3
  // lines.
  EXPECT_EQ(tarvek::wrap_text(std::string(400, 'x'), 100).size(), 3u);  // at most 300 characters
}

}  // namespace
