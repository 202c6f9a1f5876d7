// The headless front end: no screen; types a key script and writes the screen
// to files on request.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "frontend/key_script.h"
#include "frontend/session.h"
#include "frontend/term_graphics.h"

namespace frontend {

// Exit status of a run the front end had to stop (script used up while the
// program still ran, or a wait that timed out).
constexpr int kExitStopped = 3;

// With graphics Sixel, a dump of a graphics screen also writes NAME.six: the
// sixel image a terminal would be sent.
std::unique_ptr<FrontEnd> make_headless(std::vector<ScriptItem> script, std::string dump_dir,
                                        TermGraphics graphics = TermGraphics::Auto);

}  // namespace frontend
