// Exposures of the tracking CCD for calibration and guiding: a window of the
// tracking readout mode, with a new dark frame, with the dark frame the
// camera keeps, or without one, downloaded into a block of the image buffer.
#pragma once
#include <cstdint>

#include "camera/exposure_request.h"
#include "link/camera_command.h"

namespace tarvek {

// Only: a dark frame alone, downloaded into the block as it is (the box dark
// a loop then reuses).
enum class TrackDark { New, Reuse, None, Only };

// The readout mode guiding uses on this camera: the high resolution.
int tracking_readout_mode();
// Width and height of the tracking readout mode (image pixels).
FrameWindow tracking_full_frame();
// The frame of a calibration frame size: "Full" the whole chip, "Half" the
// middle half, "Quarter" the middle quarter.
FrameWindow calibration_frame(int frame_size, const FrameWindow& full);

// One exposure of the window with the "Tracking_time" setting; with a block
// (not -1) it is downloaded there. A download into the current image's
// block makes it the current image; into another block, the current image's
// header and flags are kept.
CameraError take_tracking_frame(const FrameWindow& window, TrackDark dark, int block);
// The same in another readout mode (the binned guiding of "Med").
CameraError take_tracking_frame(const FrameWindow& window, TrackDark dark, int block, int mode);
// Any readout mode and exposure (hundredths): the snapshots of Track and
// Accumulate.
CameraError take_frame(const FrameWindow& window, TrackDark dark, int block, int mode, int32_t hundredths);

// Electrons per count of the tracking readout mode.
double tracking_gain();

}  // namespace tarvek
