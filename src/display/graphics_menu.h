// The pull-down menu of the graphics screens, the pointer on those screens,
// and the one stream of key codes that keys and mouse give there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/graphics.h"

namespace tarvek {

// Key codes of menu_step in full-code mode: below 256 the scan code of an
// extended key, 256 + character for an ordinary key, and the three mouse
// codes of a drag inside the image; 0 when nothing happened.
namespace gkey {
constexpr uint16_t kNone = 0;
constexpr uint16_t kChar = 256;
constexpr uint16_t kPress = 513;
constexpr uint16_t kDrag = 514;
constexpr uint16_t kRelease = 515;
constexpr uint16_t kEscCode = kChar + 27;
constexpr uint16_t of_char(char c) { return static_cast<uint16_t>(kChar + static_cast<unsigned char>(c)); }
}  // namespace gkey

// The pointer keys of the graphics screens: an arrow moves by one pixel, Ctrl
// with an arrow by `large`, the keypad digits 8 2 4 6 and the letters i m j k
// by `keypad`. True when code is one of them; dx, dy say by how much.
bool pointer_step(uint16_t code, int large, int keypad, int& dx, int& dy);
// The step of Ctrl with an arrow: 1, or with cursor acceleration five pixels
// for every 500 rows and columns of the image, begun.
int large_step(bool cursor_acc, int rows, int columns);

// The menus by kind.
namespace menu_kind {
constexpr int kNone = 0;
constexpr int kDisplay = 1;
constexpr int kFocus = 2;
constexpr int kXHairs = 3;
constexpr int kZoom = 4;
constexpr int kCrop = 5;
constexpr int kGuide = 6;
}  // namespace menu_kind

struct GraphicsMenuItem {
  std::string label;  // empty: a separator
  bool enabled = true;
  char hotkey = 0;
};

struct GraphicsMenu {
  int kind = menu_kind::kNone;
  std::string title;
  std::vector<GraphicsMenuItem> items;
  int x = 4, y = 10;
  int title_width = 0;
  int item_height = 0;
  int bar_height = 0;
  bool list_open = false;
  int highlighted = -1;
  pc::graphics::SavedImage saved;  // the screen under the open list
  bool list_held = false;          // taken off the screen while the screen under it is redrawn
  int hold_depth = 0;
};
GraphicsMenu& graphics_menu();

// The title, items and hotkeys of a kind (an empty menu for other kinds).
GraphicsMenu menu_of_kind(int kind);

// Builds and draws the menu bar of a screen; other kinds draw nothing.
void show_menu(int kind);
// Closes the list and clears the bar.
void hide_menu();
// Closes the list only (the bar stays).
void close_menu_list();
// A screen that redraws what lies under an open list takes the list off
// first (hold) and puts it back over the new picture afterwards.
void hold_menu_list(bool hold);
// Draws the bar again (after the screen under it was redrawn).
void redraw_menu_bar();
// One step of mouse and keys on a graphics screen. With full_codes false only
// the low byte of the code is returned.
uint16_t menu_step(bool full_codes);

// The box of the bar and of the open list, in screen pixels (inclusive).
struct PixelBox {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};
PixelBox menu_bar_box();
PixelBox menu_list_box();
// The screen box of item i of the open list.
PixelBox menu_item_box(int i);

// Graphics or text behaviour of the mouse (entering and leaving graphics).
void set_mouse_mode(bool graphics);
// Restricts the pointer to the image view, or gives it the whole screen.
void limit_pointer_to_image(bool on);
// The pointer's position in screen pixels (after poll_mouse).
void pointer_pixel(int& x, int& y);
// Image coordinates of a screen point relative to the window's first row and
// column (what click_img_x and click_img_y hold after a mouse event).
void screen_to_image(int x, int y, int& img_x, int& img_y);

}  // namespace tarvek
