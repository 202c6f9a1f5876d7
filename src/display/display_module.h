// The display module's share of the program: the image display mode of the
// mode loop, and closing a graphics screen when a box needs the text screen.
#pragma once
#include "core/registry.h"

namespace tarvek {

void register_display(Registry& r);

}  // namespace tarvek
