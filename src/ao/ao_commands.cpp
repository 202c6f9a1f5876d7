/*
 * Provides the AO menu commands and binds them in register_ao. Setup edits the AO settings,
 * applies them and recentres the unit. Calibrate temporarily swaps the calibration settings so
 * that each AO-set relay move spans the whole swing. It then calibrates on the chosen CCD and
 * afterwards restores both the settings and the CCD. Exercise drives the unit around corners, or
 * back and forth along one axis, until a key is pressed or an error occurs. Calibrate, Exercise
 * and Self Guide first require a model with a tracking CCD.
 */
#include <cstdint>
#include <string>

#include "ao/ao_module.h"
#include "ao/ao_output.h"
#include "ao/ao_run.h"
#include "camera/camera_info.h"
#include "camera/camera_ui.h"
#include "core/settings.h"
#include "guide/calibration.h"
#include "guide/relays.h"
#include "pc/clock.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "ui/boxes.h"
#include "ui/form.h"

namespace tarvek {

namespace {

// This is the upper bound of Calibrate's exposure field, which shows Tracking_time divided by 100.
constexpr float kLongestTrackExposure = 600.0f;
// A key whose low byte is this value is followed by a second code, which the Exercise command
// reads and discards.
constexpr int kExtendedKeyPrefix = 0;

// The Exercise dialog's values, kept between uses.
int g_step_ms = 10;
int g_axes = 0;  // 0 Both, 1 X Only, 2 Y Only

bool dual_ccd() {
  if (current_model().has_tracking_ccd) return true;
  alert("The AO commands require an QM-4 or QM-5");
  return false;
}

// No error and a user abort stay silent. kDaCardMissing gets AO-specific text, and every other
// error goes to the general camera-error report.
void report(CameraError e) {
  if (e == err::kNoError || e == err::kUserAbort) return;
  if (e == kDaCardMissing) {
    alert(ao_error_text(e));
    return;
  }
  report_camera_error(e);
}

// The loop checks the clock again, so the wait continues if wait_event_until returns before the
// end time.
void pause_ms(int ms) {
  const uint64_t end = pc::clock().monotonic_ms() + static_cast<uint64_t>(ms);
  while (pc::clock().monotonic_ms() < end) pc::wait_event_until(end);
}

void ao_setup_command() {
  Settings& s = settings();
  FormDialog form;
  form.title = "AO Setup";
  form.left = 20, form.top = 4, form.right = 60, form.bottom = 9;
  form.fields = {choice_field(2, 1, "Use AO for Guiding", {"Yes", "No"}, s.AO ? 0 : 1),
                 whole_field(2, 2, "Slew rate", 3, s.AO_slew, 1, 999),
                 whole_field(2, 3, "Relay threshold", 2, s.AO_relay_threshold, 10, 90),
                 choice_field(2, 4, "Use Quad Cell", {"Yes", "No"}, s.AO_use_quad ? 0 : 1)};
  if (run_form(form, kButtonsStandard) != kFormAccepted) return;
  // Index 0 is Yes, so the setting stores 1 when choice 0 is picked.
  s.AO = form_int16(form, "Use AO for Guiding") == 0 ? 1 : 0;
  s.AO_slew = form_int16(form, "Slew rate");
  s.AO_relay_threshold = form_int16(form, "Relay threshold");
  s.AO_use_quad = form_int16(form, "Use Quad Cell") == 0 ? 1 : 0;
  // The new settings are applied to the AO relay set before recentring, and a centring failure is
  // reported.
  ao_select_set();
  report(ao_centre());
}

void ao_calibrate_command() {
  if (!dual_ccd()) return;
  Settings& s = settings();
  if (!s.AO) {
    alert("You must enable the AO in the AO Setup command before  you can Calibrate it.");
    return;
  }
  FormDialog form;
  form.title = "Calibrate AO";
  form.left = 18, form.top = 4, form.right = 62, form.bottom = 7;
  form.fields = {decimal_field(2, 1, "Exposure time", 7, static_cast<float>(s.Tracking_time) / 100.0f,
                               static_cast<float>(current_model().min_exposure), kLongestTrackExposure, 2),
                 choice_field(2, 2, "Active CCD", {"Imaging", "Tracking"}, 1)};
  if (run_form(form, kButtonsStandard) != kFormAccepted) return;
  // The value goes back to hundredths with rounding; for example, 1.5 becomes 150.
  s.Tracking_time = static_cast<int32_t>(form_float(form, "Exposure time") * 100.0 + 0.5);
  const int ccd = form_int16(form, "Active CCD");
  // These values are saved so they can be put back after the calibration, whatever its outcome.
  const double x_cal = s.X_cal, y_cal = s.Y_cal;
  const int16_t steps = s.Cal_steps;
  // Each "relay" of the AO set moves the unit by the whole swing.
  s.X_cal = s.Y_cal = s.DA_swing / 100.0;
  s.Cal_steps = 1;
  ao_select_set();
  const int previous = active_ccd();
  if (ccd != previous) set_active_ccd(ccd, true);
  CameraError e = ao_centre();
  // Calibration runs only if centring succeeded, but the unit is recentred afterwards in every
  // case.
  if (e == err::kNoError) e = run_calibration(kAoSet);
  const CameraError centred = ao_centre();
  if (ccd != previous) set_active_ccd(previous, true);
  s.X_cal = x_cal;
  s.Y_cal = y_cal;
  s.Cal_steps = steps;
  // The first error takes precedence. A final centring error is reported only when everything
  // before it succeeded.
  report(e != err::kNoError ? e : centred);
}

// The corner (or end) of step n of the exercise pattern.
void exercise_point(int n, int axes, int& x, int& y) {
  const int lo = ao_low(), hi = ao_high();
  switch (axes) {
    // X Only alternates lo, hi, lo and so on, with Y held at the centre.
    case 1: x = n % 2 ? hi : lo, y = kAoCentre; break;
    case 2: x = kAoCentre, y = n % 2 ? hi : lo; break;
    default: {
      // The corners come in the order (lo,lo), (hi,lo), (hi,hi), (lo,hi), so the unit traces a
      // square.
      static constexpr int kCorner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      x = kCorner[n % 4][0] ? hi : lo;
      y = kCorner[n % 4][1] ? hi : lo;
      break;
    }
  }
}

void ao_exercise_command() {
  if (!dual_ccd()) return;
  FormDialog form;
  form.title = "Update rate?";
  form.left = 22, form.top = 4, form.right = 58, form.bottom = 7;
  form.fields = {whole_field(2, 1, "Step period (ms)", 4, g_step_ms, 1, 1000),
                 choice_field(2, 2, "Driven axes", {"Both", "X Only", "Y Only"}, g_axes)};
  if (run_form(form, kButtonsStandard) != kFormAccepted) return;
  g_step_ms = form_int16(form, "Step period (ms)");
  g_axes = form_int16(form, "Driven axes");
  info_open("Exercising the AO Unit...", 32, true, 4);
  CameraError e = err::kNoError;
  // The loop ends at the first ao_output error or at a keypress, which is checked before each
  // step.
  for (int n = 0; e == err::kNoError && !pc::keyboard().key_available(); ++n) {
    int x = kAoCentre, y = kAoCentre;
    exercise_point(n, g_axes, x, y);
    e = ao_output(x, y);
    pause_ms(g_step_ms);
  }
  // The key that stopped the loop is consumed, along with its second code when it is an extended
  // key.
  if (pc::keyboard().key_available()) {
    const uint16_t key = pc::keyboard().read_key();
    if ((key & 0xFF) == kExtendedKeyPrefix && pc::keyboard().key_available()) pc::keyboard().read_key();
  }
  const CameraError centred = ao_centre();
  info_close(true);
  report(e != err::kNoError ? e : centred);
}

void ao_self_guide_command() {
  if (!dual_ccd()) return;
  ao_self_guide();
}

}  // namespace

void register_ao(Registry& r) {
  connect_ao_drive();
  r.bind(Command::AoSelfGuide, ao_self_guide_command, "ao");
  r.bind(Command::AoSetup, ao_setup_command, "ao");
  r.bind(Command::AoCalibrate, ao_calibrate_command, "ao");
  r.bind(Command::AoExercise, ao_exercise_command, "ao");
  r.add_settings_hook(ao_select_set);
}

}  // namespace tarvek
