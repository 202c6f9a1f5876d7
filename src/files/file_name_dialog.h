// The small dialog that asks for the name of a file the program is about to
// write in the image path (track lists, reports, print files, slide shows).
#pragma once
#include <string>

namespace tarvek {

// Asks for a name of at most max_length characters, preset to name (without
// its extension when one is given). The name is put in capitals; with an
// extension, anything from a "." on is replaced by it. An existing file must
// be confirmed. On acceptance the full path (image path + name) is returned
// in path and the result is true.
bool ask_file_name(const std::string& title, const std::string& name, int max_length, const std::string& extension,
                   std::string& path);

}  // namespace tarvek
