// The headless front end: no screen; types a key script and writes the screen
// to files on request.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "frontend/key_script.h"
#include "frontend/session.h"

namespace frontend {

// Exit status of a run the front end had to stop (script used up while the
// program still ran, or a wait that timed out).
constexpr int kExitStopped = 3;

std::unique_ptr<FrontEnd> make_headless(std::vector<ScriptItem> script, std::string dump_dir);

}  // namespace frontend
