// What the header readers need from the rest of the program, for building the
// fuzz target from the readers' own sources alone (tests/scripts/files_fuzz.sh).
#include <cstddef>

#include "core/image_header.h"
#include "files/file_hooks.h"

namespace tarvek {

ImageHeader& image_header() {
  static ImageHeader h;
  return h;
}
int32_t display_background() { return 0; }
int32_t display_range() { return 4096; }
// A mode table of two modes, so that the readout-mode search has something to find.
bool camera_mode_pixel_size(int camera, int mode, double& width_mm, double& height_mm) {
  if (mode < 0 || mode > 1) return false;
  width_mm = 0.009 * (mode + 1);
  height_mm = 0.009 * (mode + 1);
  return true;
}

}  // namespace tarvek
