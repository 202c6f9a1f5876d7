/*
 * Thin wrappers send the exposure sequence's status line, info box and progress box to the shared
 * UI calls, always passing false for the flag those calls take. A cover prompt gets the telescope
 * covered or uncovered. It moves a wheel that has a dark position, or asks the user in a window
 * and then records the covered state.
 */
#include "camera/exposure_ui.h"

#include "camera/dark_frame.h"
#include "camera/exposure.h"
#include "core/program.h"
#include "ui/boxes.h"
#include "ui/screen.h"
#include "ui/status.h"

namespace tarvek {

void exposure_status(const std::string& text) { status_data_line(text); }

void exposure_info_open(const std::string& text, int width, int height) { info_open(text, width, false, height); }
void exposure_info_write(const std::string& text, int column, int row) { info_text(text, column, row, false); }
void exposure_info_close() { info_close(false); }

void exposure_progress_open(const std::string& text) { progress_open(text); }
void exposure_progress_update(long done, long total) { progress_update(done, total); }
void exposure_progress_close() { progress_close(); }

// A dark-position wheel returns filter_cover's CameraError as an int, so the caller sees 0 or a
// negative camera error. The window path gives -1 on Esc and 0 otherwise.
int cover_prompt(bool uncover, bool skip_wording) {
  // A wheel with a dark position covers the CCD itself.
  if (filter_has_dark_position()) return static_cast<int>(filter_cover(uncover));
  flush_keyboard();
  open_window(Rect{16, 6, 64, 9}, true, "Cover/Uncover", true);
  put_centred(17, 47, 7, format("Please %s the telescope and hit any key.", uncover ? "uncover" : "cover"), box_attr());
  put_centred(17, 47, 8, skip_wording ? " Hit Esc to Skip " : " Hit Esc to Abort ", screen_attr());
  ui_beep();
  // A wait_key result of 1 is taken as Esc; any other key confirms.
  bool esc = wait_key() == 1;
  close_window();
  if (esc) return -1;
  // The covered state changes only on confirmation; uncover true records the telescope as not
  // covered.
  set_telescope_covered(!uncover);
  return 0;
}

int exposure_cover_prompt(bool uncover) { return cover_prompt(uncover, false); }

// An empty text redraws the status panel's data line.
void exposure_image_changed() { status_data_line(""); }


}  // namespace tarvek
