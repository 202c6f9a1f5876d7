// Relay calibration against a star: each relay is pulsed for a known time
// and the star's motion on the tracking CCD tells which relay moves it which
// way and how fast. Also the hand control that pulses one relay.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "link/camera_command.h"

namespace tarvek {

// A star found in the latest tracking image, in reference-mode pixels.
struct StarPeak {
  double x = -1.0, y = -1.0;
  uint32_t brightness = 0;
  CameraError error = err::kNoError;
};
// The camera's readout peak of the last tracking image, refined to the
// star's centroid in the downloaded pixels when they are there.
StarPeak find_star_peak();

// Where the star stood before and after each relay (0 +X, 1 -X, 2 +Y, 3 -Y).
struct CalibrationMeasure {
  std::array<double, 4> start_x{}, start_y{}, end_x{}, end_y{};
};

struct CalibrationResult {
  std::array<double, 4> dx{}, dy{};    // motion per relay after the 5-pixel cut
  std::array<double, 4> direction{};   // degrees, from the motion before the cut
  std::array<int16_t, 4> move{};       // Move_1 .. Move_4
  std::array<double, 4> speed{};       // per relay, pixels per second
  int active_dirs = 1;
  bool failed = false;
};

// Motions below this many pixels count as none.
inline constexpr double kLeastCalibrationMotion = 5.0;

// The evaluation of a calibration. a and b scale x and y motions (dual-CCD
// cameras calibrated on the imaging CCD).
CalibrationResult evaluate_calibration(const CalibrationMeasure& m, double a, double b, double x_cal, double y_cal);
// Stores the result in the parameter set in force.
void store_calibration(const CalibrationResult& r);
// The four lines of the results box.
std::vector<std::string> calibration_result_lines();

// The calibration run on the frame size of "Cal_frame", with the relays of
// the relay set: measurements, evaluation, the settings saved and the
// messages shown. Camera errors are returned (the caller reports them) and
// leave the parameters as they were.
CameraError run_calibration();
// The same on a parameter set: kAoSet moves the AO unit instead of the relays.
CameraError run_calibration(int relay_set);

// Pulses the relay (0 X Plus .. 3 Y Minus) for so many hundredths, the
// auxiliary relay too at the set rate; Esc opens every relay.
CameraError move_telescope(int relay, int hundredths, bool set_rate);

}  // namespace tarvek
