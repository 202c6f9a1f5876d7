#include "core/program.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/image_buffer.h"
#include "core/subsystems.h"
#include "pc/clock.h"
#include "pc/dosfs.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/speaker.h"
#include "pc/text_screen.h"

namespace tarvek {

namespace {
constexpr long kMinimumFreeMemory = 14000;
// A tick count that goes back by no more than this is jitter, not midnight.
constexpr uint32_t kMidnightSlack = 36;
constexpr const char* kGoodbye = "Bye from the VARN TARVEK Camera Software\n";

struct TickState {
  uint32_t last_raw = 0;
  uint32_t day_offset = 0;
  bool started = false;
};
TickState g_ticks;

struct DateCheck {
  int32_t seconds = 0;
  int32_t day_key = 0;
};
DateCheck g_date_check;

int32_t seconds_now() {
  pc::TimeOfDay t = pc::clock().time_of_day();
  return t.hour * 3600 + t.minute * 60 + t.second;
}

int32_t day_key_of(const pc::Date& d) { return (d.year * 12 + d.month) * 31 + d.day; }

void play(int hz, int ms) { pc::speaker().tone(hz, ms); }

void break_handler() {
  shutdown_program();
  pc::terminate_process(0);
}
}  // namespace

ProgramState& program_state() {
  static ProgramState s;
  return s;
}

// ---- clock helpers ----

void reset_tick_state() { g_ticks = TickState{}; }

uint32_t read_ticks() {
  uint32_t raw = pc::clock().bios_ticks();
  if (!g_ticks.started) {
    g_ticks.started = true;
    g_ticks.last_raw = raw;
  }
  if (raw + kMidnightSlack < g_ticks.last_raw) g_ticks.day_offset += pc::kTicksPerDay;
  g_ticks.last_raw = raw;
  return raw + g_ticks.day_offset;
}

uint32_t hundredths_to_ticks(int32_t hundredths) {
  return static_cast<uint32_t>(static_cast<double>(hundredths) * pc::kTicksPerSecond / 100.0);
}

void wait_ticks(uint32_t count) {
  uint32_t start = read_ticks();
  while (read_ticks() - start < count) {
    if (esc_pending()) return;
    pc::idle();  // until the next tick or a key
  }
}

void fix_date_rollover() {
  int32_t seconds = seconds_now();
  pc::Date d = pc::clock().date();
  int32_t key = day_key_of(d);
  if (seconds + 3600 < g_date_check.seconds && key == g_date_check.day_key) {
    pc::Date n = d;
    if (++n.day > pc::days_in_month(n.year, n.month)) {
      n.day = 1;
      if (++n.month > 12) {
        n.month = 1;
        ++n.year;
      }
    }
    pc::clock().set_date(n);
  }
  g_date_check.seconds = seconds;
  g_date_check.day_key = key;
}

void record_start_time() {
  g_date_check.seconds = seconds_now();
  g_date_check.day_key = day_key_of(pc::clock().date());
}

int flush_keyboard() {
  // The BIOS ring holds an extended key as one word, so one take empties it.
  while (pc::keyboard().try_read()) {
  }
  return 0;
}

// ---- sounds ----

int beep_done() {
  bool on = annunciator_on();
  if (on) {
    for (int i = 0; i < 3; ++i) {
      play(440, 200);
      play(0, 20);
    }
    play(349, 500);
  }
  return on ? 1 : 0;
}

void beep_rising() {
  if (!annunciator_on()) return;
  play(440, 200);
  play(880, 200);
  play(0, 200);
}

void beep_falling() {
  if (!annunciator_on()) return;
  play(880, 200);
  play(440, 200);
  play(0, 200);
}

// ---- number helpers ----

double bcd_to_value(uint32_t bcd) {
  double v = 0;
  for (int shift = 28; shift >= 0; shift -= 4) v = v * 10 + ((bcd >> shift) & 0xF);
  return v / 100.0;
}

int dash_to_empty(char* s) {
  if (std::strcmp(s, "-") == 0) s[0] = 0;
  return static_cast<int>(std::strlen(s));
}

int dash_to_empty(std::string& s) {
  if (s == "-") s.clear();
  return static_cast<int>(s.size());
}

double vector_angle(double x, double y) {
  if (std::sqrt(x * x + y * y) <= 0.1) return 0;
  if (std::fabs(y) > 0.01) {
    double a = std::atan(x / y) * -57.29578;
    if (y > 0) a += 180;
    if (a < 0) a += 360;
    return a;
  }
  return x > 0 ? 90 : 270;
}

double angle_difference(double a, double b) {
  while (a < b) a += 360;
  double d = a - b;
  if (d >= 180) d -= 360;
  return d;
}

// ---- start-up, loop, shutdown ----

bool memory_sufficient(bool init_ok, long free_bytes, std::string& message) {
  if (init_ok && free_bytes >= kMinimumFreeMemory) return true;
  int32_t kb = static_cast<int32_t>((kMinimumFreeMemory - free_bytes + 1023) / 1024);
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "TARVEK: Insufficient memory to run.\n        Freeing up an additional %ldK bytes may fix this.\n",
                static_cast<long>(kb));
  message = buf;
  if (!init_ok) message = message.substr(0, message.find('\n') + 1);
  return false;
}

bool init_program() {
  ProgramState& s = program_state();
  clear_focus_state();
  s.quit_requested = 0;
  s.program_mode = ProgramMode::Menu;
  clear_display_state();
  reset_exposure_state();
  init_toolkit();
  register_drivers();
  bool ok = init_image_memory();
  // The DOS critical-error handler only records the code; the failing call then
  // returns an error to its caller.
  pc::install_critical_error_handler([](int code) { program_state().critical_error_code = static_cast<int16_t>(code & 0xFF); });
  pc::install_break_handler(break_handler);
  reset_tick_state();
  record_start_time();
  detect_mouse();
  reset_link_state();
  return ok;
}

int program_main() {
  ProgramState& s = program_state();
  bool init_ok = init_program();
  long free_bytes = static_cast<long>(free_conventional_memory());
  if (memory_sufficient(init_ok, free_bytes, s.exit_message)) {
    bool config_ok = load_configuration();
    bool adapter_ok = detect_adapter();
    init_camera_models();
    init_text_screen();
    open_link(0);
    ao_centre();
    pc::clock().sleep_ms(100);
    redraw_screen();
    if (!config_ok)
      alert("The configuration file TARVEK.CFG was either not found or was damaged.  All parameters will be initialized to default values.");
    if (!adapter_ok)
      alert("The graphics routines did not detect a suitable graphics format.  Try using the PC command to indicate the graphics capability of your PC.");
    if (configured_link_type() != 0) establish_link();
    highlight_first_menu();
    flush_keyboard();
    status_data_line(memory_status_line());
    if (mouse_present()) show_pointer();
    do {
      mode_loop_turn();
    } while (s.quit_requested == 0);
    save_configuration();
  }
  shutdown_program();
  return 0;
}

void mode_loop_turn() {
  ProgramState& s = program_state();
  switch (s.program_mode) {
    case ProgramMode::Menu:
      update_temperature();
      update_clock();
      check_power();
      menu_bar_step();
      break;
    case ProgramMode::Display:
      if (handle_display_keys()) close_graphics();
      break;
    case ProgramMode::Focus: {
      bool leave = false;
      focus_key_step(leave);
      int code = 0;
      if (leave) {
        code = focus_exit();
        clear_focus_state();
        close_graphics();
        restore_filter_position();
      } else {
        code = focus_step();
        if (code == 0) {
          if (focus_note_pending()) {
            draw_focus_note();
            clear_focus_note();
          }
        } else {
          focus_exit();
          clear_focus_state();
          close_graphics();
          restore_filter_position();
          if (code == -44) {
            char buf[80];
            std::snprintf(buf, sizeof buf, "AutoGrab Focus complete after %d images.", focus_images_taken());
            status_data_line(buf);
          }
        }
      }
      report_camera_error(code);
      break;
    }
    case ProgramMode::XHairs:
    case ProgramMode::Zoom:
    case ProgramMode::Crop:
      if (viewer_step(static_cast<int>(s.program_mode))) {
        close_graphics_menu();
        s.program_mode = ProgramMode::Display;
        show_display_menu();
      }
      break;
    default:
      // Screens with loops of their own only mark that graphics are up.
      pc::idle();
      break;
  }
}

int shutdown_program() {
  if (mouse_present()) hide_pointer();
  if (graphics_active()) close_graphics();
  restore_text_mode();
  close_link();
  release_camera_models();
  block_free(kPrimaryBlock);
  block_free(kDarkBlock);
  block_free(kThirdBlock);
  pc::TextScreen& screen = pc::text_screen();
  screen.clear(0x07);
  screen.set_cursor(0, 0);
  screen.set_cursor_shape(static_cast<uint16_t>(screen.cursor_shape() & ~pc::TextScreen::kCursorOff));
  pc::console_print(program_state().exit_message);
  pc::console_print(kGoodbye);
  return 0;
}

}  // namespace tarvek
