#include "ui/mouse.h"

#include "core/settings.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "ui/menu.h"
#include "ui/unattended.h"

namespace tarvek {

namespace {
constexpr int kTextCell = 8;  // driver units per text cell
bool g_was_pressed = false;
}  // namespace

MouseState& mouse_state() {
  static MouseState s;
  return s;
}

bool detect_mouse() {
  MouseState& m = mouse_state();
  m = MouseState{};
  m.present = pc::mouse().reset();
  g_was_pressed = false;
  return m.present;
}

bool mouse_present() { return mouse_state().present; }

void show_pointer() {
  MouseState& m = mouse_state();
  if (!m.present || m.visible) return;
  pc::mouse().show();
  m.visible = true;
}

void hide_pointer() {
  MouseState& m = mouse_state();
  if (!m.present || !m.visible) return;
  pc::mouse().hide();
  m.visible = false;
}

bool poll_mouse() {
  MouseState& m = mouse_state();
  if (!m.present) return false;
  int buttons = 0;
  pc::mouse().state(m.x, m.y, buttons);
  m.pressed = (buttons & mouse_select_mask()) != 0;
  return m.pressed;
}

MouseEvent mouse_event() {
  MouseEvent e;
  if (!mouse_present()) return e;
  bool down = poll_mouse();
  const MouseState& m = mouse_state();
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

void reset_mouse_edges() { g_was_pressed = mouse_present() && poll_mouse(); }

bool wait_key_or_click() {
  bool armed = false;
  for (;;) {
    if (nobody_to_answer()) return true;
    if (pc::keyboard().key_available()) return (pc::keyboard().read_key() & 0xFF) == 27;
    MouseEvent e = mouse_event();
    if (e.action == MouseAction::Press) armed = true;
    if (e.action == MouseAction::Release && armed) return false;
    update_clock();
    pc::idle();
  }
}

}  // namespace tarvek
