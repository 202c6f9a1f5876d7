// Track and Accumulate: many short snapshots of the imaging CCD, each
// registered on a guide star and added, shifted by whole pixels, into one
// image; dark frames at intervals; the shifts kept as the track list.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "files/track_list.h"
#include "link/camera_command.h"

namespace tarvek {

struct AccumState {
  int left = 0, top = 0, right = 0, bottom = 0;  // frame on the chip; right and bottom exclusive
  int snapshot = 1, dark_count = 1, since_dark = 1, frames_added = 0, misses = 0;
  int box_left = 0, box_top = 0;  // track box, frame coordinates
  double star_x = 0.0, star_y = 0.0, ref_x = 0.0, ref_y = 0.0;
  uint32_t ref_bright = 0, bright = 0;
  int shift_x = 0, shift_y = 0;
  int max_shift_x = -5000, min_shift_x = 5000, max_shift_y = -5000, min_shift_y = 5000;
  int64_t offset_sum = 0;
  int colour = 0;
  bool graphics_up = false;
  std::vector<uint16_t> sum;  // the accumulation, frame size; 65535 stays saturated
};
AccumState& accum_state();

// The track list the last run left, whether it was saved, and the image it
// belongs to (the image data's generation when the run left its sum).
struct CurrentTrackList {
  bool present = false;
  bool saved = false;
  uint32_t image_generation = 0;
  TrackList list;
};
CurrentTrackList& current_track_list();

// The dark interval of a "Dark_interval" index ("1", "2", "4", "8", "Series").
int snapshot_dark_interval(int index);

// Registers the snapshot in block on the guide star: 0, -100 when too dim,
// or the camera error of a measurement in the camera.
int register_snapshot(bool first, int block);
// Adds the snapshot in block, shifted by (dx, dy), into the accumulation.
void add_snapshot(int block, int dx, int dy, bool first);
// The area every shifted snapshot covered (frame coordinates).
struct CutArea {
  int left, top, right, bottom;
};
CutArea accumulation_cut(const AccumState& a);

// The height on an error graph, in screen pixels above (negative) or below
// its centre line, of an error in arcseconds; step is the graph's pixels per
// step.
int error_graph_height(double arcsec, int step);

// A colour run: the snapshots of each colour (red, green, blue) and how a
// colour's result is kept. save gets the colour (0 red, 1 green, 2 blue)
// while its sum is the current image, and the run's track list; false when
// something could not be written (the user has been told).
struct AccumColourRun {
  std::array<int, 3> snapshots{};
  bool (*save)(int colour, const TrackList& list) = nullptr;
};

// The run after the dialog: snapshots, registration, the sum, the messages;
// once per colour with a colour run.
void run_accumulation(const AccumColourRun* colour = nullptr);

// After the Save Image dialog saved the current image under name: offers
// the track list Track and Accumulate left with it when nobody saved it.
void offer_unsaved_track_list(const std::string& name);

}  // namespace tarvek
