// The File menu's own dialogs: Set Path/Filter and Create Directory, with the
// rules that turn what the user typed into the image path and file filter.
#pragma once
#include <string>

namespace tarvek {

// An empty path is the current directory; otherwise capitals and a closing
// backslash (a bare drive such as "A:" keeps none).
std::string path_from_dialog(const std::string& typed);
// Capitals; an empty filter lists every file.
std::string filter_from_dialog(const std::string& typed);
// The preset of Create Directory: the image path with a "DATAmmdd" folder of
// today appended, replacing one this command made earlier at the path's end.
std::string directory_preset(const std::string& path, int month, int day);
// The directory to create: capitals, blanks become underscores.
std::string directory_from_dialog(const std::string& typed);

void path_filter_command();
void create_directory_command();

}  // namespace tarvek
