// The menu application's share of the program: the commands whose dialogs
// belong to the menu tree, the menu mode of the mode loop, the data buffer
// row of the status panel, and the menus the menu bar runs.
#pragma once
#include "core/registry.h"

namespace tarvek {

void register_menu(Registry& r);

// Exit's "Shut down": the cooler is switched off before the program ends.
void regulation_off();

}  // namespace tarvek
