// The dialogs before the eyepiece screen and the guiding runs: Eyepiece,
// Track and Accumulate, Autoguide and Self Guide. Each stores what the user
// accepted in the settings and tells its command whether to go on.
#pragma once

namespace tarvek {

// "Special Processing" of Track and Accumulate.
enum class AccumulateProcessing : int { None = 0, ColourGrab = 2 };

bool eyepiece_dialog();
bool track_accumulate_dialog(AccumulateProcessing& processing);
// resolution: 0 high, 1 medium, for the run.
bool autoguide_dialog(int& resolution);
bool self_guide_dialog();

}  // namespace tarvek
