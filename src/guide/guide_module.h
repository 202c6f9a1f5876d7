// The guiding module's share of the program: its program modes.
#pragma once
#include "core/registry.h"

namespace tarvek {

void register_guide(Registry& r);

}  // namespace tarvek
