// The modules of the program, in the order they register at start-up.
#pragma once
#include <span>

#include "program/entry.h"

namespace tarvek {

std::span<const ModuleRegistration> program_modules();

}  // namespace tarvek
