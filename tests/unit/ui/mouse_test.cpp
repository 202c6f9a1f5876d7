/*
 * Drives the menu bar, form dialogs and key waits with a simulated mouse on the fake machine. Each
 * test queues pointer moves and button changes with at(), then runs the toolkit and checks the
 * menu, window depth, form choice or wait result that the clicks produced. The fixture makes a
 * mouse present and detected before each test and removes it afterwards, so the button state and
 * selection mask never carry into the next test.
 */
#include "ui/toolkit.h"
#include "ui/mouse.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "pc/mouse.h"
#include "ui/form.h"
#include "ui_fixture.h"

namespace {

// Driver coordinates of a 1-based text cell.
int px(int col) { return (col - 1) * 8; }

class MouseTest : public ui_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    pc::mouse().set_present(true);
    pc::mouse().host_button(0, false);
    pc::mouse().host_button(1, false);
    ASSERT_TRUE(tarvek::detect_mouse());
    tarvek::mouse_select_mask() = 1;
    tarvek::redraw_screen();
  }
  void TearDown() override {
    pc::mouse().host_button(0, false);
    pc::mouse().host_button(1, false);
    pc::mouse().set_present(false);
    tarvek::detect_mouse();
    tarvek::mouse_select_mask() = 1;
    UiTest::TearDown();
  }
  // Queues the move and the button change as one action on the typing clock instead of applying
  // them now. px converts cells to driver units, so column 7 becomes 48 and row 14 becomes 104.
  void at(int col, int row, int button, bool down) {
    typing_.actions.push_back([=] {
      pc::mouse().host_move(px(col), px(row));
      pc::mouse().host_button(button, down);
    });
  }
};

TEST_F(MouseTest, PressOnATitleDragToAnItemAndRelease) {
  at(7, 1, 0, true);    // "File"
  at(8, 14, 0, true);   // drag down to "Exit" (item 11 on row 14)
  at(8, 14, 0, false);  // release on it
  // Runs at most five steps and stops early once the release on the item has requested quitting.
  for (int i = 0; i < 5 && tarvek::program_state().quit_requested == 0; ++i) tarvek::menu_bar_step();
  EXPECT_EQ(tarvek::program_state().quit_requested, 1);
  EXPECT_EQ(tarvek::current_menu_title(), 1);
}

TEST_F(MouseTest, OnlyTheChosenButtonCounts) {
  tarvek::mouse_select_mask() = 2;  // Mouse_left "Right"
  at(7, 1, 0, true);
  at(7, 1, 0, false);
  // With mask 2, presses of button 0 are ignored, so no menu window opens and no title becomes
  // current.
  for (int i = 0; i < 4; ++i) tarvek::menu_bar_step();
  EXPECT_EQ(tarvek::window_depth(), 0);
  EXPECT_EQ(tarvek::current_menu_title(), 0);
}

TEST_F(MouseTest, PressOnAnotherTitleSwitchesMenus) {
  at(7, 1, 0, true);    // open "File"
  at(7, 1, 0, false);   // released on the same title: stays open
  at(46, 1, 0, true);   // "Track"
  at(46, 1, 0, false);
  at(60, 20, 0, true);  // outside: closes
  at(60, 20, 0, false);
  for (int i = 0; i < 3; ++i) tarvek::menu_bar_step();
  EXPECT_EQ(tarvek::current_menu_title(), 6);
  EXPECT_EQ(tarvek::window_depth(), 0);
  ASSERT_GE(typing_.screens.size(), 4u);
  EXPECT_NE(row_of(typing_.screens[2], 14).find("Exit"), std::string::npos);  // File still open
  EXPECT_NE(row_of(typing_.screens[4], 3).find("Track and Accumulate"), std::string::npos);
}

TEST_F(MouseTest, FormButtonsTriggerWhenReleasedOnThem) {
  tarvek::FormDialog f;
  f.left = 10;
  f.top = 4;
  f.right = 70;
  f.bottom = 6;
  f.fields = {tarvek::choice_field(2, 1, "Frame size", {"Full", "Half", "Quarter"}, 0)};
  // "Frame size: " ends at column 23; "Half" starts at column 29.
  at(30, 5, 0, true);
  at(30, 5, 0, false);
  // The button row lies one row below the dialog: right - 20 is column 50 and bottom + 1 is row 7.
  at(f.right - 20, f.bottom + 1, 0, true);  // "[ Enter ]"
  at(f.right - 20, f.bottom + 1, 0, false);
  EXPECT_EQ(tarvek::run_form(f, tarvek::kButtonsStandard), tarvek::kFormAccepted);
  // Choice index 1 is "Half", the option under column 30.
  EXPECT_EQ(f.fields[0].choice, 1);
}

TEST_F(MouseTest, ClickEndsAWait) {
  at(40, 10, 0, true);
  at(40, 10, 0, false);
  // A click alone, with no key typed, makes wait_key return 0.
  EXPECT_EQ(tarvek::wait_key(), 0);
}

}  // namespace
