// The files module's commands (Open, Save, Delete, the image information
// screens, Edit Parameters) and the file chooser's file operations.
#pragma once
#include "core/registry.h"

namespace tarvek {

void register_files(Registry& r);

}  // namespace tarvek
