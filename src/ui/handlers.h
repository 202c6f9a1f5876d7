// The handlers behind the menu items: each command that is built is bound to
// the operation that carries it out; the data buffer line learns the image's
// camera and colour tables, and Exit how to switch the cooler off.
#pragma once

namespace tarvek {

// Binds every built command to its handler; called once at start-up.
void install_command_handlers();

}  // namespace tarvek
