// The focus screen: its panel of labels, the peak readout, the status and
// note lines, the planet window, the contrast box and the cover prompt.
#pragma once
#include <string>

#include "link/camera_command.h"

namespace tarvek {

// Clears the screen and draws the menu, the label panel and the labels.
void focus_setup_screen();
// The status line (what the camera is doing).
void focus_status(const std::string& text);
// The note line at the top.
void focus_note(const std::string& text);
// Shows the frame just read, with its peak readouts.
void focus_show_frame();
void focus_draw_labels();
// Progressive drawing while a frame comes down (manual contrast): the view
// is laid out for the frame being read, then each row is drawn as it
// arrives. False when the frame cannot be drawn before it is complete.
bool focus_begin_progressive();
void focus_draw_progressive(int rows_read);
void focus_draw_peak();
// The planet window being placed, drawn or erased over the locating frame.
void focus_draw_planet_box();
void focus_erase_planet_box();
// Blanks the image area (the next frame has another size).
void focus_clear_image_area();
// "Contrast Auto/Manual (A/M)?_": true when the contrast changed.
bool focus_contrast_box();
// Turns a wheel or vane with a dark position to it (uncover false) or back to
// the filter it left; a failure the wheel has already reported comes back as
// kSilent.
CameraError wheel_cover(bool uncover);
// Asks to cover or uncover the telescope on the status line (or turns the
// wheel, when it has a dark position); -1 after Esc.
CameraError focus_cover_prompt(bool uncover);

}  // namespace tarvek
