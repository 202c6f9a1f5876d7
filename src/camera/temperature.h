// Link establishment, temperature regulation and the head offset.
#pragma once
#include <cstdint>

#include "link/camera_command.h"

namespace tarvek {

// Readings at or below this are failed readings (-99.0 out of range, -99.99 no answer).
inline constexpr double kLowestValidTemperature = -98.5;
inline constexpr double kFailedReading = -99.99;
inline constexpr double kLowestSetpoint = -50.0;
// Ticks between two temperature updates.
inline constexpr uint32_t kTemperatureTicks = 19;

struct TemperatureState {
  uint16_t cooler_drive = 0;  // the last drive value the camera reported
  bool power_low = false;
  uint32_t last_update = 0;   // ticks
  bool updated = false;       // last_update holds a time
};
TemperatureState& temperature_state();

// Shutter Control requests.
enum class Shutter : uint16_t { Shutdown = 0, Closed = 1, AtLink = 2, AfterOffset = 3 };
CameraError shutter_control(Shutter request);

CameraError negotiate_baud(int desired);
CameraError set_rate(int index);
CameraError line_test();
CameraError program_temperature(int type);
CameraError read_temperature_status();
void set_fan();
void shutdown_camera();
void manual_offset();
// The dual-CCD cameras keep their offsets in their EEPROM; this edits the
// active CCD's.
void driver_offset_dialog();
CameraError auto_offset();

// The filter hardware the link establishment brings up to date; its module
// replaces these defaults.
CameraError query_filter_hardware();
void update_filter_flags();
bool filter_wheel_motorized();
CameraError move_filter_wheel(int position, bool announce);

}  // namespace tarvek
