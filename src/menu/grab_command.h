// The Camera menu's Grab command: the Grab dialog, then one exposure with the
// user's exposure, dark-frame, size, display and delay choices.
#pragma once
#include <cstdint>

namespace tarvek {

// "Special processing" of the Grab dialog.
enum class GrabProcessing : int { None = 0, AutoGrab = 1, ColourGrab = 2 };

// True when a grab of this many hundredths on the active CCD should offer the
// imaging CCD instead.
bool long_exposure_question_due(int32_t hundredths, int active_ccd, int camera_type);

void grab_command();

}  // namespace tarvek
