// Every setting that survives between runs, named exactly as its key in the
// configuration files, with its default. There is one record, reached through
// settings(); load_configuration() fills it from the three files in the
// working directory and save_configuration() writes it back (config_files.cpp).
//
// The communication keys (Com_type, LPT_port, Com_port, Com_address, Com_irq,
// Desired_baud_rate, Actual_baud_rate) are not here: they are fields of the
// link record (link/link_state.h) and are read and written there.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace tarvek {

// Per-camera keys hold one value per camera type code 0..13.
inline constexpr int kCameraTypes = 14;
// Per-set keys hold one value per tracking parameter set 0..2.
inline constexpr int kTrackingSets = 3;
inline constexpr int kFilterPositions = 6;
inline constexpr int kRelayDirections = 4;

template <typename T>
using PerCamera = std::array<T, kCameraTypes>;
template <typename T>
using PerSet = std::array<T, kTrackingSets>;

// Longest text each key keeps (longer texts are cut when read back).
inline constexpr int kFilterNameMax = 10;
inline constexpr int kPathMax = 78;
inline constexpr int kFileFilterMax = 12;
inline constexpr int kTelescopeMax = 20;
inline constexpr int kObserverMax = 30;
inline constexpr int kDefaultNoteMax = 78;
inline constexpr int kGrabNameMax = 8;
inline constexpr int kGrabExtMax = 4;

namespace settings_detail {
template <typename T, int N = kCameraTypes>
constexpr std::array<T, N> filled(T v) {
  std::array<T, N> a{};
  a.fill(v);
  return a;
}
}  // namespace settings_detail

struct Settings {
  // ---- filter.cfg: the colour filter wheel ----
  int16_t Filter_wheel = 1;     // kind: 0 KR-6A, 1 KR-2, 2 Manual, 3 None (4, 5 detected)
  int16_t Filter_desired = 0;   // position the user selected
  int16_t Dark_filter = -1;     // position used for dark frames, -1 none
  // Filter[i] is the key Filter_<i+1>, Filter_pos[i] the key Filter_pos_<i+1>.
  std::array<std::string, kFilterPositions> Filter = {"Red", "Green", "Blue", "Clear", "Lunar", "Deep Sky"};
  std::array<int16_t, kFilterPositions> Filter_pos = {1264, 1862, 2570, 3218, 3931, 4590};

  // ---- path.cfg: where images are loaded and saved ----
  std::string Path = ".\\";

  // ---- tarvek.cfg, in file order ----
  float Focal_length = 80.0f;   // telescope focal length, inches
  float Area = 43.0f;           // aperture area, square inches
  std::string File_filter = "*.*";
  int32_t Imaging_time = 100;   // hundredths of a second
  int32_t Tracking_time = 100;  // hundredths of a second
  PerCamera<int16_t> ABG_rate = settings_detail::filled<int16_t>(2);
  int16_t Head_offset = 175;
  double Setpoint_temperature = 25.0;  // degrees C
  PerCamera<int16_t> Resolution_mode = settings_detail::filled<int16_t>(3);
  PerCamera<int16_t> Reuse_dark = settings_detail::filled<int16_t>(0);
  PerCamera<int16_t> Destreak = settings_detail::filled<int16_t>(0);
  PerCamera<double> Cal_factor = settings_detail::filled<double>(2000.0);
  int16_t Active_ccd = 0;       // 0 imaging CCD, 1 tracking CCD
  int16_t Vertical_binning = 1;
  int16_t Enable_fan = 1;
  int16_t Flip_eeye = 0;
  int16_t Focus_frame_mode = 0;
  int16_t Focus_update = 0;
  int16_t Focus_delay = 0;
  int16_t Focus_zoom = 0;
  int16_t Focus_readout = 0;
  int32_t Contrast_background = 0;
  int32_t Contrast_range = 65535;
  int16_t Auto_contrast = 1;
  int16_t Smoothing = 0;
  int16_t Negative = 0;
  int16_t Standard_color = 1;
  float Aspect_ratio = 1.0f;
  int16_t Photo_mode = 1;
  int16_t Display_top = 0;
  int16_t Display_left = 0;
  int16_t Cross_size = 11;
  int16_t Cross_x = 5000;
  int16_t Cross_y = 5000;
  int16_t Zoom_x = 5000;
  int16_t Zoom_y = 5000;
  int16_t Crop_x = 5000;
  int16_t Crop_y = 5000;
  int16_t Crop_h = 5000;
  int16_t Crop_w = 5000;
  int16_t Video_card = 0;       // 0 detect
  int16_t VESA_res = 0;
  int16_t Video_color = 0;
  int16_t Grab_dark = 0;        // 0 none, 1 also, 2 only (3 reuse, auto grab only)
  int16_t Grab_display = 2;
  int16_t Grab_delay = 0;
  int16_t Grab_size = 0;
  // (the link keys Com_type .. Actual_baud_rate come here in the file)
  int16_t Mouse_left = 1;       // non-zero: the left button selects
  int16_t Annunciator_on = 0;
  int16_t Cursor_acc = 0;
  int16_t Num_strips = 0;
  int16_t Tiff_bits = 0;
  int16_t Tiff_order = 0;
  int16_t Fits_bits = 0;
  std::string Telescope = "Telescope";
  std::string Observer = "Observer's Name";
  std::string Default_note;
  int32_t Snapshot_time = 1500; // hundredths of a second
  int16_t Number_snapshots = 4;
  int16_t Dark_interval = 2;
  int16_t Snapshot_size = 0;
  int16_t Track_mode = 0;
  PerSet<double> Xplus_speed = settings_detail::filled<double, kTrackingSets>(1.0);
  PerSet<double> Xminus_speed = settings_detail::filled<double, kTrackingSets>(1.0);
  PerSet<double> Yplus_speed = settings_detail::filled<double, kTrackingSets>(1.0);
  PerSet<double> Yminus_speed = settings_detail::filled<double, kTrackingSets>(1.0);
  PerSet<double> Xplus_dir = settings_detail::filled<double, kTrackingSets>(-90.0);
  PerSet<double> Xminus_dir = settings_detail::filled<double, kTrackingSets>(0.0);
  PerSet<double> Yplus_dir = settings_detail::filled<double, kTrackingSets>(90.0);
  PerSet<double> Yminus_dir = settings_detail::filled<double, kTrackingSets>(180.0);
  PerSet<double> Max_move = {1000.0, 1000.0, 4000.0};
  PerSet<double> Min_move = {20.0, 20.0, 0.0};
  // Move[d] is the key Move_<d+1>: the relay that moves the star toward
  // CCD +X, -X, +Y, -Y (d = 0..3), one value per set.
  std::array<PerSet<int16_t>, kRelayDirections> Move = {
      settings_detail::filled<int16_t, kTrackingSets>(0), settings_detail::filled<int16_t, kTrackingSets>(1),
      settings_detail::filled<int16_t, kTrackingSets>(2), settings_detail::filled<int16_t, kTrackingSets>(3)};
  PerSet<int16_t> Aggr = settings_detail::filled<int16_t, kTrackingSets>(10);
  int16_t Active_set = 0;
  double X_cal = 5.0;           // seconds
  double Y_cal = 5.0;
  int16_t Log_tracking = 0;
  double Cal_dec = 0.0;         // degrees
  double Track_dec = 0.0;
  double X_back = 0.0;          // seconds
  double Y_back = 0.0;
  int16_t Cal_steps = 1;
  int16_t Active_dirs = 1;
  int16_t Cal_frame = 0;
  int16_t X_direction = 0;
  int16_t Alarm_count = 4;
  std::string AGrab_name = "AUTO";
  std::string AGrab_ext;
  int16_t AGrab_type = 0;
  int16_t AGrab_no = 1;
  int16_t AGrab_interval = 60;
  int16_t AGrab_dark = 4;
  int16_t Printer_type = 1;
  int16_t Printer_port = 0;
  int16_t Printer_negative = 0;
  int16_t Print_overlay = 1;
  int16_t Print_darkness = 100;
  std::string CGrab_name = "COLOR";
  int16_t CGrab_type = 0;
  double CGrab_gmult = 1.0;
  double CGrab_bmult = 2.0;
  double Slide_interval = 5.0;  // seconds
  int16_t Slide_loop = 1;
  int16_t Slide_note = 1;
  int16_t AO = 0;
  int16_t AO_track_box = 1;
  int16_t AO_use_quad = 1;
  int16_t AO_use_pdf = 0;
  int16_t AO_exp = 25;          // milliseconds
  int16_t DA_address = 0;       // I/O address of the D/A card, 0 none
  int16_t DA_swing = 2047;
  int16_t AO_slew = 500;
  int16_t AO_relay_threshold = 75;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// The one settings record of the program.
Settings& settings();

// Reads "filter.cfg", "path.cfg" and "tarvek.cfg" from the working directory;
// a file that is missing or damaged gives its whole group the defaults. True
// when "tarvek.cfg" was read completely. (load_configuration() is the same.)
bool load_settings();
// Writes the three files (replacing them); one that cannot be opened is
// skipped. (save_configuration() is the same.)
void save_settings();

// Relay speed and direction of a tracking parameter set by relay index
// (0 Plus X, 1 Minus X, 2 Plus Y, 3 Minus Y): the keys Xplus_speed ..
// Yminus_speed and Xplus_dir .. Yminus_dir.
double& relay_speed(Settings& s, int relay, int set);
double& relay_dir(Settings& s, int relay, int set);

// ---- Run-time state that loading the configuration sets up ----
// These values belong to the modules named with them; they are not written
// to any file. The load gives them their start values.

// Filter wheel: the current wheel position (-1 none, -2 unknown until the
// wheel reports it).
int16_t& filter_position();
// Mouse: the button mask of the selecting button (1 left, 2 right).
int16_t& mouse_select_mask();
// Sets the selecting mouse button from Mouse_left (also after the setup form).
void apply_mouse_left();
// Temperature regulation mode (0 off, 1 active regulation, 2 fixed cooler
// drive) and the CCD temperature shown (-99.99 until the camera reports one).
int16_t& temperature_regulation();
double& ccd_temperature();
// Printing: the print file name, remembered for the run.
std::string& print_file_name();
// Slide shows: the base name of slide show files.
std::string& slide_base_name();


// The three configuration files: load (false when the main file was missing
// or damaged; every value then has its default) and save.
bool load_configuration();
void save_configuration();
bool annunciator_on();  // the Annunciator_on setting

}  // namespace tarvek
