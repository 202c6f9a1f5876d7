/*
 * Polls the mouse driver and turns its position and selecting button into edge events in text
 * cells. One shared MouseState holds the state, together with file-local edge and remainder
 * values. detect_mouse resets all of it, poll_mouse refreshes position and button, and mouse_event
 * compares the button with the previous event to report press, hold or release. In graphics modes
 * with a program-drawn pointer, driver motion is accumulated into acc_x and acc_y, and the pointer
 * is redrawn when that position changes.
 */
#include "ui/mouse.h"

#include <algorithm>

#include "core/settings.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "ui/menu.h"
#include "ui/soft_pointer.h"
#include "ui/unattended.h"

namespace tarvek {

namespace {
constexpr int kTextCell = 8;  // driver units per text cell
// Button state at the last mouse_event or reset_mouse_edges; edges are found against it.
bool g_was_pressed = false;
// Mickeys not yet turned into a whole unit of the accumulated position.
int g_rest_x = 0, g_rest_y = 0;

bool drawn_by_program() {
  const MouseState& m = mouse_state();
  return m.graphics && m.soft_cursor;
}

// Adds the motion counters to the software pointer's position, at the
// driver's ratio, and keeps it inside the limits.
bool accumulate_motion() {
  MouseState& m = mouse_state();
  int dx = 0, dy = 0;
  pc::mouse().motion(dx, dy);
  // Motion is scaled by 8 and then divided by the mickeys-per-8 ratio, and the remainder is
  // carried so slow movement is not lost. If the ratio were 16, a motion of 3 would add 24, giving
  // 1 unit and keeping 8.
  g_rest_x += dx * 8;
  g_rest_y += dy * 8;
  const int ux = g_rest_x / pc::kMickeysPer8X, uy = g_rest_y / pc::kMickeysPer8Y;
  g_rest_x -= ux * pc::kMickeysPer8X;
  g_rest_y -= uy * pc::kMickeysPer8Y;
  const int old_x = m.acc_x, old_y = m.acc_y;
  m.acc_x = std::clamp(m.acc_x + ux, m.min_x, m.max_x);
  m.acc_y = std::clamp(m.acc_y + uy, m.min_y, m.max_y);
  // True only when the clamped position changed, so a pointer pressed against a limit is not
  // redrawn.
  return m.acc_x != old_x || m.acc_y != old_y;
}
}  // namespace

MouseState& mouse_state() {
  static MouseState s;
  return s;
}

bool detect_mouse() {
  MouseState& m = mouse_state();
  // The whole state, including limits and visibility, is reset before the driver reset reports
  // whether a mouse is present.
  m = MouseState{};
  m.present = pc::mouse().reset();
  g_was_pressed = false;
  return m.present;
}

bool mouse_present() { return mouse_state().present; }

// Show and hide return at once when the pointer is already in that state; visibility is a flag,
// not a count, so calls need not be balanced.
void show_pointer() {
  MouseState& m = mouse_state();
  if (!m.present || m.visible) return;
  if (drawn_by_program())
    draw_soft_pointer(m.acc_x, m.acc_y);
  else
    pc::mouse().show();
  m.visible = true;
}

void hide_pointer() {
  MouseState& m = mouse_state();
  if (!m.present || !m.visible) return;
  if (drawn_by_program())
    erase_soft_pointer();
  else
    pc::mouse().hide();
  m.visible = false;
}

void apply_pointer_limits() {
  MouseState& m = mouse_state();
  if (!m.present) return;
  pc::mouse().set_x_limits(m.min_x, m.max_x);
  pc::mouse().set_y_limits(m.min_y, m.max_y);
  // acc_x and acc_y are kept apart from the driver position, so they must be clamped to the new
  // limits here as well.
  m.acc_x = std::clamp(m.acc_x, m.min_x, m.max_x);
  m.acc_y = std::clamp(m.acc_y, m.min_y, m.max_y);
}

void set_pointer_position(int x, int y) {
  MouseState& m = mouse_state();
  if (!m.present) return;
  pc::mouse().set_position(x, y);
  m.acc_x = std::clamp(x, m.min_x, m.max_x);
  m.acc_y = std::clamp(y, m.min_y, m.max_y);
  int dx = 0, dy = 0;
  pc::mouse().motion(dx, dy);  // read once so that only later motion counts
  g_rest_x = g_rest_y = 0;
}

bool poll_mouse() {
  MouseState& m = mouse_state();
  if (!m.present) return false;
  int buttons = 0;
  pc::mouse().state(m.x, m.y, buttons);
  // accumulate_motion runs whenever the program draws the pointer, even while it is hidden, so the
  // position stays current; drawing needs it to be visible too.
  if (drawn_by_program() && accumulate_motion() && m.visible) draw_soft_pointer(m.acc_x, m.acc_y);
  m.pressed = (buttons & mouse_select_mask()) != 0;
  return m.pressed;
}

MouseEvent mouse_event() {
  MouseEvent e;
  if (!mouse_present()) return e;
  bool down = poll_mouse();
  const MouseState& m = mouse_state();
  // Driver units become 1-based cells: x from 0 to 7 is column 1, and x 632 is column 80.
  e.col = m.x / kTextCell + 1;
  e.row = m.y / kTextCell + 1;
  if (down && !g_was_pressed)
    e.action = MouseAction::Press;
  else if (down)
    e.action = MouseAction::Held;
  else if (g_was_pressed)
    e.action = MouseAction::Release;
  g_was_pressed = down;
  return e;
}

// Treating the current button as already seen means a button held while a window closes yields
// Held and then Release, never a fresh Press.
void reset_mouse_edges() { g_was_pressed = mouse_present() && poll_mouse(); }

bool wait_key_or_click() {
  bool armed = false;
  for (;;) {
    if (nobody_to_answer()) return true;
    // Any key ends the wait. A click needs a press seen here before the release, so a release left
    // over from an earlier press is ignored.
    if (pc::keyboard().key_available()) return (pc::keyboard().read_key() & 0xFF) == 27;
    MouseEvent e = mouse_event();
    if (e.action == MouseAction::Press) armed = true;
    if (e.action == MouseAction::Release && armed) return false;
    update_clock();
    pc::idle();
  }
}

}  // namespace tarvek
