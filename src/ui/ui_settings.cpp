#include "ui/ui_settings.h"

namespace tarvek {

// Defaults until the settings record is available to the toolkit.
int ui_video_color() { return 0; }
bool ui_mouse_left() { return true; }
std::string ui_filter_name(int slot) {
  static const char* const kNames[6] = {"Red", "Green", "Blue", "Clear", "Lunar", "Deep Sky"};
  return slot >= 1 && slot <= 6 ? kNames[slot - 1] : "";
}

}  // namespace tarvek
