/*
 * Takes a snapshot of the link, camera and settings state as one CameraStatus value and turns it
 * into the texts of the status panel's two rows. camera_status reads everything afresh on each
 * call, and the text functions depend only on that value, so texts built from one snapshot agree
 * with each other. Model-dependent fields are filled only once a camera type is known; until then
 * they keep their struct defaults. Each text pads its parts with spaces, so a shorter value
 * overwrites what a longer one left on the screen.
 */
#include "camera/camera_status.h"

#include <algorithm>
#include <cstdio>

#include "core/program.h"
#include "camera/camera_info.h"
#include "camera/exposure.h"
#include "camera/filter_wheel.h"
#include "camera/temperature.h"
#include "core/link_state.h"
#include "core/settings.h"
#include "link/serial_link.h"

namespace tarvek {

namespace {

// The user's resolution choices as row 24 names them ("Resolution_mode").
constexpr const char* kResolutionNames[] = {"High",      "Medium",    "Low",     "Auto",     "Spect-Hi",
                                            "Spect-Med", "Spect-Low", "Spect-X", "High HRes"};
// Out-of-range Resolution_mode values are clamped to this index or to 0, so a mode of 12 shows as
// "High HRes" and a negative mode shows as "High".
constexpr int kLastResolutionName = static_cast<int>(std::size(kResolutionNames)) - 1;

// Camera-specific texts appear only when both hold, so an identified type alone does not show
// while the link is down.
bool camera_shown(const CameraStatus& c) { return c.link_up && c.identified; }

}  // namespace

// Joins the base model name to a suffix chosen from the type and the first readout mode's gain.
std::string model_display_name(int type, double first_mode_gain) {
  return std::string(model_name(type)) + gain_variant_suffix(type, first_mode_gain);
}

CameraStatus camera_status() {
  CameraStatus c;
  const LinkState& ls = link_state();
  const CameraInfo& ci = camera_info();
  const Settings& s = settings();
  c.link_up = ls.link_ok != 0;
  c.parallel = ls.type == LinkType::Parallel;
  c.com_port = ls.com_port;
  c.lpt_port = ls.lpt_port;
  c.turbo = ls.driver_value != 0;
  c.baud_name = std::string(baud_rate(ls.baud_index).choice_text);
  c.identified = ci.camera_type >= 0;
  c.regulation = temperature_regulation();
  c.setpoint = s.Setpoint_temperature;
  c.temperature = ccd_temperature();
  // A reading below kLowestValidTemperature counts as no reading, although the raw value is still
  // copied into temperature.
  c.temperature_valid = ccd_temperature() >= kLowestValidTemperature;
  if (c.identified) {
    const CameraModel& m = current_model();
    // camera_type is non-negative inside this branch, so the cast gives a valid index into the
    // per-type settings arrays.
    size_t type = static_cast<size_t>(ci.camera_type);
    c.model_code = ci.camera_type;
    // A model with an empty mode table is named as if its first gain were 1.0.
    c.model_name = model_display_name(ci.camera_type, m.modes.empty() ? 1.0 : m.modes[0].gain);
    c.has_regulation = m.has_regulation;
    // Only the QM420 type has a fan to show.
    c.has_fan = ci.camera_type == cam::kQM420;
    c.fan_on = s.Enable_fan != 0;
    // The drive is expressed as a percentage of the model's fixed full drive, multiplied in long
    // before dividing: drive 128 of 255 gives 12800/255 = 50. A fixed_cooler_drive of 0 shows 0
    // instead of dividing by zero.
    c.drive_percent =
        m.fixed_cooler_drive ? static_cast<long>(temperature_state().cooler_drive) * 100 / m.fixed_cooler_drive : 0;
    c.has_tracking_ccd = m.has_tracking_ccd;
    c.tracking_active = active_ccd() == 1;
    c.resolution_mode = s.Resolution_mode[type];
    c.reuse_darks = s.Reuse_dark[type] != 0;
    c.has_filter_query = m.has_filter_query;
  }
  int16_t position = filter_position();
  // Position -2 maps to unknown (-1), any other negative maps to no filter (0), and zero or above
  // maps to a filter (1). Only the last case fetches a name.
  c.filter_state = position == -2 ? -1 : position < 0 ? 0 : 1;
  if (c.filter_state > 0) c.filter_name = filter_status_name();
  // The wheel flags are filled even with no camera, but filter_text uses them only when
  // camera_shown holds.
  c.has_vane = settings().Filter_wheel == wheel::kVane;
  c.builtin_wheel = settings().Filter_wheel == wheel::kBuiltIn;
  return c;
}

std::string link_text(const CameraStatus& c) {
  if (!c.link_up) return format("Link:%-18s", "Not found");
  std::string text = "Link:";
  text += c.identified ? "[" + c.model_name + "]" : "[????]";
  if (c.parallel) return text + format("LPT%1d%-9s", c.lpt_port + 1, c.turbo ? "(Turbo)" : "");
  return text + format("COM%1d-%-9s", c.com_port + 1, c.baud_name.c_str());
}

std::string cooling_text(const CameraStatus& c) {
  if (!camera_shown(c)) return std::string(24, ' ');
  // All three labels are 13 characters wide, so the value always starts in the same column.
  std::string text = !c.has_regulation ? "     Cooling:" : c.has_fan ? "Setpoint/Fan:" : "    Setpoint:";
  // Regulation 1 shows the setpoint, 0 shows "Off", and any other value shows "Enabled". All three
  // outputs are seven characters wide for ordinary setpoints.
  switch (c.regulation) {
    case 0: text += "Off    "; break;
    case 1: text += format("%6.2lf ", c.setpoint); break;
    default: text += "Enabled"; break;
  }
  if (c.has_fan) text += c.fan_on ? "/On " : "/Off";
  return text;
}

std::string temperature_text(const CameraStatus& c) {
  if (!camera_shown(c)) return std::string(22, ' ');
  // Without regulation, only the cooler drive is shown. For example, drive 50 gives "TE Drive:
  // 50%" padded to the field's 22 characters.
  if (!c.has_regulation) return format("TE Drive:%3ld%%%-9s", c.drive_percent, "");
  if (!c.temperature_valid) return format("   Temp.:%-13s", "Unknown");
  return format("   Temp.:%6.2lf (%3d%%)", c.temperature, static_cast<int>(c.drive_percent));
}

std::string resolution_text(const CameraStatus& c) {
  if (!camera_shown(c)) return format("Res:%-15s", "-");
  std::string text = "Res:";
  if (c.has_tracking_ccd) text += c.tracking_active ? "Tracking-" : "Imaging-";
  // The "Tracking-" or "Imaging-" prefix appears only on models with a tracking CCD.
  return text + format("%-10s", kResolutionNames[std::clamp(c.resolution_mode, 0, kLastResolutionName)]);
}

std::string reuse_darks_text(const CameraStatus& c) {
  // The trailing spaces keep each of the three values three characters wide.
  return std::string("Reuse Darks:") + (!camera_shown(c) ? "-  " : c.reuse_darks ? "Yes" : "No ");
}

std::string filter_text(const CameraStatus& c) {
  bool shown = camera_shown(c);
  // Both labels are seven characters wide, and the vane label is used only while a camera is
  // shown.
  std::string text = shown && c.has_vane ? "  Vane:" : "Filter:";
  if (!shown) return text + "-         ";
  if (c.filter_state < 0) return text + "Unknown   ";
  if (c.filter_state == 0) return text + "None      ";
  return text + format("%-10s", c.filter_name.c_str());
}

}  // namespace tarvek
