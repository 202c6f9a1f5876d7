// The Camera menu's Focus and Eyepiece commands: their dialogs, then the
// focus mode or the eyepiece screen.
#include "menu/focus_commands.h"

#include <algorithm>

#include "camera/camera_info.h"
#include "camera/camera_ui.h"
#include "camera/exposure.h"
#include "core/image_buffer.h"
#include "core/settings.h"
#include "display/display.h"
#include "focus/focus.h"
#include "menu/commands.h"
#include "menu/dialogs_common.h"
#include "menu/dialogs_guide.h"
#include "menu/grab_series.h"
#include "ui/boxes.h"
#include "ui/form.h"

namespace tarvek {

namespace {

// Upper bound, in seconds, of the focus exposure. The field's fixed lower bound of 0.01 is raised
// to the model minimum after acceptance unless Turbo is chosen.
constexpr float kLongestFocus = 3600.0f;
constexpr int kLowResolution = 2;
// Resolution choices that the QM3 refuses in focus mode.
constexpr int kSpectroscopyHigh = 4, kHighHResOnChip = 9;
constexpr const char* kUnsupportedResolution =
    "The resolution mode you have selected in the Camera Setup does not work with the Focus mode. Please choose a "
    "different setting.";

// auto_grab supplies the initial Yes/No choice and receives the accepted one.
bool focus_dialog(bool& auto_grab) {
  Settings& s = settings();
  const bool qm3 = camera_info().camera_type == cam::kQM3;
  // The QM3 gets a ninth row, Readout type, and the form grows to fit: its bottom is 14 rather
  // than 13.
  const int n = qm3 ? 9 : 8;
  FormDialog form;
  form.title = "Focus";
  form.left = 13, form.top = 4, form.right = 67, form.bottom = 4 + n + 1;
  form.fields = {decimal_field(0, 1, "Exposure time", 7, exposure_seconds(s.Imaging_time), 0.01f, kLongestFocus, 2),
                 choice_field(0, 2, "Auto contrast", {"Yes", "No"}, s.Auto_contrast != 0 ? 0 : 1),
                 whole_field(0, 3, "Background", 5, s.Contrast_background, 0, 65535),
                 whole_field(0, 4, "Range", 5, s.Contrast_range, 16, 65535),
                 choice_field(0, 5, "Frame size", {"Full", "Planet", "Dim", "Spot"}, s.Focus_frame_mode),
                 choice_field(0, 6, "Update mode", {"Automatic", "Manual", "Turbo"}, s.Focus_update),
                 whole_field(0, 7, "Exposure delay", 2, s.Focus_delay, 0, 99),
                 choice_field(0, 8, "Auto grab", {"Yes", "No"}, auto_grab ? 0 : 1)};
  if (qm3) form.fields.push_back(choice_field(0, 9, "Readout type", {"Low noise", "Rapid readout"}, s.Focus_readout));
  align_field_values(form, 2);
  if (!run_with_third_button(form, kButtonSetup)) return false;
  // Background and range are read before the settings are written so they can be compared with the
  // old values.
  const int32_t back = form_int32(form, "Background"), range = form_int32(form, "Range");
  s.Imaging_time = exposure_hundredths(form_float(form, "Exposure time"));
  s.Auto_contrast = static_cast<int16_t>(form.field("Auto contrast").choice == 0 ? 1 : 0);
  // Example: with Yes chosen and Range changed from 4000 to 5000, Auto_contrast is still stored as
  // 0.
  if (back != s.Contrast_background || range != s.Contrast_range) s.Auto_contrast = 0;
  s.Contrast_background = back;
  s.Contrast_range = range;
  s.Focus_frame_mode = form_int16(form, "Frame size");
  s.Focus_update = form_int16(form, "Update mode");
  s.Focus_delay = form_int16(form, "Exposure delay");
  auto_grab = form.field("Auto grab").choice == 0;
  if (qm3) s.Focus_readout = form_int16(form, "Readout type");
  const int32_t shortest = exposure_hundredths(current_model().min_exposure);
  // Focus_update 2 is Turbo; every other mode raises a too-short exposure to the camera model's
  // minimum.
  if (s.Focus_update != 2 && s.Imaging_time < shortest) s.Imaging_time = shortest;
  return true;
}

}  // namespace

void focus_command() {
  bool auto_grab = false;
  if (!focus_dialog(auto_grab)) return;
  // Declining the auto grab dialog abandons focus mode.
  if (auto_grab && !auto_grab_dialog(false)) return;
  select_resolution(kLowResolution, true);
  // Read after select_resolution, so the check uses the resolution now in force.
  const int choice = camera_info().resolution_choice;
  if (camera_info().camera_type == cam::kQM3 && (choice == kSpectroscopyHigh || choice == kHighHResOnChip)) {
    alert(kUnsupportedResolution);
    return;
  }
  const CameraModel& m = current_model();
  // A series keeps its frames dark-subtracted whatever the model does alone.
  const bool darks = (m.focus_uses_darks || auto_grab) && settings().Focus_update != 2;
  // The fourth argument is set only when darks are used and the model has no dark_in_camera. If
  // allocation fails, focus mode does not start.
  if (!alloc_image(kFullFrame, camera_info().readout_mode, darks ? 1 : 0, darks && !m.dark_in_camera, 0)) return;
  start_focus(auto_grab);
}

void eyepiece_command() {
  if (!eyepiece_dialog()) return;
  // The dialog runs first, so its settings are stored even when eyepiece mode is then refused.
  if (!eyepiece_mode_available()) {
    alert(kEyepieceRefusal);
    return;
  }
  select_resolution(kLowResolution, true);
  const CameraModel& m = current_model();
  // Unlike focus mode, the eyepiece always allocates with darks.
  if (!alloc_image(kFullFrame, camera_info().readout_mode, 1, !m.dark_in_camera, 0)) return;
  const CameraError e = eyepiece_loop();
  // Errors other than err::kNoError are reported after the loop ends.
  if (e != err::kNoError) report_camera_error(e);
}

}  // namespace tarvek
