// The camera module's share of the program: its menu commands, the camera
// rows of the status panel, the temperature poll and power check of the
// menu loop, and what it must hear from the link and the image memory.
#pragma once
#include "core/registry.h"

namespace tarvek {

void register_camera(Registry& r);

}  // namespace tarvek
