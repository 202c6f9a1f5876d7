/*
 * Reads the toolkit's settings; a filter slot outside 1..kFilterPositions gives an empty name.
 */
#include "ui/ui_settings.h"

#include "core/settings.h"

namespace tarvek {

int ui_video_color() { return settings().Video_color; }
std::string ui_filter_name(int slot) {
  return slot >= 1 && slot <= kFilterPositions ? settings().Filter[static_cast<size_t>(slot - 1)] : "";
}

}  // namespace tarvek
