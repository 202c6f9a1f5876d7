// The settings the toolkit reads, in one place.
#pragma once
#include <string>

namespace tarvek {

int ui_video_color();                  // Video_color: colour scheme 0..2
std::string ui_filter_name(int slot);  // Filter_1 .. Filter_6 (slot 1..6)

}  // namespace tarvek
