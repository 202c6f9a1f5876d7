/*
 * Runs Self Guide only on models with a tracking CCD, and only after its dialog is accepted, then
 * redraws the status panel.
 */
#include "menu/self_guide_command.h"

#include <string>

#include "camera/camera_info.h"
#include "core/program.h"
#include "guide/self_guide.h"
#include "menu/dialogs_guide.h"
#include "ui/boxes.h"
#include "ui/status.h"

namespace tarvek {

void self_guide_command() {
  // Other models get an alert naming the camera, and the command returns.
  if (!current_model().has_tracking_ccd) {
    alert(format("%s is not currently supported on the %s.", "Self guiding",
                 std::string(model_name(camera_info().camera_type)).c_str()));
    return;
  }
  if (!self_guide_dialog()) return;
  run_self_guide();
  draw_status_panel();
}

}  // namespace tarvek
