// Program entry, the mode loop, shutdown, and the small clock, keyboard, sound
// and number helpers every other module uses.
#pragma once
#include <cstdint>
#include <string>

namespace tarvek {

enum class ProgramMode : int16_t {
  Menu = 0,
  Display = 1,
  Focus = 2,
  XHairs = 3,
  Zoom = 4,
  Crop = 5,
  Guide = 6,
  GuideStar = 9,
  AoGuide = 10,
  Eyepiece = 12,
};

struct ProgramState {
  ProgramMode program_mode = ProgramMode::Menu;
  int16_t quit_requested = 0;
  std::string exit_message;
  int16_t critical_error_code = -1;
};
ProgramState& program_state();
inline ProgramMode& program_mode() { return program_state().program_mode; }


// Clock helpers.
uint32_t read_ticks();
void wait_ticks(uint32_t count);
void fix_date_rollover();
void record_start_time();
int flush_keyboard();
// Ticks of an exposure time given in hundredths of a second.
uint32_t hundredths_to_ticks(int32_t hundredths);

// Attention sounds (played only while Annunciator_on is set).
int beep_done();
void beep_rising();
void beep_falling();

// Number and string helpers.
// printf into a std::string, of any length.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
double bcd_to_value(uint32_t bcd);
int dash_to_empty(char* s);
int dash_to_empty(std::string& s);
double vector_angle(double x, double y);
double angle_difference(double a, double b);

// Resets the clock helpers' midnight state (tests, and start-up).
void reset_tick_state();

// True when Esc waits in the keyboard buffer (the abort test of long operations).
bool esc_pending();

}  // namespace tarvek
