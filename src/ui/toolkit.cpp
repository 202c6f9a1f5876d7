// Start-up, redraw and the menu bar's step of the main loop.
#include "ui/toolkit.h"

#include <cstdint>

#include "core/settings.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/text_screen.h"
#include "ui/boxes.h"
#include "ui/menu.h"
#include "ui/mouse.h"
#include "ui/screen.h"
#include "ui/status.h"
#include "ui/ui_settings.h"

namespace tarvek {

namespace {
// init_text_screen records the cursor shape here and restore_text_mode puts it back; before init,
// restore sets the normal shape.
uint16_t g_saved_cursor_shape = pc::TextScreen::kCursorNormal;

// A display without colour shows the monochrome scheme, whatever the setting.
int scheme_for_display() {
  constexpr int kMonochromeScheme = 1;
  return pc::text_screen().monochrome() ? kMonochromeScheme : ui_video_color();
}
}  // namespace

void init_toolkit() {
  // The saved rectangles are forgotten and the log holds only the welcome lines; both info boxes
  // (0 and 1) and the progress box are then closed.
  clear_window_stack();
  clear_log();
  log_messages(welcome_lines());
  set_current_menu_title(0);
  set_alert_top(3);
  for (int box = 0; box < 2; ++box) info_close(true, box);
  progress_close();
}

void init_text_screen() {
  g_saved_cursor_shape = pc::text_screen().cursor_shape();
  select_colour_scheme(scheme_for_display());
  apply_mouse_left();
  pc::text_screen().set_cursor_shape(pc::TextScreen::kCursorOff);
}

void restore_text_mode() { pc::text_screen().set_cursor_shape(g_saved_cursor_shape); }

void redraw_screen() {
  // The scheme is chosen before the clear, so that screen_attr() is that scheme's screen colour.
  select_colour_scheme(scheme_for_display());
  // Saved rectangles would hold cells of the old screen, so they are forgotten before the clear.
  clear_window_stack();
  pc::text_screen().clear(screen_attr());
  pc::text_screen().set_cursor_shape(pc::TextScreen::kCursorOff);
  draw_menu_bar();
  draw_status_panel();
}

void menu_bar_step() {
  // A waiting key takes priority; the mouse is not polled in the same step.
  if (pc::keyboard().key_available()) {
    menu_bar_key(pc::keyboard().read_key());
    return;
  }
  MouseEvent e = mouse_event();
  // Only a press on row 1 over a menu title opens that menu; a non-empty log is cleared first.
  if (e.action == MouseAction::Press && e.row == 1 && menu_title_at(e.col) >= 0) {
    if (!log_lines().empty()) clear_log();
    set_current_menu_title(menu_title_at(e.col));
    open_current_menu();
    return;
  }
  // Idles only when neither a key nor a title press was handled.
  pc::idle();
}

}  // namespace tarvek
