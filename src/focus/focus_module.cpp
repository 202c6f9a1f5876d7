#include "focus/focus_module.h"

#include "camera/camera_ui.h"
#include "core/program.h"
#include "display/display.h"
#include "display/graphics_menu.h"
#include "focus/focus.h"
#include "ui/status.h"

namespace tarvek {

namespace {

void end_focus(CameraError cause) {
  CameraError e = focus_exit();
  close_graphics();
  if (cause == err::kFocusGrabDone)
    log_message(format("AutoGrab Focus complete after %d images.", focus_state().exposure_count - 1));
  report_camera_error(cause != err::kNoError ? cause : e);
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
}

}  // namespace tarvek
