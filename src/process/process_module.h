// The processing module's share of the program: the image information
// screens (Parameters, Modifications, the file chooser's information key)
// and Edit Parameters.
#pragma once
#include "core/registry.h"

namespace tarvek {

void register_process(Registry& r);

}  // namespace tarvek
