// The menu tree's links to the file chooser: the path chooser of the image
// files module and the chooser's remembered page.
#pragma once
#include <string>

namespace tarvek {

// "Select Path then hit Done" from the image path: true with the folder the
// user ended in.
bool choose_directory(std::string& chosen);
// The file chooser opens on its first page again.
void reset_chooser_page();

}  // namespace tarvek
