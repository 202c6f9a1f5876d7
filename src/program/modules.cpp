// The one place where the program is put together. Each module registers
// its commands, program modes, status panel fields and hooks; the order is
// that of the layers, lowest first, so a module may rely on what the ones
// below it registered. A new module adds its line here.
#include "program/modules.h"

#include "ao/ao_module.h"
#include "camera/camera_module.h"
#include "display/display_module.h"
#include "files/file_commands.h"
#include "focus/focus_module.h"
#include "guide/guide_module.h"
#include "menu/handlers.h"
#include "output/output_module.h"
#include "process/process_module.h"

namespace tarvek {

std::span<const ModuleRegistration> program_modules() {
  static constexpr ModuleRegistration kModules[] = {
      register_camera,   // camera commands, camera rows of the status panel, temperature poll
      register_files,    // Open, Save, Delete, the chooser's deletion
      register_process,  // image information screens, Edit Parameters, the chooser's information key
      register_display,  // the image display mode, closing graphics for boxes
      register_guide,    // the guiding modes
      register_ao,       // the AO menu, the AO unit behind the guiding relays of set 2
      register_focus,    // focus mode
      register_output,   // printing and slide shows: their settings
      register_menu,     // the menu tree, its dialogs, the menu mode and the data buffer row
  };
  return kModules;
}

}  // namespace tarvek
