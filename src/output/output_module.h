// The output module's share of the program: printing and slide shows. Their
// dialogs belong to the menu application; this module keeps their settings
// within the ranges its printers and its player accept.
#pragma once
#include "core/registry.h"

namespace tarvek {

void register_output(Registry& r);

// Brings the print and slide show settings into their ranges (a hand-edited
// configuration file may hold anything).
void limit_output_settings();

}  // namespace tarvek
