/*
 * Builds each camera family's setup form from a table of field kinds, fills it from the settings
 * and the temperature regulation, and writes an accepted form back the same way. form_of picks the
 * table for a camera type. camera_setup_form turns each field kind into a form field through
 * build_field, and store_camera_setup reads each one back by its label through store_field, so the
 * label is what links the two passes. camera_setup runs the whole round: link check, form,
 * storing, status lines and temperature programming. The telescope and default note forms are
 * built by hand and write their settings only when accepted.
 */
#include "menu/setup_dialogs.h"

#include <algorithm>
#include <cstddef>

#include "camera/camera_info.h"
#include "camera/temperature.h"
#include "core/settings.h"
#include "menu/commands.h"
#include "pc/keyboard.h"
#include "ui/status.h"

namespace tarvek {

namespace {

// Every value of a camera form starts this many columns right of its left edge.
constexpr int kCameraValueColumn = 34;
// The telescope form's numbers start here.
constexpr int kTelescopeValueColumn = 35;

// Bounds passed to the setpoint, response and binning fields that build_field makes.
constexpr float kLowestSetpointField = -50.0f;
constexpr float kHighestSetpoint = 25.0f;
constexpr float kLowestResponse = 1.0f;
constexpr float kHighestResponse = 1000000.0f;
constexpr int32_t kMostBinning = 255;

// Regulation modes of the temperature control.
constexpr int16_t kRegulationOff = 0;
// The Regulation field shows Active for any value other than kRegulationOff, fixed drive included.
// The QM-1X's Cooling field shows Enabled only for kFixedDrive.
constexpr int16_t kRegulationActive = 1;
constexpr int16_t kFixedDrive = 2;

// Kinds of field a camera form can hold. Each has one label and one hotkey, and each reads and
// writes one setting or the regulation value.
enum class Field {
  Regulation, Setpoint, ReuseDark, Resolution, Response, Antiblooming, Fan, ActiveCcd, Destreak, Binning, Cooling
};

// A camera family's window rectangle and its fields from top to bottom; the order of the fields
// sets each one's row.
struct CameraForm {
  const char* title;
  int left, top, right, bottom;
  std::vector<Field> fields;
};

const CameraForm kQM1XForm = {"QM-1X Camera Setup", 14, 4, 66, 10,
                              {Field::Cooling, Field::ReuseDark, Field::Antiblooming, Field::Resolution, Field::Response}};
const CameraForm kQM2Form = {"QM-2/Orvo510 Camera Setup", 14, 4, 66, 11,
                             {Field::Regulation, Field::Setpoint, Field::ReuseDark, Field::Resolution, Field::Response,
                              Field::Antiblooming}};
const CameraForm kQM3Form = {"QM-3 Camera Setup", 11, 4, 69, 11,
                             {Field::Regulation, Field::Setpoint, Field::ReuseDark, Field::Resolution, Field::Response,
                              Field::Antiblooming}};
const CameraForm kQMXForm = {"QM-X Camera Setup", 14, 4, 67, 10,
                             {Field::Regulation, Field::Setpoint, Field::ReuseDark, Field::Resolution, Field::Response}};
const CameraForm kDualForm = {"QM-4/5/6/7 Camera Setup", 3, 4, 76, 13,
                              {Field::Regulation, Field::Setpoint, Field::ReuseDark, Field::Resolution, Field::Response,
                               Field::ActiveCcd, Field::Destreak, Field::Binning}};
const CameraForm kQM420Form = {"QM-420 Camera Setup", 11, 4, 69, 11,
                               {Field::Regulation, Field::Setpoint, Field::ReuseDark, Field::Resolution, Field::Response,
                                Field::Fan}};

// Camera types without a form get nullptr, which camera_setup_form and store_camera_setup treat as
// nothing to do. QM-2 and QM-2C share one form, and the five dual-CCD types share another.
const CameraForm* form_of(int type) {
  switch (type) {
    case cam::kQM1X: return &kQM1XForm;
    case cam::kQM2: case cam::kQM2C: return &kQM2Form;
    case cam::kQM3: return &kQM3Form;
    case cam::kQMX: return &kQMXForm;
    case cam::kQM4: case cam::kQM5: case cam::kQM6: case cam::kQM7: case cam::kQM8K: return &kDualForm;
    case cam::kQM420: return &kQM420Form;
    default: return nullptr;
  }
}

// Each list pairs shown names with stored Resolution_mode values of equal count. The three-way
// list skips stored 1, so its Low stores 2.
const ResolutionList kThreeWay = {{"High", "Low", "Auto"}, {0, 2, 3}};
const ResolutionList kShort = {{"Hi", "Med", "Low", "Auto"}, {0, 1, 2, 3}};
const ResolutionList kFourWay = {{"High", "Medium", "Low", "Auto"}, {0, 1, 2, 3}};
const ResolutionList kDualCcd = {{"High", "Medium", "Low", "Auto", "1xN", "2xN", "3xN"}, {0, 1, 2, 3, 4, 5, 6}};

// Labels, which the form reads the fields back by.
const char* label_of(Field f) {
  switch (f) {
    case Field::Regulation: return "Temperature regulation";
    case Field::Setpoint: return "Setpoint";
    case Field::ReuseDark: return "Reuse dark frames";
    case Field::Resolution: return "Resolution mode";
    case Field::Response: return "Response factor";
    case Field::Antiblooming: return "Antiblooming rate";
    case Field::Fan: return "Cooling fan";
    case Field::ActiveCcd: return "Active CCD";
    case Field::Destreak: return "Non-ABG Streak Removal";
    case Field::Binning: return "Vertical binning (N)";
    case Field::Cooling: return "Cooling";
  }
  return "";
}

// The Alt letter of a field and where it stands in the label.
struct Hotkey {
  char letter;
  int index;
};
// ReuseDark and Response take a later letter of their label; every other field takes its first
// letter at index 0.
Hotkey hotkey_of(Field f) {
  switch (f) {
    case Field::ReuseDark: return {'D', 6};   // the "d" of "dark"
    case Field::Response: return {'F', 9};    // the "f" of "factor"
    default: return {label_of(f)[0], 0};
  }
}

// Types out of range are pulled to the nearest end, so the per-camera setting arrays are indexed
// within 0..kCameraTypes-1; for example, -3 gives 0.
size_t camera_index(int type) { return static_cast<size_t>(std::clamp(type, 0, kCameraTypes - 1)); }

// Every field is made at row and column 0, and camera_setup_form places it afterwards. Yes/No and
// Enabled/Disabled lists put the true setting first, so a set flag shows as choice 0.
FormField build_field(Field f, int type) {
  const Settings& s = settings();
  const size_t c = camera_index(type);
  const std::string label = label_of(f);
  switch (f) {
    case Field::Regulation:
      // Any regulation other than off, fixed drive included, shows as Active.
      return choice_field(0, 0, label, {"Off", "Active"}, temperature_regulation() == kRegulationOff ? 0 : 1);
    case Field::Setpoint:
      return decimal_field(0, 0, label, 6, static_cast<float>(s.Setpoint_temperature), kLowestSetpointField,
                           kHighestSetpoint, 2);
    case Field::ReuseDark: return choice_field(0, 0, label, {"Yes", "No"}, s.Reuse_dark[c] ? 0 : 1);
    case Field::Resolution: {
      const ResolutionList& list = resolution_list(type);
      // The stored mode is mapped to a choice index because a list's stored values need not run
      // 0..n-1.
      return choice_field(0, 0, label, list.choices, resolution_choice_shown(list, s.Resolution_mode[c]));
    }
    case Field::Response:
      return decimal_field(0, 0, label, 10, static_cast<float>(s.Cal_factor[c]), kLowestResponse, kHighestResponse, 2);
    case Field::Antiblooming: return choice_field(0, 0, label, {"High", "Medium", "Low"}, s.ABG_rate[c]);
    case Field::Fan: return choice_field(0, 0, label, {"Enabled", "Disabled"}, s.Enable_fan ? 0 : 1);
    case Field::ActiveCcd:
      // The QM-8K has no tracking CCD to switch to.
      if (type == cam::kQM8K) return choice_field(0, 0, label, {"Imaging"}, 0);
      // Active_ccd is used directly as the choice index: 0 for Imaging, 1 for Tracking.
      return choice_field(0, 0, label, {"Imaging", "Tracking"}, s.Active_ccd);
    case Field::Destreak: return choice_field(0, 0, label, {"Yes", "No"}, s.Destreak[c] ? 0 : 1);
    case Field::Binning: return whole_field(0, 0, label, 3, s.Vertical_binning, 1, kMostBinning);
    case Field::Cooling:
      return choice_field(0, 0, label, {"Off", "Enabled"}, temperature_regulation() == kFixedDrive ? 1 : 0);
  }
  // Reached only for a Field value outside the enumerators; it yields a bare label field.
  return label_field(0, 0, label);
}

// Reads each field back by its label, the same text build_field gave it, and undoes build_field's
// mapping: choice 0 of a Yes/No or Enabled/Disabled list stores 1.
void store_field(Field f, int type, const FormDialog& form) {
  Settings& s = settings();
  const size_t c = camera_index(type);
  const char* name = label_of(f);
  switch (f) {
    case Field::Regulation:
      // Regulation and Cooling write the same regulation value. Each form holds only one of them,
      // and only the QM-1X form holds Cooling.
      temperature_regulation() = form_int16(form, name) == 0 ? kRegulationOff : kRegulationActive;
      break;
    case Field::Setpoint: s.Setpoint_temperature = form_float(form, name); break;
    case Field::ReuseDark: s.Reuse_dark[c] = form_int16(form, name) == 0 ? 1 : 0; break;
    case Field::Resolution: {
      const ResolutionList& list = resolution_list(type);
      // The choice is clamped to the list before indexing, so an out-of-range choice stores the
      // first or last value. Choice 1 of the three-way list stores 2.
      size_t i = static_cast<size_t>(std::clamp<int>(form_int16(form, name), 0, static_cast<int>(list.stored.size()) - 1));
      s.Resolution_mode[c] = list.stored[i];
      break;
    }
    case Field::Response: s.Cal_factor[c] = form_float(form, name); break;
    case Field::Antiblooming: s.ABG_rate[c] = form_int16(form, name); break;
    case Field::Fan: s.Enable_fan = form_int16(form, name) == 0 ? 1 : 0; break;
    // On the QM-8K the CCD is stored as 0, matching its single Imaging choice.
    case Field::ActiveCcd: s.Active_ccd = type == cam::kQM8K ? 0 : form_int16(form, name); break;
    case Field::Destreak: s.Destreak[c] = form_int16(form, name) == 0 ? 1 : 0; break;
    case Field::Binning: s.Vertical_binning = form_int16(form, name); break;
    case Field::Cooling: temperature_regulation() = form_int16(form, name) == 0 ? kRegulationOff : kFixedDrive; break;
  }
}

}  // namespace

const ResolutionList& resolution_list(int type) {
  switch (type) {
    case cam::kQM3: return kShort;
    case cam::kQM420: return kFourWay;
    case cam::kQM4: case cam::kQM5: case cam::kQM6: case cam::kQM7: case cam::kQM8K: return kDualCcd;
    default: return kThreeWay;
  }
}

// Picks the last choice whose stored value does not exceed the setting, which relies on each list
// rising. With the three-way list {0, 2, 3}, a stored 1 shows as High (0), 2 as Low (1) and 6 as
// Auto (2); anything below 0 shows as choice 0.
int resolution_choice_shown(const ResolutionList& list, int stored) {
  int shown = 0;
  for (size_t i = 0; i < list.stored.size(); ++i)
    if (list.stored[i] <= stored) shown = static_cast<int>(i);
  return shown;
}

bool camera_setup_form(int type, FormDialog& form) {
  const CameraForm* spec = form_of(type);
  if (!spec) return false;
  // The form is cleared first so that no fields of an earlier form remain.
  form = FormDialog{};
  form.title = spec->title;
  form.left = spec->left, form.top = spec->top, form.right = spec->right, form.bottom = spec->bottom;
  for (size_t k = 0; k < spec->fields.size(); ++k) {
    FormField f = build_field(spec->fields[k], type);
    // Rows start at 1 below the window's top, one per field in table order.
    f.row = static_cast<int>(k) + 1;
    // The prompt is right-aligned so that every value starts at column 34; a prompt 22 characters
    // long starts at column 12.
    f.col = kCameraValueColumn - static_cast<int>(field_prompt(f).size());
    Hotkey h = hotkey_of(spec->fields[k]);
    form.fields.push_back(with_hotkey(f, pc::key::alt_letter(h.letter), h.index));
  }
  return true;
}

void store_camera_setup(int type, const FormDialog& form) {
  const CameraForm* spec = form_of(type);
  if (!spec) return;
  // Fields are read back in table order, the same order they were built in.
  for (Field f : spec->fields) store_field(f, type, form);
  // The dual-CCD mode tables follow the chosen CCD and binning.
  if (spec == &kDualForm) set_active_ccd(settings().Active_ccd, true);
}

int camera_setup() {
  // Without a link, no form is shown and 0 is returned.
  if (!ensure_link()) return 0;
  const int type = camera_info().camera_type;
  FormDialog form;
  if (!camera_setup_form(type, form)) return 0;
  // Any result other than acceptance, Esc included, leaves every setting untouched.
  if (run_form(form, kButtonsStandard) != kFormAccepted) return 0;
  // The stored values are in place before status_camera_lines and program_temperature use them.
  store_camera_setup(type, form);
  status_camera_lines();
  // Sent even when nothing changed, so that the camera surely has the settings shown.
  program_temperature(type);
  return 1;
}

// Edits focal length (0.10 to 2000 in) and aperture area (0.0001 to 250000 in^2) with Alt+F, Alt+A
// and Alt+O. Fields are read back by their prompts, so the label text in both places must stay
// equal.
void telescope_setup() {
  Settings& s = settings();
  FormDialog form;
  form.title = "Telescope Setup";
  form.left = 16, form.top = 4, form.right = 64, form.bottom = 9;
  FormField focal = decimal_field(4, 1, "Focal length (in)", 9, s.Focal_length, 0.10f, 2000.0f, 2);
  FormField area = decimal_field(2, 2, "Aperture (in^2)", 11, s.Area, 0.0001f, 250000.0f, 4);
  // The numbers' values line up in one column.
  focal.col = kTelescopeValueColumn - static_cast<int>(field_prompt(focal).size());
  area.col = kTelescopeValueColumn - static_cast<int>(field_prompt(area).size());
  form.fields = {with_hotkey(focal, pc::key::alt_letter('F'), 0), with_hotkey(area, pc::key::alt_letter('A'), 0),
                 with_hotkey(text_field(2, 4, "Observer", kObserverMax, s.Observer),
                             pc::key::alt_letter('O'), 0)};
  if (run_form(form, kButtonsStandard) != kFormAccepted) return;
  s.Focal_length = form_float(form, "Focal length (in)");
  s.Area = form_float(form, "Aperture (in^2)");
  // The observer text is cut to kObserverMax, whatever length the form returns.
  s.Observer = form.field("Observer").text.substr(0, kObserverMax);
}

// The note is cut to 77 characters going into the form and again coming out, so an accepted form
// drops the tail of a longer stored note.
void default_note_setup() {
  Settings& s = settings();
  constexpr int kNoteWidth = 77;
  constexpr int kNoteRow = 40;
  FormDialog form;
  form.title = "Default Note";
  form.left = 15, form.top = 3, form.right = 64, form.bottom = 6;
  form.fields = {with_hotkey(multiline_field(2, 1, "Note", kNoteWidth, kNoteRow, s.Default_note.substr(0, kNoteWidth)),
                             pc::key::alt_letter('N'), 0)};
  if (run_form(form, kButtonsStandard) != kFormAccepted) return;
  s.Default_note = form.field("Note").text.substr(0, kNoteWidth);
}

}  // namespace tarvek
