#include "guide/guide_module.h"

#include <array>

#include "camera/exposure.h"
#include "display/display.h"
#include "files/file_hooks.h"
#include "guide/accumulate.h"
#include "guide/relays.h"
#include "guide/track_log.h"
#include "link/camera_command.h"

namespace tarvek {

namespace {

// The guiding loops run inside their commands; the mode only tells the
// boxes that a graphics screen is up. Should the program end while one is
// set, the relays are opened, the log closed and the screen given back.
void leave_guiding() {
  std::array<uint16_t, kRelaySlots> none{};
  camera_command(CameraCommand::ActivateRelay, none);
  close_track_log();
  centre_ao_output();
  close_graphics();
  program_mode() = ProgramMode::Menu;
}

// A turn of the mode loop outside a guiding command has nothing to guide:
// back to the menu.
void step_outside_run() { leave_guiding(); }

}  // namespace

void register_guide(Registry& r) {
  r.set_mode(ProgramMode::Guide, {step_outside_run, leave_guiding}, "guide");
  r.set_mode(ProgramMode::GuideStar, {step_outside_run, leave_guiding}, "guide");
  set_image_saved_listener(offer_unsaved_track_list);
}

}  // namespace tarvek
