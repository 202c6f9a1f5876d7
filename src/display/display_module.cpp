#include "display/display_module.h"

#include "display/display.h"

namespace tarvek {

void register_display(Registry& r) {
  r.set_mode(ProgramMode::Display,
             {[] {
                if (handle_display_keys()) close_graphics();
              },
              close_graphics},
             "display");
  r.set_graphics_closer(close_graphics, "display");
}

}  // namespace tarvek
