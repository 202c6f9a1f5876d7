// Placeholders for the entry points of parts that are not built yet (the
// focus screen, the image viewer's sub-modes and the adaptive-optics unit). Each is a weak definition:
// the module's own definition replaces it at link time. They do the least
// that is safe: nothing is active, and a sub-mode that is entered is left.
#include <string>

#include "core/program.h"
#include "core/subsystems.h"

#define TARVEK_PENDING __attribute__((weak))

namespace tarvek {

TARVEK_PENDING bool focus_active() { return false; }
TARVEK_PENDING void clear_focus_state() {}
TARVEK_PENDING bool focus_key_step(bool& leave) {
  leave = true;
  return true;
}
TARVEK_PENDING int focus_step() { return 0; }
TARVEK_PENDING int focus_exit() { return 0; }
TARVEK_PENDING bool focus_note_pending() { return false; }
TARVEK_PENDING void clear_focus_note() {}
TARVEK_PENDING std::string focus_note() { return {}; }
TARVEK_PENDING int focus_images_taken() { return 0; }
TARVEK_PENDING void restore_filter_position() {}
TARVEK_PENDING bool viewer_step(int) { return true; }
TARVEK_PENDING void close_graphics_menu() {}
// Without an adaptive-optics unit there is nothing to centre.
TARVEK_PENDING void ao_centre() {}

}  // namespace tarvek
