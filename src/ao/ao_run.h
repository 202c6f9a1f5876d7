// The "Self Guide..." command of the AO menu: its dialog and the loop that
// holds the guide star with the AO unit while the imaging CCD exposes.
#pragma once
#include <cstdint>
#include <vector>

#include "link/camera_command.h"

namespace tarvek {

// The dialog, then the run.
void ao_self_guide();
// The run with the settings as they stand: "Imaging_time" is the imaging
// exposure, "AO_exp" the track time; tells the user how it ended.
void run_ao_self_guide();

// One read of the track box (guide_state's box_left, box_top; box_size
// square) of the tracking CCD in a readout mode, straight through the
// parallel driver: the CCD cleared, the "AO_exp" milliseconds of light, the
// rows; with a dark, each row arrives with the dark's row taken off.
CameraError ao_read_box(int readout_mode, int box_size, const std::vector<uint16_t>* dark,
                        std::vector<uint16_t>& out);

// "Dither exposure" of the dialog (not kept between program runs).
bool& ao_dither();

// How the last run went, for those who look after it (tests, benchmarks).
struct AoRunSummary {
  int passes = 0;         // box reads in the loop
  int corrections = 0;    // AO moves made
  int bumps = 0;          // relay bumps of the telescope
  int bump_relay = -1;    // the last relay bumped
  bool started = false;   // the imaging exposure was started
  bool partial = false;   // and ended early
  bool downloaded = false;
  int reason = 0;         // 0 the exposure ran its time, else why the run ended
  uint64_t imaging_start_ms = 0, imaging_end_ms = 0;  // machine clock
};
const AoRunSummary& last_ao_run();

}  // namespace tarvek
