/*
 * Helpers shared by the command dialogs. They convert exposure times between seconds and stored
 * hundredths, line up single-field rows, and turn run_form's answer into a DialogResult.
 * run_with_third_button builds on run_dialog.
 */
#include "menu/dialogs_common.h"

#include <algorithm>
#include <map>

#include "menu/commands.h"
#include "menu/setup_dialogs.h"

namespace tarvek {

// Adding 0.5 before truncating rounds non-negative seconds to the nearest hundredth, so 1.234 s
// becomes 123.9 and is stored as 123.
int32_t exposure_hundredths(double seconds) { return static_cast<int32_t>(seconds * 100.0 + 0.5); }

float exposure_seconds(int32_t hundredths) { return static_cast<float>(hundredths) / 100.0f; }

void align_field_values(FormDialog& form, int margin) {
  std::map<int, int> per_row;
  for (const auto& f : form.fields) ++per_row[f.row];
  size_t longest = 0;
  for (const auto& f : form.fields)
    if (f.type != FieldType::Label && per_row[f.row] == 1) longest = std::max(longest, field_prompt(f).size());
  // With margin 2, the prompts "Top" (3) and "Auto contrast" (13) give longest 13, so Top moves to
  // column 12 and Auto contrast to column 2. Labels, and fields on shared rows, keep their
  // columns.
  for (auto& f : form.fields)
    if (f.type != FieldType::Label && per_row[f.row] == 1)
      f.col = margin + static_cast<int>(longest - field_prompt(f).size());
}

DialogResult run_dialog(FormDialog& form, int button_mode) {
  switch (run_form(form, button_mode)) {
    case kFormAccepted: return DialogResult::Accepted;
    case kFormThirdButton: return DialogResult::ThirdButton;
    default: return DialogResult::Cancelled;
  }
}

// Runs a dialog whose third button opens another dialog and shows this one
// again; false after Esc, or when the camera setup behind "Setup" was not
// accepted.
bool run_with_third_button(FormDialog& form, int button_mode) {
  for (;;) {
    DialogResult r = run_dialog(form, button_mode);
    if (r == DialogResult::Accepted) return true;
    if (r == DialogResult::Cancelled) return false;
    // Setup gives up when camera setup was not accepted. Any other third button runs the autoguide
    // parameters command, and the dialog is shown again in both cases.
    if (button_mode == kButtonSetup) {
      if (!run_camera_setup_button()) return false;
    } else {
      run_command(Command::AutoguideParameters);
    }
  }
}

bool run_camera_setup_button() { return camera_setup() == 1; }

}  // namespace tarvek
