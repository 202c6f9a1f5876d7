// Placeholders for entry points whose modules are still being written. Each is
// a weak definition: the module's own definition replaces it at link time.
// They keep the program runnable meanwhile and do the least that is safe.
#include <string>

#include "core/image_buffer.h"
#include "core/program.h"
#include "core/subsystems.h"
#include "pc/keyboard.h"
#include "pc/idle.h"

#define TARVEK_PENDING __attribute__((weak))

namespace tarvek {

TARVEK_PENDING bool load_configuration() { return false; }
TARVEK_PENDING void save_configuration() {}
TARVEK_PENDING bool annunciator_on() { return false; }

TARVEK_PENDING void register_drivers() {}
TARVEK_PENDING bool detect_adapter() { return true; }
TARVEK_PENDING bool graphics_active() { return false; }
TARVEK_PENDING void close_graphics() { program_mode() = ProgramMode::Menu; }
TARVEK_PENDING void clear_display_state() {}

TARVEK_PENDING void init_camera_models() {}
TARVEK_PENDING void release_camera_models() {}
TARVEK_PENDING void reset_exposure_state() {}
TARVEK_PENDING void invalidate_dark() {}
TARVEK_PENDING int configured_link_type() { return 0; }
TARVEK_PENDING void open_link(int) {}
TARVEK_PENDING void close_link() {}
TARVEK_PENDING void reset_link_state() {}
TARVEK_PENDING int establish_link() { return 0; }
TARVEK_PENDING void update_temperature() {}
TARVEK_PENDING void check_power() {}
TARVEK_PENDING void report_camera_error(int) {}
TARVEK_PENDING bool esc_pending() {
  auto k = pc::keyboard().peek();
  return k && (*k & 0xFF) == 27;
}
TARVEK_PENDING bool readout_mode_size(int, int&, int&) { return false; }

TARVEK_PENDING void ao_centre() {}

TARVEK_PENDING void init_toolkit() {}
TARVEK_PENDING void init_text_screen() {}
TARVEK_PENDING void restore_text_mode() {}
TARVEK_PENDING void redraw_screen() {}
TARVEK_PENDING void alert(const std::string&) {}
TARVEK_PENDING void highlight_first_menu() {}
TARVEK_PENDING void status_data_line(const std::string&) {}
TARVEK_PENDING void update_clock() {}
TARVEK_PENDING void menu_bar_step() {
  if (pc::keyboard().key_available()) {
    uint16_t k = pc::keyboard().read_key();
    if (k == pc::key::alt_letter('X')) program_state().quit_requested = 1;
  }
}
TARVEK_PENDING void show_display_menu() {}

TARVEK_PENDING bool detect_mouse() { return false; }
TARVEK_PENDING bool mouse_present() { return false; }
TARVEK_PENDING void show_pointer() {}
TARVEK_PENDING void hide_pointer() {}

TARVEK_PENDING bool focus_active() { return false; }
TARVEK_PENDING void clear_focus_state() {}
TARVEK_PENDING bool focus_key_step(bool& leave) {
  leave = true;
  return true;
}
TARVEK_PENDING int focus_step() { return 0; }
TARVEK_PENDING int focus_exit() { return 0; }
TARVEK_PENDING bool focus_note_pending() { return false; }
TARVEK_PENDING void clear_focus_note() {}
TARVEK_PENDING std::string focus_note() { return {}; }
TARVEK_PENDING int focus_images_taken() { return 0; }
TARVEK_PENDING void restore_filter_position() {}
TARVEK_PENDING bool viewer_step(int) { return true; }
TARVEK_PENDING void close_graphics_menu() {}

TARVEK_PENDING bool handle_display_keys() { return true; }
TARVEK_PENDING void draw_focus_note() {}

}  // namespace tarvek
