// The colour filter wheel or shutter vane: which hardware there is, where it
// stands, moving it (announced, waited for, with a time-out where the
// hardware reports), the FiLter menu's commands, the setup form and the
// calibration of a servo wheel's pulse widths.
#pragma once
#include <cstdint>
#include <string>

#include "link/camera_command.h"

namespace tarvek {

// Filter hardware kinds ("Filter_wheel"); 4 and 5 are found in the camera.
namespace wheel {
inline constexpr int16_t kServo = 0;     // "KR-6A": calibrated pulse widths
inline constexpr int16_t kStepper = 1;   // "KR-2": fixed widths
inline constexpr int16_t kManual = 2;
inline constexpr int16_t kNone = 3;
inline constexpr int16_t kVane = 4;      // built-in: 0 open, 1 closed
inline constexpr int16_t kBuiltIn = 5;   // built-in five-position wheel
}  // namespace wheel

// Positions handed to select_filter besides the filters 0 to 5.
inline constexpr int kDarkPosition = 6;
inline constexpr int kRedFilter = 8;
inline constexpr int kGreenFilter = 9;
inline constexpr int kBlueFilter = 10;

// Current position values besides 0 to 5.
inline constexpr int16_t kNoFilter = -1;
inline constexpr int16_t kUnknownFilter = -2;

// Ticks a reporting wheel gets to stop before it counts as failed.
inline constexpr uint32_t kWheelTimeoutTicks = 360;
// Pulse widths of a new wheel (and of every move of a stepper wheel).
inline constexpr int16_t kDefaultPulseWidths[6] = {1264, 1862, 2570, 3218, 3931, 4590};
inline constexpr int kLeastPulseWidth = 400;
inline constexpr int kMostPulseWidth = 6000;
inline constexpr int kPulseStep = 5;

struct FilterFlags {
  bool motorized = false;
  bool has_dark_position = false;
  bool colour_capable = false;
};
const FilterFlags& filter_flags();
void update_filter_flags();
// Forgets the remembered positions and the driver, and derives the flags anew.
void reset_filter_state();

// What a camera with built-in filter hardware is asked through its driver.
// A parallel camera's driver answers these; the defaults ask the driver
// entry of the link (queries 11 and 12).
struct FilterDriver {
  // The "filter hardware" field: 2 a vane, 3 a built-in wheel, anything
  // else none. Returns a driver status (0 success).
  int (*hardware)(int& field) = nullptr;
  // The pulse status word: output active + 2 x wheel position, bit 15 the
  // pulse flag. Returns a driver status.
  int (*wheel_status)(uint16_t& word) = nullptr;
};
void set_filter_driver(FilterDriver driver);
FilterDriver default_filter_driver();

// The Pulse Out record for a position of the current hardware.
struct PulseRecord {
  uint16_t one = 1, count = 0, width = 0, period = 0;
};
PulseRecord pulse_record(int kind, int position);

// Moves to a position (0 to 5 a filter, 6 the dark position, 8 to 10 red,
// green and blue); -41 without a link (not reported), -22 when a reporting
// wheel did not stop in time. Other errors are reported here.
CameraError select_filter(int position, bool announce, bool wait);
// The FiLter menu's item i (0 to 5) and Alt-1 .. Alt-6.
void menu_select_filter(int i);
// Keep the desired position before an operation that moves the wheel, and
// return to it afterwards.
void remember_filter();
void restore_filter();

// The header name of a position, and of the current one.
std::string filter_name(int position);
// The status panel's name of the current position (the vane's "Open"/"Closed").
std::string filter_status_name();

CameraError query_filter_hardware();
bool filter_wheel_motorized();
bool filter_colour_capable();

void filter_setup();
void calibrate_wheel();

}  // namespace tarvek
