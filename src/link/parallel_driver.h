// The parallel camera driver built into the program ("Qlinkr Ver 3.32D"): one
// entry, driver_command, with its own command set, run on the controller's
// micro-commands and on the program's own clocking of the CCD.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "link/lpt_protocol.h"

namespace tarvek {

// Driver status codes besides those of the port layer.
namespace drv {
inline constexpr int kOk = 0;
inline constexpr int kLinkDown = 1;
inline constexpr int kStillExposing = 2;
inline constexpr int kNoSuchCommand = 4;
inline constexpr int kOutOfRange = 6;
inline constexpr int kShutterFailure = 17;
inline constexpr int kUnsupportedCamera = 18;
inline constexpr int kBusy = 22;
inline constexpr int kAuxCount = 24;
}  // namespace drv

// Driver command numbers.
namespace dcmd {
inline constexpr int kStartExposure = 1;
inline constexpr int kEndExposure = 2;
inline constexpr int kReadRow = 3;
inline constexpr int kSkipRows = 4;
inline constexpr int kTemperature = 5;
inline constexpr int kTemperatureStatus = 6;
inline constexpr int kRelays = 7;
inline constexpr int kPulses = 8;
inline constexpr int kEstablishLink = 9;
inline constexpr int kDriverInfo = 10;
inline constexpr int kCcdInfo = 11;
inline constexpr int kCommandStatus = 12;
inline constexpr int kMiscControl = 13;
inline constexpr int kReadRowSubtract = 14;
inline constexpr int kResyncClock = 15;
inline constexpr int kReadOffset = 16;
inline constexpr int kOpen = 17;
inline constexpr int kClose = 18;
inline constexpr int kAuxTransmit = 19;
inline constexpr int kAuxStatus = 20;
inline constexpr int kAoPosition = 21;
inline constexpr int kAoFocus = 22;
inline constexpr int kAoDelay = 23;
inline constexpr int kEndReadout = 25;
inline constexpr int kLinkStatus = 32;
}  // namespace dcmd

// One CCD of the current camera.
struct CcdGeometry {
  int width = 0, height = 0;
  int top = 0, leading = 0, bottom = 0, trailing = 0;
  uint16_t pixel_size = 0;  // packed decimal micrometres
  int serial_length() const { return leading + width + trailing; }
  int total_rows() const { return top + height + bottom; }
};

struct DriverState {
  bool link_up = false;
  bool busy = false;
  int camera_kind = 0;
  int max_ccd = 0;
  bool variant_a = false;
  uint32_t call_count = 0, error_count = 0;
  std::array<int, 2> ccd_state{};  // 0 idle, 2 exposing, 3 finished
  bool deferred = false;
  lpt::StartRecord deferred_start;
  bool cooler_frozen = false, freeze_on_readout = false;
  uint16_t frozen_setpoint = 0, frozen_power = 0;
  uint16_t firmware = 0;
  std::array<CcdGeometry, 2> ccd{};  // imaging, tracking
  uint16_t imaging_offset = 0, code8_offset = 0;
  int last_shutter_action = 0;
  uint32_t last_tracking_clear = 0;
  bool tracking_cleared = false;
  // The remembered miscellaneous control (fan, shutter command, LED).
  int fan = 1, shutter_command = 0, led = 0;
  std::vector<uint16_t> previous_dark;  // code 6: the dark row of the previous row read
  lpt::StatusRecord last_status;
  int aux_status = 0;
};
DriverState& driver_state();
void reset_driver_state();

bool dual_ccd_camera(int kind);
bool has_tracking_ccd(int kind);
void set_ccd_geometry(DriverState& d);

// The readout (the CCD clocking of the driver).
int clear_ccd(int ccd, bool one_pass = false);
int to_first_row(int ccd);
int read_row(int ccd, uint16_t mode_word, int first, int count, uint16_t* buffer, bool subtract);
int skip_rows(int ccd, uint16_t mode_word, int rows);
int read_offset(int ccd, uint16_t& mean);
// Register 1 written whole: the idle bit set (4) or cleared (0, after a
// settling wait when it was set).
void set_idle_bit(bool on);
int misc_control(int fan, int shutter, int led);
int freeze_cooler(bool freeze);

// What the parallel glue needs to know of the camera above it: the active
// CCD, the readout mode and the model's flags. Set once at start-up by the
// camera module; unset entries read as 0 (the imaging CCD, mode 0, no flag).
struct ParallelCameraView {
  int (*active_ccd)() = nullptr;
  int (*readout_mode)() = nullptr;
  bool (*binning_in_mode)() = nullptr;
  bool (*destreak)() = nullptr;  // the model supports it and the setting is on
  bool (*has_shutter)() = nullptr;
  bool (*has_filter_query)() = nullptr;
  int (*relay_factor)() = nullptr;
  bool (*tracking_runs)() = nullptr;  // a guiding loop uses the tracking CCD
};
void set_parallel_camera_view(ParallelCameraView view);
// Rows read and the readout peak start over (tests, a new link).
void reset_parallel_glue();

// driver_command itself is declared with the command layer (camera_command.h).

}  // namespace tarvek
