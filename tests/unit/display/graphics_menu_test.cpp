/*
 * Checks the graphics-mode menu bar, its drop-down list and the mouse handling beneath them, on a
 * fake machine with a mouse present. SetUp enables and detects the fake mouse and builds a 300 x
 * 200 image. open() shows that image on card 4 or 5, which leaves the closed Display menu bar on
 * screen. Keys and mouse events are queued on the fake devices and taken one per menu_step call.
 * menu_step(true) returns full codes (gkey values); menu_step(false) returns only the low byte or
 * the hotkey character. TearDown hides the menu, releases both buttons and removes the mouse, so
 * no button or pointer state reaches later tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "display/graphics_menu.h"
#include "display_fixture.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "ui/mouse.h"

namespace {

using display_testing::DisplayTest;
using namespace tarvek;

class GraphicsMenuTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // The fake mouse must be present before detect_mouse, or detection fails and the assert stops
    // the test.
    pc::mouse().set_present(true);
    ASSERT_TRUE(detect_mouse());
    make_image(300, 200, [](int x, int y) { return static_cast<uint16_t>(50 * x + y); });
  }
  void TearDown() override {
    hide_menu();
    pc::mouse().host_button(0, false);
    pc::mouse().host_button(1, false);
    pc::mouse().set_present(false);
    // Detecting again after removal makes the program's own mouse state show no mouse.
    detect_mouse();
    DisplayTest::TearDown();
  }
  // VGA 640 x 480 (card 4), or VESA (card 5), with the image on screen.
  void open(int card) {
    settings().Video_card = static_cast<int16_t>(card);
    settings().Photo_mode = 0;
    ASSERT_TRUE(detect_adapter());
    ASSERT_TRUE(display_current_image());
  }
  void type(uint16_t key) { pc::keyboard().push(key); }
  uint16_t step() { return menu_step(true); }
  void move(int x, int y) { pc::mouse().host_move(x, y); }
  void button(bool down, int b = 0) { pc::mouse().host_button(b, down); }
  // Press and release at a pixel, one menu step each; the release's code.
  uint16_t click(int x, int y) {
    move(x, y);
    button(true);
    uint16_t first = step();
    EXPECT_EQ(first, gkey::kNone);
    button(false);
    return step();
  }
  // Integer midpoint, for example left 4 and right 100 give 52.
  int centre_x(const PixelBox& b) { return (b.left + b.right) / 2; }
  int centre_y(const PixelBox& b) { return (b.top + b.bottom) / 2; }
};

// hotkeys has one character per label: '-' for a separator, and a space for Focus's "Pause". An
// item is expected to be enabled exactly when its label is not empty.
struct MenuRow {
  int kind;
  const char* title;
  std::vector<std::string> labels;  // "" for a separator
  std::string hotkeys;
};

TEST_F(GraphicsMenuTest, EveryMenuHasItsItemsAndHotkeys) {
  const std::vector<MenuRow> rows = {
      {menu_kind::kDisplay, "Display", {"X-Hairs", "H-Flip", "V-Flip", "Zoom", "Crop", "Smoothing", "Negative", "Quit"}, "XHVZCSNQ"},
      {menu_kind::kFocus,
       "Focus",
       {"Located", "", "Full Frame", "Planet", "Dim", "B-Spot", "", "Pause", "Contrast", "Update", "Grab", "Toggle Hot", "",
        "eXit"},
       "L-FPDB- CUGT-X"},
      {menu_kind::kXHairs,
       "X-Hairs",
       {"Set Position", "Centroid", "Position", "Background", "Toggle Box", "+ Magnitude", "- Magnitude", "Quit"},
       "SCPBT=-Q"},
      {menu_kind::kZoom, "Zoom", {"Zoom", "Replicate", "Quit"}, "ZRQ"},
      {menu_kind::kCrop, "Crop", {"Crop", "Toggle Hot", "Quit"}, "CTQ"},
      {menu_kind::kGuide, "Guide", {"Guide to Cent.", "Guide to XHair", "Quit-Abort"}, "CXQ"},
  };
  for (const MenuRow& r : rows) {
    SCOPED_TRACE(r.title);
    GraphicsMenu m = menu_of_kind(r.kind);
    EXPECT_EQ(m.title, r.title);
    ASSERT_EQ(m.items.size(), r.labels.size());
    for (size_t i = 0; i < m.items.size(); ++i) {
      EXPECT_EQ(m.items[i].label, r.labels[i]);
      EXPECT_EQ(m.items[i].hotkey, r.hotkeys[i]);
      EXPECT_EQ(m.items[i].enabled, !r.labels[i].empty());
    }
  }
  // An unknown kind such as 7 gives an empty menu, and kind 0 maps to kNone.
  EXPECT_TRUE(menu_of_kind(7).items.empty());
  EXPECT_EQ(menu_of_kind(0).kind, menu_kind::kNone);
}

TEST_F(GraphicsMenuTest, SizesFollowTheLongestTextAndTheFont) {
  GraphicsMenu d = menu_of_kind(menu_kind::kDisplay);  // "Smoothing": 9 characters
  // Width = (longest text + 2) x 8 + 6. "Smoothing" gives (9 + 2) x 8 + 6 = 94. Guide's
  // 14-character items give 134. Items are the 8-pixel font plus 2 high, the bar the font plus 6.
  EXPECT_EQ(d.title_width, (9 + 2) * 8 + 6);
  EXPECT_EQ(d.item_height, 8 + 2);
  EXPECT_EQ(d.bar_height, 8 + 6);
  EXPECT_EQ(d.x, 4);
  EXPECT_EQ(d.y, 10);
  EXPECT_EQ(menu_of_kind(menu_kind::kGuide).title_width, (14 + 2) * 8 + 6);
}

TEST_F(GraphicsMenuTest, BarIsDrawnWithItsTitleAndNoItemHighlighted) {
  open(4);
  const GraphicsMenu& m = graphics_menu();
  EXPECT_EQ(m.kind, menu_kind::kDisplay);
  EXPECT_FALSE(m.list_open);
  EXPECT_EQ(m.highlighted, -1);
  const PixelBox b = menu_bar_box();
  // Outline in the highest colour, filled with a quarter of it.
  EXPECT_EQ(pc::graphics::get_pixel(b.left, b.top), 15);
  // On card 4 the highest colour is 15, and the fill is the integer quarter, 3.
  EXPECT_EQ(pc::graphics::get_pixel(b.left + 1, b.top + 1), 15 / 4);
}

TEST_F(GraphicsMenuTest, KeysOpenMoveAndSelect) {
  open(4);
  type(pc::key::kEnter);
  // Enter on the closed bar opens the list with item 0 highlighted and returns no code. Tab moves
  // to item 1 (H-Flip), and Enter picks its hotkey and closes the list.
  EXPECT_EQ(step(), gkey::kNone);
  EXPECT_TRUE(graphics_menu().list_open);
  EXPECT_EQ(graphics_menu().highlighted, 0);
  type(pc::key::kTab);
  EXPECT_EQ(step(), gkey::kNone);
  EXPECT_EQ(graphics_menu().highlighted, 1);
  type(pc::key::kEnter);
  EXPECT_EQ(step(), gkey::of_char('H'));
  EXPECT_FALSE(graphics_menu().list_open);
  // Closed: letters and Esc pass through, arrows give their scan codes.
  type('s');
  EXPECT_EQ(step(), gkey::of_char('s'));
  type(pc::key::kEsc);
  EXPECT_EQ(step(), gkey::kEscCode);
  type(pc::key::kDown);
  // A closed menu passes arrows through as their scan code, the key's high byte.
  EXPECT_EQ(step(), pc::key::kDown >> 8);
  EXPECT_FALSE(graphics_menu().list_open);
  // Without full codes Down opens the list, and only the low byte comes back.
  type(pc::key::kDown);
  // With menu_step(false), Down opens the list instead of being passed through.
  EXPECT_EQ(menu_step(false), gkey::kNone);
  EXPECT_TRUE(graphics_menu().list_open);
  type(pc::key::kEsc);
  EXPECT_EQ(step(), gkey::kNone);
  EXPECT_FALSE(graphics_menu().list_open);
  type('x');
  EXPECT_EQ(menu_step(false), 'x');
}

TEST_F(GraphicsMenuTest, OpenListTakesOnlyHotkeys) {
  open(4);
  type(pc::key::kEnter);
  step();
  type('w');
  // While the list is open, a letter that is no item's hotkey is swallowed and the list stays
  // open.
  EXPECT_EQ(step(), gkey::kNone);
  EXPECT_TRUE(graphics_menu().list_open);
  type('q');
  // Lowercase 'q' matches Quit's 'Q', and the key comes back as typed.
  EXPECT_EQ(step(), gkey::of_char('q'));
  EXPECT_FALSE(graphics_menu().list_open);
}

TEST_F(GraphicsMenuTest, TabStopsAtTheLastEnabledItemAndSkipsSeparators) {
  open(4);
  show_menu(menu_kind::kFocus);
  type(pc::key::kEnter);
  step();
  EXPECT_EQ(graphics_menu().highlighted, 0);
  type(pc::key::kTab);
  step();
  // Tab from item 0 skips the separator at 1 and lands on 2.
  EXPECT_EQ(graphics_menu().highlighted, 2);  // past the separator
  for (int i = 0; i < 20; ++i) {
    type(pc::key::kTab);
    step();
  }
  // Twenty more Tabs stop at item 13, eXit, the last enabled item, with no wrap. Shift-Tab then
  // skips separator 12 to reach 11, Toggle Hot.
  EXPECT_EQ(graphics_menu().highlighted, 13);
  type(pc::key::kShiftTab);
  step();
  EXPECT_EQ(graphics_menu().highlighted, 11);
  type(pc::key::kEnter);
  EXPECT_EQ(step(), gkey::of_char('T'));
}

TEST_F(GraphicsMenuTest, ClosingTheListRestoresTheScreen) {
  open(4);
  const PixelBox list = menu_list_box();
  // The list area is captured while the list is closed; closing the list must put back exactly
  // these colours.
  auto before = pc::graphics::get_image(list.left, list.top, list.right, list.bottom);
  type(pc::key::kEnter);
  step();
  auto open_list = pc::graphics::get_image(list.left, list.top, list.right, list.bottom);
  EXPECT_NE(open_list.colours, before.colours);
  type(pc::key::kEsc);
  step();
  auto after = pc::graphics::get_image(list.left, list.top, list.right, list.bottom);
  EXPECT_EQ(after.colours, before.colours);
}

TEST_F(GraphicsMenuTest, MouseOnBarAndItems) {
  open(4);
  const PixelBox bar = menu_bar_box();
  // A click on the bar opens the list with item 0 highlighted.
  EXPECT_EQ(click(centre_x(bar), centre_y(bar)), gkey::kNone);
  EXPECT_TRUE(graphics_menu().list_open);
  EXPECT_EQ(graphics_menu().highlighted, 0);
  // A click on "Zoom" picks it.
  const PixelBox zoom = menu_item_box(3);
  EXPECT_EQ(click(centre_x(zoom), centre_y(zoom)), gkey::of_char('Z'));
  EXPECT_FALSE(graphics_menu().list_open);
  // Pressing the bar, moving down the list while held, releasing on "Crop".
  move(centre_x(bar), centre_y(bar));
  button(true);
  EXPECT_EQ(step(), gkey::kNone);
  const PixelBox vflip = menu_item_box(2);
  move(centre_x(vflip), centre_y(vflip));
  EXPECT_EQ(step(), gkey::kNone);
  EXPECT_EQ(graphics_menu().highlighted, 2);
  const PixelBox crop = menu_item_box(4);
  move(centre_x(crop), centre_y(crop));
  button(false);
  EXPECT_EQ(step(), gkey::of_char('C'));
  // Without full codes a mouse pick gives the hotkey alone.
  click(centre_x(bar), centre_y(bar));
  move(centre_x(vflip), centre_y(vflip));
  button(true);
  menu_step(false);
  button(false);
  EXPECT_EQ(menu_step(false), 'V');
}

TEST_F(GraphicsMenuTest, PressElsewhereClosesTheList) {
  open(4);
  const PixelBox bar = menu_bar_box();
  click(centre_x(bar), centre_y(bar));
  ASSERT_TRUE(graphics_menu().list_open);
  const DisplayView& v = current_view();
  // On the image: the list closes and no drag starts.
  EXPECT_EQ(click(v.left + 200, v.top + 100), gkey::kNone);
  EXPECT_FALSE(graphics_menu().list_open);
}

TEST_F(GraphicsMenuTest, DragOnTheImageGivesPressDragRelease) {
  open(4);
  const DisplayView v = current_view();
  move(v.left + 10, v.top + 20);
  button(true);
  EXPECT_EQ(step(), gkey::kPress);
  // Screen offsets become image coordinates as offset x reduce / expand. For example, expand 2 and
  // reduce 1 map an offset of 10 to column 5.
  EXPECT_EQ(mouse_state().click_img_x, 10 * v.reduce_x / v.expand_x);
  EXPECT_EQ(mouse_state().click_img_y, 20 * v.reduce_y / v.expand_y);
  move(v.left + 30, v.top + 40);
  EXPECT_EQ(step(), gkey::kDrag);
  EXPECT_EQ(mouse_state().click_img_x, 30 * v.reduce_x / v.expand_x);
  // The pointer cannot leave the image while dragging.
  move(v.left + v.width + 50, v.top + 40);
  EXPECT_EQ(step(), gkey::kDrag);
  EXPECT_EQ(mouse_state().click_img_x, (v.width - 1) * v.reduce_x / v.expand_x);
  button(false);
  EXPECT_EQ(step(), gkey::kRelease);
  // Free again: the whole screen.
  move(600, 400);
  int x = 0, y = 0;
  poll_mouse();
  pointer_pixel(x, y);
  EXPECT_EQ(x, 600);
}

TEST_F(GraphicsMenuTest, OnlyTheChosenButtonCounts) {
  open(4);
  // A mask of 2 selects button 1, so a left click on the bar leaves the list closed and a right
  // click opens it.
  mouse_select_mask() = 2;  // Mouse_left "Right"
  const PixelBox bar = menu_bar_box();
  EXPECT_EQ(click(centre_x(bar), centre_y(bar)), gkey::kNone);
  EXPECT_FALSE(graphics_menu().list_open);
  move(centre_x(bar), centre_y(bar));
  button(true, 1);
  step();
  button(false, 1);
  step();
  EXPECT_TRUE(graphics_menu().list_open);
}

TEST_F(GraphicsMenuTest, NoMouseMeansKeysOnly) {
  // With the mouse removed and detected again, the keyboard alone still opens the list and picks
  // with a hotkey.
  pc::mouse().set_present(false);
  detect_mouse();
  open(4);
  type(pc::key::kEnter);
  step();
  EXPECT_TRUE(graphics_menu().list_open);
  type('n');
  EXPECT_EQ(step(), gkey::of_char('n'));
}

TEST_F(GraphicsMenuTest, SoftPointerOnVesaDrawsTheArrowAndRestores) {
  configure_video(true);
  open(5);
  ASSERT_EQ(graphics_state().adapter, AdapterClass::Vesa);
  EXPECT_TRUE(mouse_state().soft_cursor);
  // The pointer is hidden while the grey patch is drawn, so the saved background under the arrow
  // is the patch and not the old screen.
  hide_pointer();
  const int top = pc::graphics::max_color();
  // A plain area away from the image.
  pc::graphics::set_fill_style(1, 7);
  pc::graphics::bar(600, 440, 630, 470);
  set_pointer_position(600, 440);
  auto before = pc::graphics::get_image(600, 440, 609, 455);
  show_pointer();
  // Row 0: screen mask 9FFFh draws columns 0 and 1 (in colour 0) and keeps the rest.
  EXPECT_EQ(pc::graphics::get_pixel(600, 440), 0);
  EXPECT_EQ(pc::graphics::get_pixel(602, 440), 7);
  EXPECT_EQ(pc::graphics::get_pixel(601, 441), top);  // cursor mask 2000h
  EXPECT_EQ(pc::graphics::get_pixel(600, 441), 0);    // outline
  EXPECT_EQ(pc::graphics::get_pixel(609, 441), 7);    // outside the arrow
  hide_pointer();
  // Hiding puts back exactly the pixels that were under the arrow.
  EXPECT_EQ(pc::graphics::get_image(600, 440, 609, 455).colours, before.colours);
  // Motion moves it: 8 pixels across and down.
  show_pointer();
  move(608, 448);
  poll_mouse();
  // Moving 8 pixels right and down updates acc_x and acc_y. The arrow is redrawn at (609, 449),
  // and its old spot, (601, 441), is back to the patch colour 7.
  EXPECT_EQ(mouse_state().acc_x, 608);
  EXPECT_EQ(mouse_state().acc_y, 448);
  EXPECT_EQ(pc::graphics::get_pixel(609, 449), top);
  EXPECT_EQ(pc::graphics::get_pixel(601, 441), 7);
  hide_pointer();
}

TEST_F(GraphicsMenuTest, NarrowScreenHalvesTheDriverX) {
  configure_video(false);
  settings().Video_card = 3;  // MCGA 320 x 200
  settings().Photo_mode = 0;
  ASSERT_TRUE(detect_adapter());
  ASSERT_TRUE(display_current_image());
  ASSERT_EQ(graphics_state().adapter, AdapterClass::Mcga);
  set_pointer_position(0, 0);
  // On the 320-wide MCGA screen the driver still counts 640 across, so x = 400 becomes pixel 200,
  // while y = 100 stays 100.
  move(400, 100);  // driver units: 640 across
  poll_mouse();
  int x = 0, y = 0;
  pointer_pixel(x, y);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 100);
}

TEST(MouseMickeys, DriverRatioIsEightPerEightAcrossSixteenDown) {
  pc::Mouse& m = pc::mouse();
  m.set_present(true);
  m.reset();
  m.set_x_limits(0, 639);
  m.set_y_limits(0, 479);
  m.set_position(0, 0);
  int dx = 0, dy = 0;
  // The first motion call is made after set_position and its result is thrown away. The call after
  // host_move then gives 40 across but 80 down for an equal move of 40 on both axes.
  m.motion(dx, dy);
  m.host_move(40, 40);
  m.motion(dx, dy);
  EXPECT_EQ(dx, 40);
  EXPECT_EQ(dy, 80);
  m.set_present(false);
}

}  // namespace
