// The camera setup (one form per camera family), the telescope data and the
// default note new images carry. Each form edits settings in place only when
// it is accepted.
#pragma once
#include <string>
#include <vector>

#include "ui/form.h"

namespace tarvek {

// The camera family's setup form; 1 when it was accepted (the temperature
// settings have then been sent to the camera), 0 after Esc, without a link
// or for a camera without a form.
int camera_setup();
void telescope_setup();
void default_note_setup();

// The form of camera type `type` filled from the settings (false for a
// camera without one), and the storing of an accepted one.
bool camera_setup_form(int type, FormDialog& form);
void store_camera_setup(int type, const FormDialog& form);

// Resolution choices of a form and the stored values behind them.
struct ResolutionList {
  std::vector<std::string> choices;
  std::vector<int16_t> stored;  // the value stored for each choice
};
const ResolutionList& resolution_list(int type);
// The choice a stored "Resolution_mode" shows as.
int resolution_choice_shown(const ResolutionList& list, int stored);

}  // namespace tarvek
