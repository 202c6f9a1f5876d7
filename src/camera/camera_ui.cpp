#include "camera/camera_ui.h"

#include <cstdio>

#include "camera/camera_info.h"
#include "camera/temperature.h"
#include "core/program.h"
#include "core/settings.h"
#include "core/subsystems.h"
#include "link/serial_link.h"
#include "pc/text_screen.h"

namespace tarvek {

namespace {

// Text-screen positions of the status panel's camera lines (1-based).
constexpr int kLinkRow = 23;
constexpr int kLinkColumn = 3;
constexpr int kCoolingColumn = 29;
constexpr int kTemperatureColumn = 57;

// Writes into the panel keeping the colours already there.
void panel_write(int column, int row, const std::string& text) {
  pc::TextScreen& s = pc::text_screen();
  for (size_t i = 0; i < text.size(); ++i) {
    int x = column - 1 + static_cast<int>(i);
    if (x >= pc::TextScreen::kCols) break;
    pc::Cell c = s.get(x, row - 1);
    c.ch = static_cast<uint8_t>(text[i]);
    s.put(x, row - 1, c);
  }
}

std::string format(const char* fmt, auto... args) {
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

}  // namespace

WorkBox::WorkBox(int width, int height, const std::string& text, bool esc_hint) {
  // Until the toolkit's InfoBox is available the text goes to the status panel.
  status_data_line(text);
  open_ = true;
}

WorkBox::~WorkBox() { close(); }

void WorkBox::write(int, int, const std::string&) {}

void WorkBox::close() { open_ = false; }

namespace {
std::string g_last_message;
}  // namespace

void message_box(int, const std::string& text) {
  g_last_message = text;
  alert(text);
}

const std::string& last_message() { return g_last_message; }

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
    text += format("COM%1d-%-9s", ls.com_port + 1,
                   std::string(baud_rate(ls.baud_index).choice_text).c_str());
  }
  return text;
}

std::string status_cooling_text() {
  const CameraInfo& ci = camera_info();
  if (!link_state().link_ok || ci.camera_type < 0) return std::string(24, ' ');
  const CameraModel& m = current_model();
  std::string text = !m.has_regulation ? "     Cooling:"
                     : ci.camera_type == cam::kQM420 ? "Setpoint/Fan:"
                                                     : "    Setpoint:";
  switch (temperature_regulation()) {
    case 0: text += "Off    "; break;
    case 1: text += format("%6.2lf ", settings().Setpoint_temperature); break;
    default: text += "Enabled"; break;
  }
  if (ci.camera_type == cam::kQM420) text += settings().Enable_fan ? "/On " : "/Off";
  return text;
}

std::string status_temperature_line() {
  const CameraInfo& ci = camera_info();
  if (!link_state().link_ok || ci.camera_type < 0) return std::string(22, ' ');
  const CameraModel& m = current_model();
  const TemperatureState& t = temperature_state();
  long percent = m.fixed_cooler_drive ? static_cast<long>(t.cooler_drive) * 100 / m.fixed_cooler_drive : 0;
  if (m.has_regulation) {
    if (ccd_temperature() < kLowestValidTemperature) return format("   Temp.:%-13s", "Unknown");
    return format("   Temp.:%6.2lf (%3d%%)", ccd_temperature(), static_cast<int>(percent));
  }
  return format("TE Drive:%3ld%%%-9s", percent, "");
}

void draw_camera_status() {
  panel_write(kLinkColumn, kLinkRow, status_link_line());
  panel_write(kCoolingColumn, kLinkRow, status_cooling_text());
  draw_temperature_status();
}

void draw_temperature_status() { panel_write(kTemperatureColumn, kLinkRow, status_temperature_line()); }

void link_status_changed() { draw_camera_status(); }

void loopback_message(const std::string& text) { message_box(50, text); }

}  // namespace tarvek
