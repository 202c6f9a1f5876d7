// The state of one guiding run and the two steps every guiding loop shares:
// turning the star's position error into relay moves, and making them.
#pragma once
#include <array>
#include <cstdint>

#include "link/camera_command.h"

namespace tarvek {

inline constexpr int kTrackBoxSize = 30;
inline constexpr int kCentroidBoxSize = 11;

struct GuideState {
  int16_t sample = 0;
  uint32_t start_ticks = 0, sample_ticks = 0;
  int16_t box_left = 0, box_top = 0;
  int16_t box_width = kTrackBoxSize, box_height = kTrackBoxSize;
  double star_x = 0.0, star_y = 0.0;
  double ref_x = 0.0, ref_y = 0.0;
  uint32_t ref_bright = 0;
  uint32_t bright = 0;
  uint16_t threshold = 0;
  double err_x = 0.0, err_y = 0.0;
  double move_x = 0.0, move_y = 0.0;  // seconds
  int relay_x = -1, relay_y = -1;
  int last_relay_x = -1, last_relay_y = -1;
  double prev_corr_x = 0.0, prev_corr_y = 0.0;
  int16_t misses = 0;
  bool guide_to_centroid = true;
  std::array<double, 4> speeds{};  // working relay speeds, pixels per second
};
GuideState& guide_state();

// "Resolution mode" of the Autoguide dialog: 0 High, 1 Med; lasts until the
// program ends.
int& guide_resolution();

// Resets the state, copies the relay speeds of the set in force and opens
// the track log.
void start_guide_run();

// Moves are never longer than this unless the caller limits them further.
inline constexpr double kNoMoveLimit = 999999.99;

// The correction of the latest error (err_x, err_y) into relays and
// durations (relay_x, move_x, relay_y, move_y).
void compute_correction(double scale, bool backlash_on, bool damped, bool limit_moves, double max_seconds);
// Pulses the X relay, then (after a pause with real relays) the Y relay.
CameraError apply_correction();

// The abort test between two samples of a guiding loop: takes a waiting key
// (the loop is then a program waiting for input) and tells whether it was Esc.
bool guiding_abort_key();

}  // namespace tarvek
