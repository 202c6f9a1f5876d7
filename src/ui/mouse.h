// The mouse as the whole program sees it: presence, the selecting button, the
// pointer, and the polled position and button. The text-mode state machines of
// the menu bar, lists and dialogs read it through mouse_event().
#pragma once
#include <cstdint>

namespace tarvek {

struct MouseState {
  bool present = false;
  bool ps2 = false;          // driver type flags
  bool serial = false;
  bool graphics = false;     // graphics-mode behaviour
  bool soft_cursor = false;  // the program draws the pointer (MCGA and VESA classes)
  bool visible = false;
  int x = 0, y = 0;          // driver position (text mode: 8 units a cell)
  int acc_x = 0, acc_y = 0;  // accumulated position of the software pointer
  int min_x = 0, max_x = 639, min_y = 0, max_y = 199;
  bool pressed = false;      // the selecting button is down (the mask is mouse_select_mask())
  int click_img_x = 0, click_img_y = 0;
  // State variables of the machines.
  int bar_state = 0;
  int list_state = 0;
  int dialog_state = 0;
  int menu_state = 0;
};

MouseState& mouse_state();

// Reads position and buttons; returns pressed.
bool poll_mouse();

// One edge of the selecting button, in 1-based text cells.
enum class MouseAction { None, Press, Held, Release };
struct MouseEvent {
  MouseAction action = MouseAction::None;
  int col = 0, row = 0;
};
// Polls the mouse (nothing without one) and reports what changed.
MouseEvent mouse_event();
// Forgets a half-seen click (after a window closed under the pointer).
void reset_mouse_edges();

// Waits for a key or for a click (press and release); true when the key was Esc.
bool wait_key_or_click();

// Gives the driver the limits held in mouse_state() (functions 7 and 8).
void apply_pointer_limits();
// Puts the pointer at (x, y) and clears the accumulated position (function 4).
void set_pointer_position(int x, int y);

bool detect_mouse();
bool mouse_present();
void show_pointer();
void hide_pointer();

}  // namespace tarvek
