/*
 * Registers the display's program modes. The image display mode runs one key step per call and
 * closes graphics when that step reports that the user left. The cross-hair, zoom and crop
 * sub-modes each wrap their own step, and all four modes are given close_graphics as their second
 * handler. close_graphics is also registered as the display's graphics closer.
 */
#include "display/display_module.h"

#include "core/program.h"
#include "display/display.h"
#include "display/graphics_menu.h"
#include "display/viewer.h"

namespace tarvek {

void register_display(Registry& r) {
  r.set_mode(ProgramMode::Display,
             {[] {
                if (handle_display_keys()) close_graphics();
              },
              close_graphics},
             "display");
  // The viewer's sub-modes end back in the image display with its menu.
  auto sub_mode = [](bool (*step)()) {
    return ModeHandler{[step] {
                         // A false step stays in the sub-mode. A true step hides that sub-mode's
                         // menu, switches back to Display and draws the Display menu bar.
                         if (!step()) return;
                         hide_menu();
                         program_mode() = ProgramMode::Display;
                         show_display_menu();
                       },
                       close_graphics};
  };
  r.set_mode(ProgramMode::XHairs, sub_mode(xhairs_step), "display");
  r.set_mode(ProgramMode::Zoom, sub_mode(zoom_step), "display");
  r.set_mode(ProgramMode::Crop, sub_mode(crop_step), "display");
  r.set_graphics_closer(close_graphics, "display");
}

}  // namespace tarvek
