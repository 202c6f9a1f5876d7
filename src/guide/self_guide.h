// Self-guiding: one long exposure of the imaging CCD of a dual-CCD camera
// while its tracking CCD guides the telescope on a star beside the object.
// Guiding starts first; Space starts the imaging exposure once the star has
// settled; the image is downloaded when its time is over, or early (with
// the shorter exposure time) when guiding fails or the user aborts.
#pragma once
#include <cstdint>

#include "camera/exposure_request.h"
#include "link/camera_command.h"

namespace tarvek {

// The imaging window of an image size: "Full" the whole chip, "Half" and
// "Quarter" centred on it.
FrameWindow self_guided_window(int size, int width, int height);

// Remaining seconds of the countdown for so many ticks left.
long self_guide_seconds_left(int32_t remaining_ticks);

// The run after the Self Guide dialog: the imaging CCD prepared for the
// "Grab_size" image, guiding on the tracking CCD, the imaging exposure, the
// download and the messages; the CCD active before is selected again.
void run_self_guide();

// Starts the imaging exposure of the run (the tracking CCD is selected again
// afterwards).
CameraError start_self_guided_image(int size);

}  // namespace tarvek
