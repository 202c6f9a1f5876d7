#include "camera/camera_ui.h"

#include <cstdio>

#include "camera/camera_info.h"
#include "camera/temperature.h"
#include "core/program.h"
#include "core/settings.h"
#include "core/subsystems.h"
#include "link/serial_link.h"
#include "ui/boxes.h"
#include "ui/status.h"

namespace tarvek {

namespace {

std::string g_last_message;

// The status panel is drawn only while the text screen shows.
bool panel_visible() { return program_mode() == ProgramMode::Menu; }

}  // namespace

WorkBox::WorkBox(int width, int height, const std::string& text, bool esc_hint) {
  info_open(text, width, esc_hint, height);
  open_ = true;
}

WorkBox::~WorkBox() { close(); }

void WorkBox::write(int column, int row, const std::string& text) {
  if (open_) info_text(text, column, row, false);
}

void WorkBox::close(bool immediate) {
  if (!open_) return;
  info_close(immediate);
  open_ = false;
}

void message_box(int, const std::string& text) {
  g_last_message = text;
  alert(text);
}

void wait_box(int width, int height, const std::string& text) {
  g_last_message = text;
  info_open(text, width, false, height);
  wait_key();
  info_close(true);
}

const std::string& last_message() { return g_last_message; }

namespace {

std::string format(const char* fmt, auto... args) {
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

bool camera_identified() { return link_state().link_ok && camera_info().camera_type >= 0; }

}  // namespace

std::string status_link_line() {
  const LinkState& ls = link_state();
  if (!ls.link_ok) return format("Link:%-18s", "Not found");
  std::string text = "Link:";
  const CameraInfo& ci = camera_info();
  if (ci.camera_type < 0) {
    text += "[????]";
  } else {
    const CameraModel& m = current_model();
    bool variant_a = ci.camera_type == cam::kQM420 && !m.modes.empty() && m.modes[0].gain < 1.0;
    text += "[" + std::string(model_name(ci.camera_type)) + (variant_a ? "A" : "") + "]";
  }
  if (ls.type == LinkType::Parallel) {
    text += format("LPT%1d%-9s", ls.lpt_port + 1, ls.driver_value ? "(Turbo)" : "");
  } else {
    text += format("COM%1d-%-9s", ls.com_port + 1, std::string(baud_rate(ls.baud_index).choice_text).c_str());
  }
  return text;
}

std::string status_cooling_text() {
  if (!camera_identified()) return std::string(24, ' ');
  const int type = camera_info().camera_type;
  const CameraModel& m = current_model();
  std::string text = !m.has_regulation ? "     Cooling:" : type == cam::kQM420 ? "Setpoint/Fan:" : "    Setpoint:";
  switch (temperature_regulation()) {
    case 0: text += "Off    "; break;
    case 1: text += format("%6.2lf ", settings().Setpoint_temperature); break;
    default: text += "Enabled"; break;
  }
  if (type == cam::kQM420) text += settings().Enable_fan ? "/On " : "/Off";
  return text;
}

std::string status_temperature_line() {
  if (!camera_identified()) return std::string(22, ' ');
  const CameraModel& m = current_model();
  long percent =
      m.fixed_cooler_drive ? static_cast<long>(temperature_state().cooler_drive) * 100 / m.fixed_cooler_drive : 0;
  if (!m.has_regulation) return format("TE Drive:%3ld%%%-9s", percent, "");
  if (ccd_temperature() < kLowestValidTemperature) return format("   Temp.:%-13s", "Unknown");
  return format("   Temp.:%6.2lf (%3d%%)", ccd_temperature(), static_cast<int>(percent));
}

void draw_temperature_status() {
  if (panel_visible()) status_temperature();
}

void link_status_changed() {
  if (panel_visible()) status_camera_lines();
}

void loopback_message(const std::string& text) { wait_box(50, 5, text); }

}  // namespace tarvek
