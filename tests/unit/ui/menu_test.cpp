/*
 * Checks the main text screen and its menus, drawn by redraw_screen in SetUp. The tests cover the
 * first-start layout and colours, pull-down placement and key results, the twelve-hour clock and
 * the mode titles that suspend it, and dispatch of menu commands through the registry with their
 * guards. They also cover exit confirmations and menus that depend on the camera model or the user
 * filters. Keys are queued in typing_ before the call that reads them, and each screen drawn is
 * captured in typing_.screens. row and row_of give UTF-8 text, while screen_text takes 1-based row
 * and columns and returns raw screen bytes.
 */
#include "core/registry.h"
#include "core/link_state.h"
#include "camera/camera_info.h"
#include "ui/toolkit.h"
#include "ui/menu.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "ui_fixture.h"

namespace {

using pc::key::alt_letter;

class MenuTest : public ui_test::UiTest {
 protected:
  // Redrawing here makes every test start from the first-start screen that FirstStartScreenLayout
  // checks.
  void SetUp() override {
    UiTest::SetUp();
    tarvek::redraw_screen();
  }
};

TEST_F(MenuTest, FirstStartScreenLayout) {
  EXPECT_EQ(row(1).substr(0, 62), "   *  File  Camera  Display  Utility  Misc  Track  FiLter  AO ");
  // Titles are counted from 0 for "*", so title 8 is AO, which starts at 0-based column 59 of the
  // bar above.
  EXPECT_EQ(tarvek::menu_title_column(8), 59);
  // The clock fills 0-based columns 70..77, the same cells as screen_text's 1-based 71..78.
  EXPECT_EQ(row(1).substr(70, 8), "09:30 PM");
  EXPECT_EQ(row(13).find("╔═ Status ══"), 0u);
  EXPECT_EQ(row(14).find("║ Welcome to the VARN TARVEK Camera Software"), 0u);
  EXPECT_EQ(row(15).find("║ Version 3.97"), 0u);
  // Raw bytes are compared here, since screen_text returns cell bytes rather than UTF-8.
  EXPECT_EQ(tarvek::screen_text(20, 1, 15), std::string("\xCC\xCD Data Buffer \xCD", 16).substr(0, 15));
  EXPECT_EQ(tarvek::screen_text(20, 80, 80), "\xB9");
  EXPECT_EQ(tarvek::screen_text(22, 3, 10), " Camera ");
  EXPECT_EQ(tarvek::screen_text(22, 11, 79), std::string(69, '\xCD'));
  EXPECT_EQ(tarvek::screen_text(21, 3, 30), "Name:No data present        ");
  EXPECT_EQ(tarvek::screen_text(21, 36, 44), "Saved: - ");
  EXPECT_EQ(tarvek::screen_text(21, 53, 69), "Color Tables:----");
  EXPECT_EQ(tarvek::screen_text(23, 3, 25), "Link:Not found         ");
  EXPECT_EQ(tarvek::screen_text(24, 4, 22), "Res:-              ");
  EXPECT_EQ(tarvek::screen_text(24, 30, 44), "Reuse Darks:-  ");
  EXPECT_EQ(tarvek::screen_text(24, 59, 75), "Filter:-         ");
  EXPECT_EQ(tarvek::screen_text(25, 1, 1), "\xC8");
  // Colours: screen white on blue, menu bar black on grey with red hotkeys.
  EXPECT_EQ(pc::text_screen().get(40, 16).attr, 0x17);
  EXPECT_EQ(pc::text_screen().get(0, 12).attr, 0x1F);
  EXPECT_EQ(pc::text_screen().get(6, 0).attr, 0x74);  // the F of File
  EXPECT_EQ(pc::text_screen().get(7, 0).attr, 0x70);
}

// Left 75 with a 16-wide box would pass the screen edge, so layout_pull_down moves the pane left
// until its right edge is column 79. Down followed by Enter then returns index 1.
TEST_F(MenuTest, PullDownNearTheRightEdgeMovesLeft) {
  tarvek::PullDown p;
  p.left = 75;
  p.items = {tarvek::menu_item("Self Guide...", 'S', 0), tarvek::menu_item("Exercise...", 'E', 0)};
  tarvek::layout_pull_down(p);
  EXPECT_EQ(p.box_width, 16);
  EXPECT_EQ(p.left + p.box_width, 79);
  type({pc::key::kDown});
  type({pc::key::kEnter});
  EXPECT_EQ(tarvek::run_pull_down(p), 1);
  const std::string& s = typing_.screens.front();
  EXPECT_EQ(row_of(s, 2).substr(0, 63 + 0).size(), 63u);
  // The pane's right corner is at column 79, its shadow at column 80.
  EXPECT_EQ(pc::text_screen().get(78, 1).ch, ' ');  // restored after closing
}

// Items with an Alt key show "Alt-" and the letter after the name, padded to one width, and a
// separator draws a rule.
TEST_F(MenuTest, PullDownItemsWithAltKeysAndSeparators) {
  tarvek::PullDown p;
  p.left = 6;
  p.title = 1;
  p.items = {tarvek::menu_item("Open...", 'O', 0, 'O'), tarvek::menu_separator(), tarvek::menu_item("Exit", 'X', 1, 'X')};
  type({pc::key::kEsc});
  EXPECT_EQ(tarvek::run_pull_down(p), tarvek::kPullDownEsc);
  const std::string& s = typing_.screens.front();
  EXPECT_EQ(row_of(s, 3).find("│ Open... Alt-O │"), 5u);
  EXPECT_NE(row_of(s, 4).find("├──"), std::string::npos);
  EXPECT_NE(row_of(s, 5).find("│ Exit    Alt-X │"), std::string::npos);
}

// Each case builds a fresh pane whose items are Open, a separator and Exit. Results are item
// indices or the kPullDown codes for leaving the pane.
TEST_F(MenuTest, PullDownKeys) {
  struct Case {
    std::vector<uint16_t> keys;
    int result;
  };
  const std::vector<Case> cases = {
      {{pc::key::kEnter}, 0},
      {{pc::key::kDown, pc::key::kEnter}, 2},                    // skips the separator
      {{pc::key::kDown, pc::key::kDown, pc::key::kEnter}, 2},    // stops at the last
      {{pc::key::kUp, pc::key::kEnter}, 0},                      // stops at the first
      {{pc::key::from_char('x')}, 2},                            // hotkey
      {{pc::key::kLeft}, tarvek::kPullDownLeft},
      {{pc::key::kRight}, tarvek::kPullDownRight},
      {{alt_letter('G')}, tarvek::kPullDownAltKey},
      {{alt_letter('Q'), pc::key::kEsc}, tarvek::kPullDownEsc},  // not in the Alt table: ignored
  };
  for (const auto& c : cases) {
    tarvek::PullDown p;
    p.left = 12;
    p.title = 2;
    p.items = {tarvek::menu_item("Open...", 'O', 0, 'O'), tarvek::menu_separator(), tarvek::menu_item("Exit", 'X', 1)};
    typing_.keys.insert(typing_.keys.end(), c.keys.begin(), c.keys.end());
    EXPECT_EQ(tarvek::run_pull_down(p), c.result);
  }
}

// The hour is shown mod 12 except at noon: 0 becomes "00 AM", 12 stays "12 PM" and 13 becomes "01
// PM".
TEST_F(MenuTest, ClockInTwelveHourForm) {
  struct Case {
    int hour, minute;
    const char* text;
  };
  const Case cases[] = {{0, 15, "00:15 AM"}, {12, 5, "12:05 PM"}, {13, 0, "01:00 PM"}, {11, 59, "11:59 AM"}, {23, 1, "11:01 PM"}};
  for (const auto& c : cases) {
    typing_.set(pc::Date{2026, 3, 14}, c.hour, c.minute, 0);
    tarvek::update_clock();
    EXPECT_EQ(tarvek::screen_text(1, 71, 78), c.text);
  }
}

// While a mode title fills the clock area, update_clock leaves it alone even after two seconds.
// After clear_mode_title the next update draws the time again.
TEST_F(MenuTest, ModeTitleSuspendsTheClock) {
  tarvek::show_mode_title("Focus Mode");
  EXPECT_EQ(tarvek::screen_text(1, 71, 80), "Focus Mode");
  typing_.advance_ms(2000);
  tarvek::update_clock();
  EXPECT_EQ(tarvek::screen_text(1, 71, 80), "Focus Mode");
  tarvek::clear_mode_title(10);
  tarvek::update_clock();
  EXPECT_EQ(tarvek::screen_text(1, 71, 78), "09:30 PM");
}

// The cleared registry has no handler for Print, so Alt-P shows a "not available" alert, which the
// queued Enter closes.
TEST_F(MenuTest, CommandWithoutHandlerIsNotAvailable) {
  // A registry where no module bound Print.
  tarvek::registry().clear();
  type({pc::key::kEnter});
  tarvek::menu_bar_key(alt_letter('P'));
  ASSERT_EQ(typing_.screens.size(), 1u);
  EXPECT_NE(row_of(typing_.screens[0], 4).find("Print is not available in this version."), std::string::npos);
}

// The lambda cannot capture, so it counts through a static. The Histogram guard needs an image:
// without one its alert appears and the handler does not run. With image_present set, the same key
// runs the handler once.
TEST_F(MenuTest, InstalledHandlerRunsAfterItsGuards) {
  static int runs = 0;
  runs = 0;
  tarvek::registry().clear();
  tarvek::registry().bind(tarvek::Command::Histogram, [] { ++runs; }, "test");
  type({pc::key::kEnter});
  tarvek::menu_bar_key(alt_letter('H'));  // no image: the guard's alert, not the handler
  EXPECT_EQ(runs, 0);
  EXPECT_NE(row_of(typing_.screens.back(), 4).find("That command could not be completed since it requires the"),
            std::string::npos);
  tarvek::image_state().image_present = 1;
  tarvek::menu_bar_key(alt_letter('H'));
  EXPECT_EQ(runs, 1);
}

// Left at title 0 stays at 0. Inside an open pane, Right moves to the next title's pane, so after
// Esc the current title is Track (6).
TEST_F(MenuTest, KeysMoveBetweenTitlesAndOpenMenus) {
  tarvek::menu_bar_key(pc::key::kRight);
  EXPECT_EQ(tarvek::current_menu_title(), 1);
  EXPECT_TRUE(tarvek::log_lines().empty());  // a key clears the welcome lines
  tarvek::menu_bar_key(pc::key::kLeft);
  tarvek::menu_bar_key(pc::key::kLeft);
  EXPECT_EQ(tarvek::current_menu_title(), 0);  // no wrap
  // "m" opens Misc; Right inside it moves to Track; Esc closes.
  type({pc::key::kRight, pc::key::kEsc});
  tarvek::menu_bar_key(pc::key::from_char('m'));
  EXPECT_EQ(tarvek::current_menu_title(), 6);
  EXPECT_NE(row_of(typing_.screens[0], 3).find("Graphics Setup..."), std::string::npos);
  EXPECT_NE(row_of(typing_.screens[1], 3).find("Track and Accumulate...   Alt-T"), std::string::npos);
}

TEST_F(MenuTest, ExitFromTheFileMenu) {
  type({pc::key::from_char('x')});
  tarvek::menu_bar_key(pc::key::from_char('f'));
  EXPECT_EQ(tarvek::program_state().quit_requested, 1);
}

// An unsaved image makes exit ask first, with "No" as the default, so Enter alone keeps the
// program running. 'y' followed by Enter quits.
TEST_F(MenuTest, ExitWithUnsavedImageAsksFirst) {
  tarvek::image_state().image_present = 1;
  tarvek::image_state().image_modified = 1;
  type({pc::key::kEnter});  // default "No"
  tarvek::command_exit();
  EXPECT_EQ(tarvek::program_state().quit_requested, 0);
  EXPECT_NE(row_of(typing_.screens[0], 5).find("been saved. Do you want to quit?"), std::string::npos);
  EXPECT_NE(row_of(typing_.screens[0], 7).find("Quit: Yes  No"), std::string::npos);
  type({pc::key::from_char('y'), pc::key::kEnter});
  tarvek::command_exit();
  EXPECT_EQ(tarvek::program_state().quit_requested, 1);
}

// With a linked QM3 and regulation on, exit asks whether to shut the cooler down. Esc stays, "No"
// quits with regulation left on, and "Yes" quits and switches regulation off. With no port open,
// an extra Enter closes the camera's refusal.
TEST_F(MenuTest, ExitWithRegulationAsksToShutItDown) {
  tarvek::init_camera_models();
  tarvek::link_state().link_ok = 1;
  tarvek::camera_info().camera_type = tarvek::cam::kQM3;
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    int quit;
    int regulation_after;  // "Shut down" switches the cooler off
  };
  const std::vector<Case> cases = {{"Esc stays", {pc::key::kEsc}, 0, 1},
                                   {"No quits, cooler on", {pc::key::kEnter}, 1, 1},
                                   // With no port open the camera's refusal is shown; a key closes it.
                                   {"Yes quits, cooler off", {pc::key::from_char('y'), pc::key::kEnter, pc::key::kEnter}, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tarvek::program_state().quit_requested = 0;
    tarvek::temperature_regulation() = 1;
    typing_.keys.insert(typing_.keys.end(), c.keys.begin(), c.keys.end());
    tarvek::command_exit();
    EXPECT_EQ(tarvek::program_state().quit_requested, c.quit);
    EXPECT_EQ(tarvek::temperature_regulation(), c.regulation_after);
  }
  tarvek::release_camera_models();
}

// Camera is title 2. The Switch CCDs item appears only once a linked model with a tracking CCD is
// set.
TEST_F(MenuTest, CameraMenuHasSwitchItemOnlyWithTrackingCcd) {
  type({pc::key::kEsc});
  tarvek::run_menu(2);
  EXPECT_EQ(typing_.screens[0].find("Switch CCDs"), std::string::npos);
  tarvek::init_camera_models();
  tarvek::link_state().link_ok = 1;
  tarvek::camera_info().camera_type = tarvek::cam::kQM4;  // a model with a tracking CCD
  type({pc::key::kEsc});
  tarvek::run_menu(2);
  EXPECT_NE(row_of(typing_.screens[1], 15).find("Switch CCDs"), std::string::npos);
  tarvek::release_camera_models();
}

TEST_F(MenuTest, FilterMenuListsTheUserFilters) {
  type({pc::key::kEsc});
  tarvek::run_menu(7);
  const std::string& s = typing_.screens[0];
  EXPECT_NE(row_of(s, 3).find("1-Red"), std::string::npos);
  EXPECT_NE(row_of(s, 8).find("6-Deep Sky"), std::string::npos);
  EXPECT_NE(row_of(s, 10).find("Filter Setup..."), std::string::npos);
}

TEST_F(MenuTest, AboutShowsTheWelcomeLines) {
  type({pc::key::kEnter, pc::key::kEnter});
  tarvek::menu_bar_key(pc::key::from_char('*'));
  const std::string& s = typing_.screens[1];
  EXPECT_NE(row_of(s, 3).find(" For Your Info "), std::string::npos);
  EXPECT_NE(row_of(s, 4).find("Welcome to the VARN TARVEK Camera Software"), std::string::npos);
  EXPECT_NE(row_of(s, 5).find("Version 3.97"), std::string::npos);
}

// The InfoBox wraps at 65 columns, so each of the four welcome lines must fit to stay on one row.
// They are drawn at rows 4..7 from column 8, followed by an empty fifth row and the bottom frame
// on row 9.
TEST_F(MenuTest, AboutBoxHoldsTheFourWelcomeLinesUnwrapped) {
  // An InfoBox 70 wide wraps its text to 65 columns: each line must fit.
  for (const auto& line : tarvek::welcome_lines()) EXPECT_LE(line.size(), 65u) << line;
  type({pc::key::kEnter});
  tarvek::command_about();
  ASSERT_EQ(typing_.screens.size(), 1u);
  const std::string& s = typing_.screens[0];
  const auto& lines = tarvek::welcome_lines();
  ASSERT_EQ(lines.size(), 4u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(ui_test::columns_text(s, 4 + i, 8, 7 + static_cast<int>(lines[static_cast<size_t>(i)].size())),
              lines[static_cast<size_t>(i)])
        << s;
  EXPECT_EQ(ui_test::columns_text(s, 8, 6, 74), std::string(69, ' ')) << "the fifth row is empty\n" << s;
  EXPECT_EQ(ui_test::columns_text(s, 9, 5, 5), "╚");
  EXPECT_EQ(ui_test::columns_text(s, 9, 75, 75), "╝");
}

}  // namespace
