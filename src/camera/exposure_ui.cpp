#include "camera/exposure_ui.h"

#include <cstdio>

#include "camera/dark_frame.h"
#include "camera/exposure.h"
#include "core/program.h"
#include "core/subsystems.h"
#include "pc/idle.h"
#include "pc/keyboard.h"

namespace tarvek {

namespace {
constexpr uint16_t kEscChar = 27;
}  // namespace

// Until the text toolkit's boxes are part of the program, the texts go to
// the status line and the boxes keep no screen of their own.

void exposure_status(const std::string& text) { status_data_line(text); }

void exposure_info_open(const std::string& text, int, int) { status_data_line(text); }
void exposure_info_write(const std::string&, int, int) {}
void exposure_info_close() {}

void exposure_progress_open(const std::string& text) { status_data_line(text); }
void exposure_progress_update(long, long) {}
void exposure_progress_close() {}

int exposure_cover_prompt(bool uncover) {
  if (filter_has_dark_position()) return filter_cover(uncover);
  flush_keyboard();
  char text[64];
  std::snprintf(text, sizeof text, "Please %s the telescope and hit any key.", uncover ? "uncover" : "cover");
  status_data_line(text);
  pc::Keyboard& kb = pc::keyboard();
  while (!kb.key_available()) pc::idle();
  if ((kb.read_key() & 0xFF) == kEscChar) return -1;
  set_telescope_covered(!uncover);
  return 0;
}

// An empty text redraws the status panel's data line.
void exposure_image_changed() { status_data_line(""); }

}  // namespace tarvek
