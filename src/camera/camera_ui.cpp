#include "camera/camera_ui.h"

#include "camera/camera_info.h"
#include "camera/temperature.h"
#include "core/program.h"
#include "core/settings.h"
#include "core/subsystems.h"
#include "link/serial_link.h"
#include "ui/boxes.h"
#include "ui/commands.h"
#include "ui/hooks.h"
#include "ui/status.h"

namespace tarvek {

namespace {

std::string g_last_message;

// The status panel is drawn only while the text screen shows.
bool panel_visible() { return program_mode() == ProgramMode::Menu; }

void loopback_command() {
  if (link_state().type != LinkType::Serial) {
    message_box(0, "The Loopback COM test only tests Serial Ports and the software is not configured for Serial "
                   "Port use.");
    return;
  }
  loopback_test();
}

void auto_offset_command() { auto_offset(); }
void establish_command() { establish_link(); }

void regulation_off() {
  temperature_regulation() = 0;
  program_temperature(camera_info().camera_type);
}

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

CameraStatus camera_status() {
  CameraStatus s;
  const LinkState& ls = link_state();
  const CameraInfo& ci = camera_info();
  const CameraModel& m = current_model();
  s.link_up = ls.link_ok != 0;
  s.identified = ci.camera_type >= 0;
  s.model_name = std::string(model_name(ci.camera_type));
  s.model_code = ci.camera_type;
  s.gain_below_one = !m.modes.empty() && m.modes[0].gain < 1.0;
  s.parallel = ls.type == LinkType::Parallel;
  s.port = (s.parallel ? ls.lpt_port : ls.com_port) + 1;
  s.turbo = ls.driver_value != 0;
  s.baud_name = std::string(baud_rate(ls.baud_index).choice_text);
  s.has_regulation = m.has_regulation;
  s.setpoint = settings().Setpoint_temperature;
  s.has_fan = ci.camera_type == cam::kQM420;
  s.fan_on = settings().Enable_fan != 0;
  s.has_tracking_ccd = m.has_tracking_ccd;
  s.tracking_active = active_ccd() == 1;
  if (s.identified && ci.camera_type < kModelCount) {
    s.resolution_mode = settings().Resolution_mode[static_cast<size_t>(ci.camera_type)];
    s.reuse_darks = settings().Reuse_dark[static_cast<size_t>(ci.camera_type)] != 0;
  }
  s.has_filter_query = m.has_filter_query;
  const int16_t position = filter_position();
  s.filter_state = position == -2 ? -1 : position < 0 ? 0 : 1;
  if (position >= 0 && position < kFilterPositions) s.filter_name = settings().Filter[static_cast<size_t>(position)];
  s.temperature_valid = ccd_temperature() >= kLowestValidTemperature;
  s.drive_percent = m.fixed_cooler_drive
                        ? static_cast<long>(temperature_state().cooler_drive) * 100 / m.fixed_cooler_drive
                        : 0;
  return s;
}

void install_camera_commands() {
  toolkit_hooks().camera_status = camera_status;
  toolkit_hooks().regulation_off = regulation_off;
  set_command_handler(Command::CameraInformation, show_camera_info);
  set_command_handler(Command::AutoOffset, auto_offset_command);
  set_command_handler(Command::ManualOffset, manual_offset);
  set_command_handler(Command::EstablishLink, establish_command);
  set_command_handler(Command::Shutdown, shutdown_camera);
  set_command_handler(Command::SwitchCcds, toggle_active_ccd);
  set_command_handler(Command::LoopbackTest, loopback_command);
}

void draw_temperature_status() {
  if (panel_visible()) status_temperature();
}

void link_status_changed() {
  if (panel_visible()) status_camera_lines();
}

void loopback_message(const std::string& text) { wait_box(50, 5, text); }

}  // namespace tarvek
