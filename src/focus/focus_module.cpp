#include "focus/focus_module.h"

#include <array>

#include "ao/ao_output.h"
#include "camera/camera_ui.h"
#include "camera/filter_wheel.h"
#include "core/program.h"
#include "display/display.h"
#include "display/graphics_menu.h"
#include "focus/focus.h"
#include "ui/boxes.h"
#include "ui/status.h"

namespace tarvek {

namespace {

void end_focus(CameraError cause) {
  CameraError e = focus_exit();
  close_graphics();
  restore_filter();
  if (cause == err::kFocusGrabDone)
    log_message(format("AutoGrab Focus complete after %d images.", focus_state().exposure_count - 1));
  const CameraError shown = cause != err::kNoError ? cause : e;
  // The AO unit's own failure (its D/A card) has its own words.
  if (shown == kDaCardMissing) alert(ao_error_text(shown));
  else report_camera_error(shown);
}

// One turn of the mode loop while focusing: a key or a mouse action, else one
// step of the cycle.
void focus_turn() {
  const uint16_t code = menu_step(true);
  if (code != gkey::kNone) {
    if (focus_key(code)) end_focus(err::kNoError);
    return;
  }
  CameraError e = focus_step();
  if (e != err::kNoError) end_focus(e);
}

}  // namespace

void register_focus(Registry& r) {
  r.set_mode(ProgramMode::Focus, {focus_turn, [] { focus_exit(); }}, "focus");
  // The eyepiece screen runs its own loop inside its command; the mode only
  // tells the boxes that a graphics screen is up. Should the mode loop ever
  // find it, the screen is gone: back to the menu. A shutdown while it runs
  // abandons the exposure.
  r.set_mode(ProgramMode::Eyepiece,
             {close_graphics,
              [] {
                std::array<uint16_t, 1> abandon = {1};
                camera_command(CameraCommand::EndExposure, abandon);
              }},
             "focus");
}

}  // namespace tarvek
