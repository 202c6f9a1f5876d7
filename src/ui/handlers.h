// The handlers behind the menu items: each command of the menu tree's own
// dialogs and of the image is bound to the operation that carries it out, and
// the data buffer line learns the image's camera and colour tables.
#pragma once

namespace tarvek {

// Binds every built command to its handler; called once at start-up.
void install_command_handlers();

}  // namespace tarvek
