// The File menu's commands over the file chooser: Open and Delete, and the
// path chooser behind the "Path:" buttons. The listings are the image files
// module's; this walks them as the user moves through drives and folders.
#pragma once
#include <string>

namespace tarvek {

void open_image_command();
void delete_files_command();
// "Select Path then hit Done": true with the folder the user ended in.
bool choose_directory(const std::string& start, std::string& chosen);

}  // namespace tarvek
