/*
 * Builds the Eyepiece, Track and Accumulate, Autoguide and Self Guide forms from the settings,
 * runs each with a third button, and writes the fields back only when run_with_third_button
 * returns true. Otherwise the dialog returns false and the settings are untouched. Some settings
 * are shared between dialogs. Imaging_time is edited by Eyepiece and Self Guide, Tracking_time by
 * Autoguide and Self Guide, and Track_dec by the three guiding forms through declination_field.
 * Exposures are stored as whole numbers, shown as seconds with exposure_seconds and stored again
 * with exposure_hundredths.
 */
#include "menu/dialogs_guide.h"

#include <string>
#include <vector>

#include "camera/camera_info.h"
#include "core/settings.h"
#include "menu/dialogs_common.h"
#include "ui/form.h"

namespace tarvek {

namespace {

// Upper bounds, in seconds, of the exposure fields.
constexpr float kLongestImage = 3600.0f;
constexpr float kLongestSnapshot = 600.0f;
constexpr float kLongestTrackTime = 99.0f;
// Upper bound of every declination field; its lower bound is 0.
constexpr float kHighestDeclination = 70.0f;

const std::vector<std::string> kSizes = {"Full", "Half", "Quarter"};
constexpr const char* kDeclination = "Declination";

// The current camera model's shortest exposure, used as the lower bound of the exposure fields.
// Track time is the exception and uses 0.
float min_exposure() { return static_cast<float>(current_model().min_exposure); }

FormField exposure_field(int row, const std::string& label, int32_t hundredths, float lowest, float longest) {
  // The field is seven characters wide and shows two decimals.
  return decimal_field(0, row, label, 7, exposure_seconds(hundredths), lowest, longest, 2);
}

FormField declination_field(int row) {
  // Starts from the shared Track_dec, so a value accepted in one guiding dialog appears in the
  // others.
  return decimal_field(0, row, kDeclination, 4, static_cast<float>(settings().Track_dec), 0.0f, kHighestDeclination, 1);
}

// Resolution_mode keeps one entry per camera type. A type outside 0..kCameraTypes-1 uses entry 0,
// so the index never goes negative or past that range. The function returns a reference, so the
// same call reads the initial choice and stores the accepted one.
int16_t& camera_resolution_setting() {
  int type = camera_info().camera_type;
  return settings().Resolution_mode[static_cast<size_t>(type >= 0 && type < kCameraTypes ? type : 0)];
}

}  // namespace

bool eyepiece_dialog() {
  Settings& s = settings();
  FormDialog form;
  form.title = "Eyepiece";
  form.left = 14, form.top = 3, form.right = 67, form.bottom = 7;
  form.fields = {exposure_field(1, "Exposure time", s.Imaging_time, min_exposure(), kLongestImage),
                 choice_field(0, 2, "Resolution mode", {"High", "Medium", "Low", "Auto"}, camera_resolution_setting()),
                 choice_field(0, 3, "Flip image", {"Yes", "No"}, s.Flip_eeye != 0 ? 0 : 1)};
  align_field_values(form, 2);
  if (!run_with_third_button(form, kButtonSetup)) return false;
  s.Imaging_time = exposure_hundredths(form_float(form, "Exposure time"));
  camera_resolution_setting() = form_int16(form, "Resolution mode");
  // This reverses the mapping above: choice 0 (Yes) is stored as 1.
  s.Flip_eeye = static_cast<int16_t>(form.field("Flip image").choice == 0 ? 1 : 0);
  return true;
}

bool track_accumulate_dialog(AccumulateProcessing& processing) {
  Settings& s = settings();
  FormDialog form;
  form.title = "Track and Accumulate";
  form.left = 11, form.top = 3, form.right = 70, form.bottom = 11;
  form.fields = {exposure_field(1, "Snapshot time", s.Snapshot_time, min_exposure(), kLongestSnapshot),
                 whole_field(0, 2, "Number of snapshots", 2, s.Number_snapshots, 1, 64),
                 choice_field(0, 3, "Frame size", kSizes, s.Snapshot_size),
                 choice_field(0, 4, "Dark interval", {"1", "2", "4", "8", "Series"}, s.Dark_interval),
                 choice_field(0, 5, "Track mode", {"Align", "Align+Relays", "Relays"}, s.Track_mode),
                 declination_field(6),
                 choice_field(0, 7, "Special Processing", {"None", "Color-Grab"},
                              processing == AccumulateProcessing::ColourGrab ? 1 : 0)};
  align_field_values(form, 2);
  if (!run_with_third_button(form, kButtonSetup)) return false;
  s.Snapshot_time = exposure_hundredths(form_float(form, "Snapshot time"));
  s.Number_snapshots = form_int16(form, "Number of snapshots");
  s.Snapshot_size = form_int16(form, "Frame size");
  s.Dark_interval = form_int16(form, "Dark interval");
  s.Track_mode = form_int16(form, "Track mode");
  s.Track_dec = form_float(form, kDeclination);
  processing = form.field("Special Processing").choice == 1 ? AccumulateProcessing::ColourGrab
                                                            : AccumulateProcessing::None;
  return true;
}

// resolution is both the initial choice (0 High, 1 Med) and the result; it is not stored in the
// settings.
bool autoguide_dialog(int& resolution) {
  Settings& s = settings();
  FormDialog form;
  form.title = "Autoguide";
  form.left = 19, form.top = 3, form.right = 60, form.bottom = 6;
  form.fields = {exposure_field(1, "Exposure time", s.Tracking_time, min_exposure(), kLongestSnapshot),
                 declination_field(2), choice_field(0, 3, "Resolution mode", {"High", "Med"}, resolution)};
  align_field_values(form, 2);
  if (!run_with_third_button(form, kButtonParam)) return false;
  s.Tracking_time = exposure_hundredths(form_float(form, "Exposure time"));
  s.Track_dec = form_float(form, kDeclination);
  resolution = form.field("Resolution mode").choice;
  return true;
}

bool self_guide_dialog() {
  Settings& s = settings();
  FormDialog form;
  form.title = "Self Guide";
  form.left = 16, form.top = 3, form.right = 65, form.bottom = 8;
  form.fields = {exposure_field(1, "Exposure time", s.Imaging_time, min_exposure(), kLongestImage),
                 exposure_field(2, "Track time", s.Tracking_time, 0.0f, kLongestTrackTime), declination_field(3),
                 choice_field(0, 4, "Image size", kSizes, s.Grab_size)};
  align_field_values(form, 2);
  if (!run_with_third_button(form, kButtonParam)) return false;
  s.Imaging_time = exposure_hundredths(form_float(form, "Exposure time"));
  s.Tracking_time = exposure_hundredths(form_float(form, "Track time"));
  s.Track_dec = form_float(form, kDeclination);
  s.Grab_size = form_int16(form, "Image size");
  return true;
}

}  // namespace tarvek
