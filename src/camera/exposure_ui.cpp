#include "camera/exposure_ui.h"

#include "camera/dark_frame.h"
#include "camera/exposure.h"
#include "core/subsystems.h"
#include "ui/boxes.h"
#include "ui/hooks.h"

namespace tarvek {

void exposure_status(const std::string& text) { status_data_line(text); }

void exposure_info_open(const std::string& text, int width, int height) { info_open(text, width, false, height); }
void exposure_info_write(const std::string& text, int column, int row) { info_text(text, column, row, false); }
void exposure_info_close() { info_close(false); }

void exposure_progress_open(const std::string& text) { progress_open(text); }
void exposure_progress_update(long done, long total) { progress_update(done, total); }
void exposure_progress_close() { progress_close(); }

int exposure_cover_prompt(bool uncover) { return cover_prompt(uncover, graphics_active(), false); }

// An empty text redraws the status panel's data line.
void exposure_image_changed() { status_data_line(""); }

void connect_exposure_to_toolkit() {
  ToolkitHooks& h = toolkit_hooks();
  h.set_telescope_covered = set_telescope_covered;
  h.wheel_has_dark_position = filter_has_dark_position;
  h.wheel_cover = [](bool uncover) { return static_cast<int>(filter_cover(uncover)); };
}

}  // namespace tarvek
