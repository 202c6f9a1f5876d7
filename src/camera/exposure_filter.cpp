// What the exposure asks of the filter wheel module. These defaults stand for
// a camera without a wheel; the wheel module defines the real ones.
#include "camera/exposure.h"
#include "core/settings.h"

namespace tarvek {

__attribute__((weak)) bool filter_has_dark_position() { return false; }

__attribute__((weak)) CameraError filter_cover(bool) { return err::kNoError; }

__attribute__((weak)) std::string current_filter_name() {
  int position = filter_position();
  if (position == -1) return "None";
  if (position >= 0 && position < kFilterPositions) return settings().Filter[static_cast<size_t>(position)];
  return "Unknown";
}

}  // namespace tarvek
