// The program's entry, its mode loop and its orderly stop.
#pragma once
#include <span>
#include <string>

#include "core/registry.h"

namespace tarvek {

// One module's start-up registration.
using ModuleRegistration = void (*)(Registry&);

// Empties the registry and lets each module register, in the order given.
// False, with the faults in message, when the modules were wired wrongly.
bool wire_modules(std::span<const ModuleRegistration> modules, std::string& message);

// The entry: wires the program's modules, runs the program and returns the
// exit status: 0, or 1 when the modules could not be wired.
int program_main();
int program_main(std::span<const ModuleRegistration> modules);
bool init_program();
// The orderly stop; also the Ctrl-Break handler.
int shutdown_program();
// The memory check of the entry; the text printed at exit when it fails.
// free_bytes is the free conventional memory, init_ok the result of init_program.
bool memory_sufficient(bool init_ok, long free_bytes, std::string& message);
// One turn of the mode loop.
void mode_loop_turn();

}  // namespace tarvek
