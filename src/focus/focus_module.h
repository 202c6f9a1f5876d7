// The focus module's share of the program: the focus mode of the mode loop.
#pragma once
#include "core/registry.h"

namespace tarvek {

void register_focus(Registry& r);

}  // namespace tarvek
