/*
 * Starts and stops the program. program_main first wires the modules into the registry and returns
 * 1 when that fails. Otherwise it runs init_program and the memory check, and shutdown_program
 * runs whether or not that check passes. When memory suffices, the configuration, display, camera
 * models and link are set up, and mode_loop_turn repeats until quit_requested is nonzero. Only
 * after a normal end of the loop is the configuration saved. A Ctrl-Break goes through
 * break_handler, which stops the program and ends the process with status 0 without saving.
 */
#include "program/entry.h"

#include <cstdio>

#include "camera/camera_info.h"
#include "camera/dark_frame.h"
#include "core/image_buffer.h"
#include "core/link_state.h"
#include "core/program.h"
#include "core/settings.h"
#include "display/display.h"
#include "link/camera_command.h"
#include "pc/clock.h"
#include "pc/dosfs.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/text_screen.h"
#include "program/modules.h"
#include "ui/boxes.h"
#include "ui/menu.h"
#include "ui/mouse.h"
#include "ui/status.h"
#include "ui/toolkit.h"

namespace tarvek {

namespace {
constexpr long kMinimumFreeMemory = 14000;
constexpr const char* kGoodbye = "Bye from the VARN TARVEK Camera Software\n";

void break_handler() {
  shutdown_program();
  pc::terminate_process(0);
}
}  // namespace

bool wire_modules(std::span<const ModuleRegistration> modules, std::string& message) {
  Registry& r = registry();
  // Clearing first means registrations from an earlier wiring are not kept. message receives one
  // line per fault, and the result is true only when there are none.
  r.clear();
  for (ModuleRegistration m : modules) m(r);
  message.clear();
  for (const std::string& fault : r.faults()) message += fault + "\n";
  return r.faults().empty();
}

bool memory_sufficient(bool init_ok, long free_bytes, std::string& message) {
  if (init_ok && free_bytes >= kMinimumFreeMemory) return true;
  // The shortfall is rounded up to whole kilobytes. With 12000 bytes free, (2000 + 1023) / 1024
  // gives 2, printed as "2K".
  int32_t kb = static_cast<int32_t>((kMinimumFreeMemory - free_bytes + 1023) / 1024);
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "TARVEK: Insufficient memory to run.\n        Freeing up an additional %ldK bytes may fix this.\n",
                static_cast<long>(kb));
  message = buf;
  // When init_program failed, only the first line is kept and the line with the count is dropped.
  if (!init_ok) message = message.substr(0, message.find('\n') + 1);
  return false;
}

bool init_program() {
  ProgramState& s = program_state();
  s.quit_requested = 0;
  s.program_mode = ProgramMode::Menu;
  clear_display_state();
  reset_exposure_state();
  init_toolkit();
  register_drivers();
  // The result of init_image_memory is kept for the memory check, but the remaining setup still
  // runs.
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

int program_main() { return program_main(program_modules()); }

int program_main(std::span<const ModuleRegistration> modules) {
  ProgramState& s = program_state();
  std::string wiring;
  if (!wire_modules(modules, wiring)) {
    pc::console_print("TARVEK: the program's modules could not be put together:\n" + wiring);
    return 1;
  }
  bool init_ok = init_program();
  long free_bytes = static_cast<long>(free_conventional_memory());
  // On failure the text goes into exit_message, and shutdown_program prints it.
  if (memory_sufficient(init_ok, free_bytes, s.exit_message)) {
    bool config_ok = load_configuration();
    bool adapter_ok = detect_adapter();
    init_camera_models();
    init_text_screen();
    open_link(0);
    pc::clock().sleep_ms(100);
    redraw_screen();
    // The alerts come after redraw_screen, so they appear over the drawn screen.
    if (!config_ok)
      alert("The configuration file TARVEK.CFG was either not found or was damaged.  All parameters will be initialized to default values.");
    if (!adapter_ok)
      alert("The graphics routines did not detect a suitable graphics format.  Try using the PC command to indicate the graphics capability of your PC.");
    // The link is established only when a link type other than 0 is configured.
    if (configured_link_type() != 0) establish_link();
    highlight_first_menu();
    flush_keyboard();
    status_data_line(memory_status_line());
    if (mouse_present()) show_pointer();
    // A do-while loop, so there is at least one turn before quit_requested is tested.
    do {
      mode_loop_turn();
    } while (s.quit_requested == 0);
    save_configuration();
  }
  shutdown_program();
  return 0;
}

void mode_loop_turn() {
  // Screens with loops of their own only mark that graphics are up.
  const ModeHandler* h = registry().mode(program_mode());
  // A mode without a handler or without a step function idles instead.
  if (h && h->step)
    h->step();
  else
    pc::idle();
}

int shutdown_program() {
  // The current mode is left before the pointer, graphics, link and blocks are released.
  if (const ModeHandler* h = registry().mode(program_mode()); h && h->leave) h->leave();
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
  // Clears the cursor-off bit so the text cursor shows again.
  screen.set_cursor_shape(static_cast<uint16_t>(screen.cursor_shape() & ~pc::TextScreen::kCursorOff));
  pc::console_print(program_state().exit_message);
  pc::console_print(kGoodbye);
  return 0;
}

}  // namespace tarvek
