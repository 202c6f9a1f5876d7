// The menu tree's links to the modules that carry its commands out: the
// directory maker of the image files and the file chooser's remembered page.
#pragma once
#include <string>

namespace tarvek {

// The file chooser opens on its first page again.
void reset_chooser_page();
// Creates a directory; a failure has been reported when false.
bool make_image_directory(const std::string& path);

}  // namespace tarvek
