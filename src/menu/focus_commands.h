// The Camera menu's Focus and Eyepiece commands.
#pragma once

namespace tarvek {

void focus_command();
void eyepiece_command();

}  // namespace tarvek
