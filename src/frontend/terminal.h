// The terminal front end (ncursesw): the text screen in a terminal, keys and
// the xterm mouse from it. Graphics screens go to a window when a display is
// at hand, else are drawn in the terminal: as pictures where the terminal
// shows them (sixel, kitty graphics), else as coarse colour cells.
#pragma once
#include <memory>
#include <string>

#include "frontend/session.h"
#include "frontend/term_graphics.h"

namespace frontend {

// False with the reason when the terminal cannot be used (no tty).
std::unique_ptr<FrontEnd> make_terminal(int window_scale, TermGraphics graphics, std::string& error);

}  // namespace frontend
