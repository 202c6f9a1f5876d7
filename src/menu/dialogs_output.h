// The dialogs of printing and slide shows: Print (with the print file name
// and the FotoFun settings), Make Slide Show and Slide Show.
#pragma once

namespace tarvek {

void print_command();
void make_slide_show_command();
void slide_show_command();

}  // namespace tarvek
