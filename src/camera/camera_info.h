// What the program knows about each camera model, and which camera is
// attached: the model table with its readout modes and capabilities, the
// identification, resolution choice, firmware features and thermistor
// conversions.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/camera_command.h"

namespace tarvek {

inline constexpr int kModelCount = 14;

// Camera type codes.
namespace cam {
inline constexpr int16_t kNone = -1;
inline constexpr int16_t kQM1X = 0;
inline constexpr int16_t kQM2 = 1;
inline constexpr int16_t kQM3 = 2;
inline constexpr int16_t kQMX = 3;
inline constexpr int16_t kQM4 = 4;
inline constexpr int16_t kQM5 = 5;
inline constexpr int16_t kQM2C = 6;
inline constexpr int16_t kQMR = 7;
inline constexpr int16_t kQM420 = 8;
inline constexpr int16_t kQMK = 9;
inline constexpr int16_t kQM6 = 10;
inline constexpr int16_t kQMV = 11;
inline constexpr int16_t kQM7 = 12;
inline constexpr int16_t kQM8K = 13;
}  // namespace cam

// The QM-3 needs at least this firmware (version 3 ROM).
inline constexpr uint16_t kQM3MinFirmware = 0x0300;

struct ReadoutMode {
  uint16_t image_width = 0, image_height = 0;
  uint16_t readout_width = 0, readout_height = 0;
  double gain = 0;                          // electrons per count
  double pixel_width = 0, pixel_height = 0;  // millimetres
};

struct CameraModel {
  int16_t mode_count = 0;
  int16_t mode_capacity = 0;
  std::vector<ReadoutMode> modes;
  bool has_shutter = false;
  bool has_regulation = true;
  bool dark_in_camera = true;
  bool state_bit_a = false;
  bool offset_adjustable = false;
  bool half_frame_full_width = false;
  bool focus_uses_darks = true;
  bool focus_dark_exact = false;
  bool throttle_status = true;
  bool modes_from_camera = false;
  bool state_bit_8 = false;
  bool has_filter_query = false;
  bool has_serial_number = false;
  bool dark_history_variant = false;
  int16_t antiblooming_kind = 0;  // 0 variable, 1 none, 2 fixed
  double min_exposure = 0.01;     // seconds
  double track_factor_x = 2.0, track_factor_y = 2.0;
  double plate_factor = 2.0;
  double therm_span = 0, therm_ratio = 0, therm_bridge = 0, therm_full_scale = 0;
  int16_t fixed_cooler_drive = 0;
  bool supports_track_accumulate = true;
  bool has_tracking_ccd = false;
  bool resync_clock = false;
  bool driver_offset = false;
  bool has_ambient = false;
  bool wheel_reports_position = false;
  bool accumulate_during_exposure = true;
  bool end_tone_at_exposure_end = true;
  bool supports_destreak = false;
  bool binning_in_mode = false;
  bool driver_mode5_at_link = false;
  bool driver_cmd_after_readout = false;
  bool driver_word_at_link = false;
};

struct CameraInfo {
  int16_t camera_type = cam::kNone;
  int16_t readout_mode = 0;
  int16_t resolution_choice = 0;
};
CameraInfo& camera_info();
// The firmware version word (Get ROM Version): major version in the high
// byte, minor in the low byte; bit 0 marks the optional features.
inline uint16_t firmware_word() { return command_counters().firmware_word; }
// The imaging (0) or tracking (1) CCD; kept in the "Active_ccd" setting.
int active_ccd();

// The model table. model(-1) and other codes outside 0..13 give an empty model.
const CameraModel& model(int type);
CameraModel& model_for_update(int type);
// The attached camera's model (empty while none is identified).
const CameraModel& current_model();
bool is_dual_ccd(int type);
// The dual-CCD models in table order, ended by -1.
std::span<const int16_t> dual_ccd_models();
std::string_view model_name(int type);   // "" outside the table
// The camera type whose images carry this header camera code (-1: none).
int camera_type_for_header(int header_camera);
// "A" for the QM-420 variant whose gain is below one, else "".
const char* gain_variant_suffix(int type, double gain);
// The readout mode of an image header: the same names as readout_mode_name,
// counted as the header counts them.
std::string_view header_readout_mode_name(int header_camera, int mode);
int header_camera_index(int type);
// The readout mode's name: long form for the QM-3 unless short is set.
std::string_view readout_mode_name(int type, int mode, bool short_form);

// Operations.
void set_active_ccd(int ccd, bool refresh);
void toggle_active_ccd();
// After a configuration load: the dual-CCD tables follow the loaded settings.
void derive_camera_settings();
CameraError identify_camera(int tries);
// Get CPU Info and the camera type from it (an old QM-3 answers CAN).
CameraError read_camera_type();
CameraError refresh_camera_modes();
void select_resolution(int choice, bool announce);
bool firmware_supports(int feature, bool announce);
double to_celsius(uint16_t counts, int type, bool for_setpoint);
uint16_t to_setpoint_counts(double celsius, int type);
double ambient_to_celsius(uint16_t counts);
void show_camera_info();

// The Get CPU Info reply.
inline constexpr size_t kCpuInfoBytes = 376;
struct CpuInfoMode {
  uint16_t number = 0, width = 0, height = 0, gain = 0;
  uint32_t pixel_width = 0, pixel_height = 0;  // packed decimal micrometres, two decimals
};
struct CpuInfo {
  uint16_t camera_code = 0;
  uint16_t firmware = 0;
  std::string name;
  std::vector<CpuInfoMode> modes;
};
CpuInfo parse_cpu_info(std::span<const uint8_t> reply);
// The lines of the Camera Info screen for a reported camera.
std::vector<std::string> camera_info_lines(const CpuInfo& info, int type, const std::string& ccd_text,
                                           const std::string& ambient_text, const std::string& driver_text,
                                           const std::string& serial_text);

// The model tables: built at start-up, released at the end.
void init_camera_models();
void release_camera_models();
// Brings the link up and identifies the camera; the menu loop's temperature
// poll and power check.
int establish_link();
void update_temperature();
void check_power();

}  // namespace tarvek
