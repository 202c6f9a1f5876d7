/*
 * Builds the camera's dialog boxes on the info and alert primitives, keeps the text of the last
 * message shown, and redraws the camera rows of the status panel only while the menu screen is up.
 * WorkBox tracks open_ so that closing is idempotent: an explicit close() followed by the
 * destructor closes the box once.
 */
#include "camera/camera_ui.h"

#include <cstdio>

#include "camera/camera_info.h"
#include "camera/camera_status.h"
#include "ui/screen.h"
#include "camera/temperature.h"
#include "core/program.h"
#include "core/settings.h"
#include "core/registry.h"
#include "link/serial_link.h"
#include "ui/boxes.h"
#include "ui/status.h"

namespace tarvek {

namespace {

// Written by message_box and wait_box. last_message returns a reference to it, which the next
// message overwrites.
std::string g_last_message;

// The status panel is drawn only while the text screen shows.
bool panel_visible() { return program_mode() == ProgramMode::Menu; }

}  // namespace

// open_ is set only after info_open returns, so write() does nothing before the box exists.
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

// The width argument is not used here.
void message_box(int, const std::string& text) {
  g_last_message = text;
  alert(text);
}

// Blocks until wait_key returns, then closes the box with immediate set, so no extra pause follows
// the key.
void wait_box(int width, int height, const std::string& text) {
  g_last_message = text;
  info_open(text, width, false, height);
  wait_key();
  info_close(true);
}

const std::string& last_message() { return g_last_message; }

// Only the link row is redrawn, because that row holds the cooling and temperature fields.
void draw_temperature_status() {
  if (panel_visible()) draw_status_row(StatusRow::Link);
}

void link_status_changed() {
  if (panel_visible()) {
    draw_status_row(StatusRow::Link);
    draw_status_row(StatusRow::Camera);
  }
}

void loopback_message(const std::string& text) { wait_box(50, 5, text); }

void not_supported(const std::string& feature) {
  message_box(0, format("%s is not currently supported on the %s.", feature.c_str(), camera_status().model_name.c_str()));
}

// An empty text means the code needs no message, so on success the graphics stay open.
void report_camera_error(int code) {
  std::string text = camera_error_text(code);
  if (text.empty()) return;
  registry().close_graphics();
  message_box(0, text);
}

}  // namespace tarvek
