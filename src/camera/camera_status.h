// The camera as the rest of the program sees it: one value built from the
// camera, link and settings records, and the texts shown of it. The status
// panel, the menus' guards, Exit, the information screen and the statistics
// screen all read this value, so they can never disagree.
#pragma once
#include <string>

namespace tarvek {

struct CameraStatus {
  bool link_up = false;
  bool identified = false;       // a camera model is known
  int model_code = -1;           // camera type code
  std::string model_name;        // as shown: "QM-4", "QM-420A"
  // The link line.
  bool parallel = false;
  int com_port = 0;              // 0..3
  int lpt_port = 0;              // 0..2
  bool turbo = false;
  std::string baud_name;
  // Cooling.
  bool has_regulation = true;
  bool has_fan = false;
  bool fan_on = false;
  int regulation = 0;            // 0 off, 1 active regulation, 2 fixed cooler drive
  double setpoint = 0;
  double temperature = 0;
  bool temperature_valid = false;
  long drive_percent = 0;
  // Row 24 and the menus.
  bool has_tracking_ccd = false;
  bool tracking_active = false;
  int resolution_mode = 0;       // the camera's "Resolution_mode" entry
  bool reuse_darks = false;
  bool has_vane = false;
  int filter_state = 0;          // -1 unknown, 0 none selected, 1 a filter
  std::string filter_name;
  bool has_filter_query = false; // the camera reports built-in filter hardware
  bool builtin_wheel = false;    // a built-in five-position wheel
};

// The camera now.
CameraStatus camera_status();

// The name a model is shown by: model_name() and gain_variant_suffix().
std::string model_display_name(int type, double first_mode_gain);

// The status panel's texts, each padded to its field.
std::string link_text(const CameraStatus& c);         // row 23, column 3
std::string cooling_text(const CameraStatus& c);      // row 23, column 29
std::string temperature_text(const CameraStatus& c);  // row 23, column 57
std::string resolution_text(const CameraStatus& c);   // row 24, column 4
std::string reuse_darks_text(const CameraStatus& c);  // row 24, column 30
std::string filter_text(const CameraStatus& c);       // row 24, column 59

}  // namespace tarvek
