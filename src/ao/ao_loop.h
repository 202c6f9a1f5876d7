// The AO self-guide: a fast loop that reads a tiny box of the tracking CCD
// many times a second, moves the AO unit to hold the guide star still while
// the imaging CCD integrates, and bumps the telescope when the unit wanders
// far from its centre. This header holds the loop's rules as plain
// functions; ao_run.cpp runs them against the camera and the screen.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/camera_command.h"

namespace tarvek {

// What the loop does with a measurement: correct with the unit, measure
// only, or neither while a dither step has moved the star on purpose.
enum class AoState { On, Off, Out };
const char* ao_state_name(AoState s);  // "On", "Off", "Out"

// The master dark is the mean of this many box reads.
inline constexpr int kAoMasterDarkReads = 8;
// Readouts are refreshed, dithers made and bumps allowed at these spacings.
inline constexpr uint32_t kAoReadoutTicks = 55;
inline constexpr uint32_t kAoBumpTicks = 4;
inline constexpr uint32_t kAoDitherTicks = 91;
// A dither step, in tracking pixels along X and along Y.
inline constexpr double kAoDitherX = 6.545454;
inline constexpr double kAoDitherY = 5.625;

// The box side of "AO_track_box" (0 Small, 1 Med, 2 Large).
int ao_box_size(int track_box);
// The readout mode of the tracking CCD: 2 x 2 binned for the quad cell.
int ao_readout_mode(bool quad);
// The centroid box inside a box of side b.
int ao_centroid_box(int b);
// Arcseconds per pixel of a pixel size (mm) at a focal length (inches).
double ao_arcsec_per_pixel(double pixel_mm, double focal_inches);
// The mean of the AO set's four speeds, never below 0.1 pixel per second.
double ao_mean_speed(const std::array<double, 4>& speeds);
// Seconds of "relay" per arcsecond-per-second of slew and cycle: the
// loop's longest move is AO_slew x this / 1000.
double ao_cycle_factor(int ao_exp_ms, double arcsec_per_pixel, double mean_speed);
// Whether so many consecutive misses end the run.
bool ao_misses_exhausted(int misses, int ao_exp_ms);
// Slew rate and aggressiveness steps of the loop's keys.
int ao_slew_up(int slew);
int ao_slew_down(int slew);
int ao_aggr_up(int aggr);
int ao_aggr_down(int aggr);

// The loop's keys.
enum class AoKey { None, Esc, Start, AggrUp, AggrDown, SlewUp, SlewDown, Nudge, ToggleAo, ToggleFan };
struct AoKeyAction {
  AoKey key = AoKey::None;
  int relay = -1;       // nudge: the relay index whose direction to move
  double pixels = 0.0;  // nudge: how far
};
AoKeyAction ao_key_action(uint16_t key);

// Screen texts.
std::string ao_status_text(AoState s, bool fan_on, int aggr, int slew);
std::string ao_rate_text(int samples);
std::string ao_position_text(int x_percent, int y_percent);
std::string ao_wander_text(double x_arcsec, double y_arcsec);
std::string ao_counts_text(double mean_bright, long first_bright);
std::string ao_remaining_text(int32_t remaining_ticks);

// The RMS of the errors of one readout period about the previous period's
// mean; the sums start over for the next period.
struct AoWander {
  double sum_x = 0.0, sum_y = 0.0, sq_x = 0.0, sq_y = 0.0;
  double mean_x = 0.0, mean_y = 0.0;  // of the previous period
  double bright_sum = 0.0;
  int samples = 0;  // passes of the loop
  int measured = 0;  // good measurements among them
  void add(double err_x, double err_y, uint32_t bright);
  // RMS in pixels about the previous mean; then the period ends.
  void finish(double& rms_x, double& rms_y, double& mean_bright);
};

// The master dark from the sum of its reads.
std::vector<uint16_t> ao_average(const std::vector<uint32_t>& sums, int reads);

// One measurement of the box image (b x b, row by row, the loop's readout
// pixels) into the guide state: the first sample sets the reference at the
// box centre and the levels; later quad-cell samples measure the 2 x 2 cell
// at the reference with those levels and fall back to the whole box when it
// holds nothing. 0, kStarTooDim or kStarLost.
int ao_measure(const std::vector<uint16_t>& box, int b, bool quad, double e_gain);

}  // namespace tarvek
