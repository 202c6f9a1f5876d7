// The handlers behind the menu items: each command that is built is bound to
// the operation that carries it out, and the toolkit learns the camera's
// state for the menus, the guards and the status panel.
#pragma once

namespace tarvek {

// Binds every built command to its handler; called once at start-up.
void install_command_handlers();

}  // namespace tarvek
