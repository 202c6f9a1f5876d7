// The "Modifications..." screen: the image's history, five names a line.
#pragma once
#include <string>

namespace tarvek {

// The lines of the screen for an image of the given name.
std::string modifications_text(const std::string& image_name, const char* history);
void show_modifications();

}  // namespace tarvek
