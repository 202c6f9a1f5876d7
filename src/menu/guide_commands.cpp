/*
 * Holds the Track menu commands, the track list save command and the colour table load command.
 * Each one runs a form or chooser, writes the accepted values into the shared settings or tables,
 * then calls the guiding, relay or file code. The QM-X and models without track-and-accumulate
 * support are turned away with a message. register_guide_commands binds each command to its
 * command id; g_move_time keeps the hand control time between uses.
 */
#include "menu/guide_commands.h"

#include <string>
#include <vector>

#include "camera/camera_info.h"
#include "camera/camera_ui.h"
#include "core/image_buffer.h"
#include "core/program.h"
#include "core/settings.h"
#include "display/display.h"
#include "files/colour_table_file.h"
#include "files/file_error.h"
#include "files/file_listing.h"
#include "files/track_list.h"
#include "files/track_report.h"
#include "guide/accumulate.h"
#include "guide/autoguide.h"
#include "guide/calibration.h"
#include "guide/guide_state.h"
#include "guide/relays.h"
#include "menu/commands.h"
#include "menu/dialogs_common.h"
#include "menu/dialogs_guide.h"
#include "menu/self_guide_command.h"
#include "ui/boxes.h"
#include "ui/form.h"
#include "ui/status.h"

namespace tarvek {

namespace {

// Upper bounds of the exposure, calibration time, declination and move time fields.
constexpr float kLongestTrackExposure = 600.0f;
constexpr float kLongestCalTime = 60.0f;
constexpr float kHighestDeclination = 70.0f;
constexpr float kShortestMove = 0.01f;
constexpr float kLongestMove = 99.0f;

// The hand control's time, kept between uses (hundredths).
int32_t g_move_time = 100;

// Lower bound of the exposure fields, from the current model.
float min_exposure() { return static_cast<float>(current_model().min_exposure); }

// The guiding commands do not run on the QM-X.
bool track_functions_supported() {
  // Only the QM-X is turned away; the alert names the model.
  if (camera_info().camera_type != cam::kQMX) return true;
  alert(format("%s is not currently supported on the %s.", "Track functions",
               std::string(model_name(camera_info().camera_type)).c_str()));
  return false;
}

bool calibrate_dialog(int& ccd) {
  Settings& s = settings();
  FormDialog form;
  form.title = "Calibrate Track";
  const bool dual = current_model().has_tracking_ccd;
  // One row taller for the Active CCD choice on dual-CCD models.
  form.left = 12, form.top = 3, form.right = 68, form.bottom = dual ? 11 : 10;
  form.fields = {decimal_field(0, 1, "Exposure time", 7, exposure_seconds(s.Tracking_time), min_exposure(),
                               kLongestTrackExposure, 2),
                 decimal_field(0, 2, "X time", 5, static_cast<float>(s.X_cal), 0.0f, kLongestCalTime, 1),
                 decimal_field(0, 3, "Y time", 5, static_cast<float>(s.Y_cal), 0.0f, kLongestCalTime, 1),
                 choice_field(0, 4, "Frame size", {"Full", "Half", "Quarter"}, s.Cal_frame),
                 whole_field(0, 5, "Steps", 2, s.Cal_steps, 1, 99),
                 decimal_field(0, 6, "Declination", 4, static_cast<float>(s.Cal_dec), 0.0f, kHighestDeclination, 1)};
  if (dual) form.fields.push_back(choice_field(0, 7, "Active CCD", {"Imaging", "Tracking"}, active_ccd()));
  align_field_values(form, 2);
  // Anything but acceptance leaves every setting unchanged.
  if (run_form(form, kButtonsStandard) != kFormAccepted) return false;
  s.Tracking_time = exposure_hundredths(form_float(form, "Exposure time"));
  s.X_cal = form_float(form, "X time");
  s.Y_cal = form_float(form, "Y time");
  s.Cal_frame = form_int16(form, "Frame size");
  s.Cal_steps = form_int16(form, "Steps");
  s.Cal_dec = form_float(form, "Declination");
  // The declination used for calibration also becomes the tracking declination.
  s.Track_dec = s.Cal_dec;
  // A single-CCD model reports the CCD already active.
  ccd = dual ? form_int16(form, "Active CCD") : active_ccd();
  return true;
}

// Needs a link first. The chosen CCD is active only during calibration, and the previous one is
// restored even when calibration fails; a user abort is not reported.
void calibrate_command() {
  if (!ensure_link() || !track_functions_supported()) return;
  int ccd = 0;
  if (!calibrate_dialog(ccd)) return;
  const int previous = active_ccd();
  if (ccd != previous) set_active_ccd(ccd, true);
  CameraError e = run_calibration();
  if (ccd != previous) set_active_ccd(previous, true);
  if (e != err::kNoError && e != err::kUserAbort) report_camera_error(e);
}

void move_telescope_command() {
  if (!ensure_link()) return;
  FormDialog form;
  form.title = "Move Telescope";
  form.left = 16, form.top = 3, form.right = 64, form.bottom = 7;
  form.fields = {choice_field(0, 1, "Relay", {"X Plus", "X Minus", "Y Plus", "Y Minus"}, 0),
                 decimal_field(0, 2, "Time", 5, exposure_seconds(g_move_time), kShortestMove, kLongestMove, 2),
                 choice_field(0, 3, "Speed", {"Track rate", "Set rate"}, 0)};
  align_field_values(form, 2);
  if (run_form(form, kButtonsStandard) != kFormAccepted) return;
  g_move_time = exposure_hundredths(form_float(form, "Time"));
  // Relay indices follow the choices X+, X-, Y+, Y-; Speed choice 1 selects the set rate. The time
  // is kept even when the move fails.
  CameraError e = move_telescope(form_int16(form, "Relay"), g_move_time, form_int16(form, "Speed") == 1);
  if (e != err::kNoError && e != err::kUserAbort) report_camera_error(e);
}

// Per-set values (aggressiveness, relay speeds, minimum and maximum move) are read and written at
// the active set's index. The AO set hides the backlash and move rows and has a shorter form.
void autoguide_parameters_command() {
  Settings& s = settings();
  const int set = active_set();
  const size_t k = static_cast<size_t>(set);
  FormDialog form;
  form.title = "Autoguide Parameters";
  const bool ao = set == kAoSet;
  form.left = 10, form.top = 3, form.right = 70, form.bottom = ao ? 12 : 16;
  form.fields = {choice_field(0, 1, "Active directions", {"All", "None", "X Only", "Y Only"}, s.Active_dirs),
                 choice_field(0, 2, "X Direction", {"Forward", "Reverse"}, s.X_direction),
                 whole_field(0, 3, "Aggressiveness", 2, s.Aggr[k], 1, 30),
                 choice_field(0, 4, "Log tracking results", {"Yes", "No"}, s.Log_tracking ? 0 : 1)};
  // These labels are also the keys the values are read back by, so both uses must match.
  static const char* kSpeedLabels[4] = {"Relay +X speed", "Relay -X speed", "Relay +Y speed", "Relay -Y speed"};
  for (int i = 0; i < 4; ++i) {
    form.fields.push_back(
        decimal_field(0, 5 + i, kSpeedLabels[i], 6, static_cast<float>(relay_speed(s, i, set)), 0.1f, 100.0f, 2));
  }
  if (!ao) {
    form.fields.push_back(decimal_field(0, 9, "X Backlash", 4, static_cast<float>(s.X_back), 0.0f, 9.9f, 1));
    form.fields.push_back(decimal_field(0, 10, "Y Backlash", 4, static_cast<float>(s.Y_back), 0.0f, 9.9f, 1));
    form.fields.push_back(decimal_field(0, 11, "Minimum move", 6, static_cast<float>(s.Min_move[k]), 0.0f, 400.0f, 1));
    form.fields.push_back(
        decimal_field(0, 12, "Maximum move", 6, static_cast<float>(s.Max_move[k]), 10.0f, 4000.0f, 1));
  }
  align_field_values(form, 2);
  if (run_form(form, kButtonsStandard) != kFormAccepted) return;
  s.Active_dirs = form_int16(form, "Active directions");
  s.X_direction = form_int16(form, "X Direction");
  s.Aggr[k] = form_int16(form, "Aggressiveness");
  s.Log_tracking = form_int16(form, "Log tracking results") == 0 ? 1 : 0;
  for (int i = 0; i < 4; ++i) relay_speed(s, i, set) = form_float(form, kSpeedLabels[i]);
  if (!ao) {
    s.X_back = form_float(form, "X Backlash");
    s.Y_back = form_float(form, "Y Backlash");
    s.Min_move[k] = form_float(form, "Minimum move");
    s.Max_move[k] = form_float(form, "Maximum move");
  }
}

void autoguide_command() {
  if (!track_functions_supported()) return;
  if (!autoguide_dialog(guide_resolution())) return;
  run_tracking();
}

void track_and_accumulate_command() {
  if (!current_model().supports_track_accumulate) {
    alert(format("%s is not currently supported on the %s.", "Track and Accumulate",
                 std::string(model_name(camera_info().camera_type)).c_str()));
    return;
  }
  AccumulateProcessing processing = AccumulateProcessing::None;
  if (!track_accumulate_dialog(processing)) return;
  // The Color-Grab option of the dialog is turned away before accumulation starts.
  if (processing == AccumulateProcessing::ColourGrab) {
    alert(format("%s is not available in this version.", "Track and Accumulate with Color-Grab"));
    return;
  }
  run_accumulation();
}

void save_track_list_command() {
  CurrentTrackList& t = current_track_list();
  if (!t.present) {
    alert("There isn't a track list created by the Track and Accumulate command to save.");
    return;
  }
  // The list is marked saved only when the save succeeds.
  if (save_track_list(t.list, image_state().image_name, true, true)) t.saved = true;
}

ColourTable& table_of(ColourFamily f) {
  ColourTables& t = colour_tables();
  // Every family other than EGA, MCGA and VGA, Unknown included, maps to the XVGA slot.
  switch (f) {
    case ColourFamily::Ega: return t.ega;
    case ColourFamily::Mcga: return t.mcga;
    case ColourFamily::Vga: return t.vga;
    default: return t.xvga;
  }
}

void load_colour_table_command() {
  std::string path = choose_file(ChooserPurpose::LoadColourTable, "Select the Color Table to Load");
  // An empty path means the chooser was ended without a choice.
  if (path.empty()) return;
  log_message("Loading color table \"" + path + "\"...");
  ColourTableRead r = read_colour_table(path);
  if (!r.ok) {
    // A table of a known family that failed leaves that family with its
    // standard palette; the others keep theirs.
    if (r.table.family != ColourFamily::Unknown) table_of(r.table.family).count = 0;
    report_file_error("The color table \"" + path + "\" could not be read.", false);
    draw_status_row(StatusRow::DataBuffer);
    return;
  }
  // On success the table read replaces the slot for its family.
  ColourTable& t = table_of(r.table.family);
  t.count = r.table.count;
  std::copy(&r.table.rgb[0][0], &r.table.rgb[0][0] + sizeof r.table.rgb, &t.rgb[0][0]);
  log_message(format("%s Color table loaded OK.", colour_family_name(r.table.family)));
  // Redrawing the data buffer row updates the colour tables field of the status panel.
  draw_status_row(StatusRow::DataBuffer);
}

}  // namespace

// Binds each command id to its handler under the "menu" tag; Self Guide and Convert Track Log bind
// functions from other modules directly.
void register_guide_commands(Registry& r) {
  r.bind(Command::Calibrate, calibrate_command, "menu");
  r.bind(Command::MoveTelescope, move_telescope_command, "menu");
  r.bind(Command::AutoguideParameters, autoguide_parameters_command, "menu");
  r.bind(Command::Autoguide, autoguide_command, "menu");
  r.bind(Command::SelfGuide, self_guide_command, "menu");
  r.bind(Command::TrackAndAccumulate, track_and_accumulate_command, "menu");
  r.bind(Command::SaveTrackList, save_track_list_command, "menu");
  r.bind(Command::LoadColorTable, load_colour_table_command, "menu");
  r.bind(Command::ConvertTrackLog, save_track_report, "menu");
}

}  // namespace tarvek
