// What the load and save path needs from the rest of the program, for
// building fuzz_load_image from the path's own sources alone
// (tests/scripts/files_fuzz.sh): the files module, the image buffer and its
// registry, the machine's memory and DOS files, and the history codes are the
// real ones;
// screens, boxes, dialogs, the display and the other export formats are
// stand-ins that show nothing and answer as nobody at the keyboard would.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/image_buffer.h"
#include "core/program.h"
#include "core/settings.h"
#include "files/exports.h"
#include "files/file_hooks.h"
#include "process/statistics_screen.h"
#include "ui/boxes.h"
#include "ui/screen.h"
#include "ui/status.h"
#include "ui/form.h"
#include "ui/unattended.h"

namespace tarvek {

Settings& settings() {
  static Settings s;
  return s;
}
ProgramState& program_state() {
  static ProgramState s;
  return s;
}

std::string format(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// Boxes, status panel and screens.
std::string fit_text(const std::string& text, int width) { return text.substr(0, static_cast<size_t>(width)); }
void show_loaded_information(const std::string&, const ImageHeader&) {}
void alert(const std::string& text) { note_alert_text(text); }
void status_data_line(const std::string&) {}
void status_message(const std::string&) {}
void refresh_status_panel() {}
FileProgress::FileProgress(bool shown, const std::string&, long total) : shown_(shown), total_(total) {}
FileProgress::~FileProgress() = default;
void FileProgress::step(long) {}
int run_form(FormDialog&, int) { return kFormCancelled; }
FormField& FormDialog::field(std::string_view) {
  static FormField none;
  return none;
}
FormField label_field(int, int, const std::string&) { return FormField{}; }
FormField choice_field(int, int, const std::string&, const std::vector<std::string>&, int) { return FormField{}; }
void show_text_window(int, int, const std::string&) {}

namespace {
std::string g_last_alert;
bool g_unattended = true;
}  // namespace
void set_unattended(bool on) { g_unattended = on; }
bool unattended() { return g_unattended; }
bool nobody_to_answer() { return g_unattended; }
const std::string& last_alert_text() { return g_last_alert; }
void note_alert_text(const std::string& text) { g_last_alert = text; }

// Display, statistics and camera.
namespace {
int32_t g_background = 0, g_range = 4096;
}
int32_t display_background() { return g_background; }
int32_t display_range() { return g_range; }
void set_display_window(int32_t background, int32_t range) {
  g_background = background;
  g_range = range;
}
void set_display_palette(const uint8_t*) {}
bool readout_mode_size(int, int&, int&) { return false; }
// A mode table of two modes, so that the readout-mode search has something to find.
bool camera_mode_pixel_size(int camera, int mode, double& width_mm, double& height_mm) {
  if (mode < 0 || mode > 1) return false;
  width_mm = 0.009 * (mode + 1);
  height_mm = 0.009 * (mode + 1);
  return true;
}

// The other export formats are not on the native path: their dialogs are
// cancelled and their writers fail.
bool fits_dialog(ExportDialogKind) { return true; }
bool tiff_dialog(ExportDialogKind) { return true; }
bool bitmap_dialog(ExportDialogKind) { return true; }
bool write_fits(OutputFile&, bool) { return true; }
bool write_tiff(OutputFile&, bool) { return true; }
bool write_bitmap(OutputFile&, bool) { return true; }
bool write_ascii(OutputFile&, bool) { return true; }

}  // namespace tarvek
