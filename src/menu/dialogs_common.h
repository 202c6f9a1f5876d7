// What the command dialogs share: the exposure-time fields, labels that end
// in one column, and the answer of a dialog with a third button.
#pragma once
#include <cstdint>

#include "ui/form.h"

namespace tarvek {

// Exposure times are kept in hundredths of a second and edited in seconds.
int32_t exposure_hundredths(double seconds);
float exposure_seconds(int32_t hundredths);

// Moves the fields of rows that hold one field each so that their values all
// start in the same column, with the longest prompt at column `margin`.
void align_field_values(FormDialog& form, int margin);

// What a dialog's run ended in.
enum class DialogResult { Accepted, Cancelled, ThirdButton };
DialogResult run_dialog(FormDialog& form, int button_mode);

// The camera setup behind the "Setup" button of the camera dialogs: true when
// the setup was accepted (the dialog is then shown again).
bool run_camera_setup_button();

// Runs a dialog whose third button ("Setup" or "Param") opens another dialog
// and then shows this one again; true when it was accepted.
bool run_with_third_button(FormDialog& form, int button_mode);

}  // namespace tarvek
