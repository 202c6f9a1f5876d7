/*
 * Runs the Grab command: a form filled from the shared settings writes its accepted values back,
 * then questions about a colour darks-only series or a long exposure may follow. Then a single
 * exposure runs, or control passes to the Auto Grab or Color Grab series in grab_series. The
 * dialog must run before memory is prepared, because prepare_memory and the grab read the
 * Grab_size and Grab_dark values it just stored. The filter is remembered before whichever path
 * runs and restored after it.
 */
#include "menu/grab_command.h"

#include <string>

#include "camera/camera_ui.h"
#include "camera/camera_info.h"
#include "camera/exposure.h"
#include "camera/filter_wheel.h"
#include "camera/temperature.h"
#include "core/image_buffer.h"
#include "core/settings.h"
#include "display/display.h"
#include "ui/boxes.h"
#include "menu/commands.h"
#include "menu/dialogs_common.h"
#include "menu/grab_series.h"
#include "ui/form.h"
#include "ui/status.h"

namespace tarvek {

namespace {

// From ten seconds on, the tracking CCD's small chip is rarely what the user wants.
constexpr int32_t kLongExposure = 1000;
// Upper bound of the exposure field, in seconds; the lower bound is the current model's minimum
// exposure.
constexpr float kLongestGrab = 3600.0f;
// Grab_dark holds the "Dark Frame" choice index: None 0, Also 1, Only 2.
constexpr int16_t kDarkAlso = 1;
constexpr int16_t kDarkOnly = 2;

// Runs the Grab dialog until it is accepted (true) or ended (false).
bool grab_dialog(GrabProcessing& processing) {
  Settings& s = settings();
  FormDialog form;
  form.title = "Grab";
  form.left = 12, form.top = 3, form.right = 69, form.bottom = 10;
  form.fields = {
      decimal_field(0, 1, "Exposure time", 7, exposure_seconds(s.Imaging_time),
                    static_cast<float>(current_model().min_exposure), kLongestGrab, 2),
      choice_field(0, 2, "Dark Frame", {"None", "Also", "Only"}, s.Grab_dark),
      choice_field(0, 3, "Image size", {"Full", "Half", "Quarter"}, s.Grab_size),
      choice_field(0, 4, "Auto display", {"No", "Analysis", "Photo"}, s.Grab_display),
      whole_field(0, 5, "Exposure delay", 3, s.Grab_delay, 0, 999),
      choice_field(0, 6, "Special processing", {"None", "Auto-Grab", "Color-Grab"}, static_cast<int>(processing))};
  align_field_values(form, 2);
  // A false result returns before any setting is written, so an ended dialog leaves the settings
  // as they were.
  if (!run_with_third_button(form, kButtonSetup)) return false;
  // Imaging_time is kept in hundredths of a second; kLongExposure of 1000 is the ten seconds its
  // comment names.
  s.Imaging_time = exposure_hundredths(form_float(form, "Exposure time"));
  s.Grab_dark = form_int16(form, "Dark Frame");
  s.Grab_size = form_int16(form, "Image size");
  s.Grab_display = form_int16(form, "Auto display");
  s.Grab_delay = form_int16(form, "Exposure delay");
  // Any auto display choice, Analysis or Photo, also turns Auto_contrast on.
  if (s.Grab_display != 0) s.Auto_contrast = 1;
  // processing is in and out, so a reopened dialog shows the choice made last time.
  processing = static_cast<GrabProcessing>(form.field("Special processing").choice);
  return true;
}

// Memory for the frame size, with a block of its own for a dark frame the
// camera does not keep.
bool prepare_memory() {
  const Settings& s = settings();
  // A block of its own is asked for only when a dark frame is wanted and the model cannot hold it
  // in the camera.
  bool separate_dark = s.Grab_dark != 0 && !current_model().dark_in_camera;
  return alloc_image(s.Grab_size, camera_info().readout_mode, s.Grab_dark, separate_dark, 0);
}

// One image with the dialog's choices; shown afterwards when asked for.
void single_grab() {
  Settings& s = settings();
  select_resolution(0, true);
  if (!prepare_memory()) return;
  CameraError e = grab(s.Grab_size, true, "light");
  if (e != 0) {
    // A result of -1 ends quietly; any other nonzero error is reported.
    if (e != -1) report_camera_error(e);
    return;
  }
  log_message("Grab complete.");
  status_data_line();
  if (s.Grab_display == 0) return;
  restore_filter();
  // Photo (2) sets Photo_mode to 1; Analysis (1) sets it to 0.
  s.Photo_mode = static_cast<int16_t>(s.Grab_display == 2 ? 1 : 0);
  display_current_image();
}

// With Dark Frame "Also" the series needs a light and dark pair of buffers; every other choice
// sizes memory as a single grab does.
void auto_grab() {
  if (!auto_grab_dialog(true)) return;
  const Settings& s = settings();
  select_resolution(0, true);
  bool ready = s.Grab_dark == kDarkAlso
                   ? alloc_image_pair(s.Grab_size, camera_info().readout_mode, !current_model().dark_in_camera, 0)
                   : prepare_memory();
  if (ready) auto_grab_run();
}

void colour_grab() {
  // The red exposure starts from Imaging_time, but only the local copy changes, so the setting
  // itself is untouched.
  int32_t red = settings().Imaging_time;
  if (!colour_grab_dialog(red)) return;
  select_resolution(0, true);
  if (prepare_memory()) colour_grab_run(red);
}

}  // namespace

// Example: 1500 hundredths on CCD 1 of a non-QMK camera gives true; 999 hundredths, CCD 0 or a QMK
// camera gives false.
bool long_exposure_question_due(int32_t hundredths, int active, int camera_type) {
  return hundredths >= kLongExposure && active == 1 && camera_type != cam::kQMK;
}

void grab_command() {
  GrabProcessing processing = GrabProcessing::None;
  // The dialog reopens until it is ended, or accepted without a colour darks-only series, or that
  // series is confirmed.
  for (;;) {
    if (!grab_dialog(processing)) return;
    if (processing != GrabProcessing::ColourGrab || settings().Grab_dark != kDarkOnly) break;
    int answer = question("You've asked to take a sequence of", "color darks only.  Are you sure?", "Sure", false);
    if (answer == kAnswerEsc) return;
    // Any answer other than Esc or Yes goes back to the dialog with the choices kept.
    if (answer == kAnswerYes) break;
  }
  if (long_exposure_question_due(settings().Imaging_time, active_ccd(), camera_info().camera_type)) {
    int answer = question("That's a long exposure.  Do you want", "to use the Imaging CCD instead?", "Switch CCD", true);
    if (answer == kAnswerEsc) return;
    if (answer == kAnswerYes) {
      // CCD 0 is the imaging CCD offered by the question.
      set_active_ccd(0, true);
      draw_status_panel();
    }
  }
  // Each processing path runs between this and the restore_filter call below, so the filter in use
  // before the command comes back afterwards.
  remember_filter();
  switch (processing) {
    case GrabProcessing::None: single_grab(); break;
    case GrabProcessing::AutoGrab: auto_grab(); break;
    case GrabProcessing::ColourGrab: colour_grab(); break;
  }
  restore_filter();
}

}  // namespace tarvek
