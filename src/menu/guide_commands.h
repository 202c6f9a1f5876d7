// The Track menu's commands: relay calibration, moving the telescope by
// hand, the guiding parameters and autoguiding; the track list and report
// commands of the File menu and the colour table command of the Display menu.
#pragma once
#include "core/registry.h"

namespace tarvek {

void register_guide_commands(Registry& r);

}  // namespace tarvek
