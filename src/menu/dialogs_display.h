// The display dialogs of the menus: Display Settings before the image
// display, the Histogram choices, and the Graphics Setup.
#pragma once

namespace tarvek {

void display_image_command();
void histogram_command();
void graphics_setup_command();

}  // namespace tarvek
