// The boxes and prompts of the exposure sequence, in one place so that the
// sequence itself reads as camera work.
#pragma once
#include <string>

namespace tarvek {

// The status line.
void exposure_status(const std::string& text);

// The InfoBox of an exposure or of the delay before it.
void exposure_info_open(const std::string& text, int width, int height);
void exposure_info_write(const std::string& text, int column, int row);
void exposure_info_close();

// The ProgressBox.
void exposure_progress_open(const std::string& text);
void exposure_progress_update(long done, long total);
void exposure_progress_close();

// Asks to cover (false) or uncover (true) the telescope; -1 after Esc.
int exposure_cover_prompt(bool uncover);
// Asks to cover or uncover the telescope (or moves a wheel with a dark
// position there); -1 after Esc, else 0 or the wheel's result.
int cover_prompt(bool uncover, bool skip_wording);

// Redraws the status panel's data line after the image changed.
void exposure_image_changed();

}  // namespace tarvek
