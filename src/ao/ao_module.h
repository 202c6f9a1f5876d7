// The AO menu's commands and the AO unit's place in guiding.
#pragma once
#include "core/registry.h"

namespace tarvek {

void register_ao(Registry& r);

}  // namespace tarvek
