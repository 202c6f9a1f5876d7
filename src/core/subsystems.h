// The entry points of other subsystems that start-up, the mode loop and
// shutdown call, in one place. Each is implemented by its own module.
#pragma once
#include <string>

namespace tarvek {

// Configuration files.
bool load_configuration();
void save_configuration();
bool annunciator_on();  // the Annunciator_on setting

// Graphics adapters and drivers.
void register_drivers();
bool detect_adapter();
bool graphics_active();
void close_graphics();
void clear_display_state();

// Camera tables, exposure state, link and temperature.
void init_camera_models();
void release_camera_models();
void reset_exposure_state();  // no dark frame held
void invalidate_dark();
int configured_link_type();   // 0 none, 1 parallel, 2 serial
void open_link(int previous_type);
void close_link();
void reset_link_state();
int establish_link();
void update_temperature();
void check_power();
void report_camera_error(int code);
// True when Esc waits in the keyboard buffer (the abort test of long operations).
bool esc_pending();

// Adaptive optics.
void ao_centre();

// Text UI toolkit and menu tree.
void init_toolkit();
void init_text_screen();   // saves the start-up text mode, sets up the menu bar
void restore_text_mode();
void redraw_screen();
void alert(const std::string& text);
void highlight_first_menu();
void status_data_line(const std::string& text);
void update_clock();
void menu_bar_step();      // one step of the menu bar: at most one key or mouse action
void show_display_menu();

// Mouse.
bool detect_mouse();
bool mouse_present();
void show_pointer();
void hide_pointer();

// Focus screen and the image viewer.
bool focus_active();
void clear_focus_state();
bool focus_key_step(bool& leave);  // one key step; leave asks to end focusing
int focus_step();
int focus_exit();
bool focus_note_pending();
void clear_focus_note();
std::string focus_note();
int focus_images_taken();
void restore_filter_position();
bool viewer_step(int mode);  // XHairs, Zoom, Crop: true when the user left the sub-mode
void close_graphics_menu();

}  // namespace tarvek
