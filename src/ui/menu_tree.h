// The menu tree's links to the modules that carry its commands out: the path
// chooser and the directory maker of the image files, and the file chooser's
// remembered page. Kept together so that each is one call away.
#pragma once
#include <string>

namespace tarvek {

// "Select Path then hit Done": true with the chosen folder.
bool choose_directory(const std::string& start, std::string& chosen);
// The file chooser opens on its first page again.
void reset_chooser_page();
// Creates a directory; a failure has been reported when false.
bool make_image_directory(const std::string& path);

}  // namespace tarvek
