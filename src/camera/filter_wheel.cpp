// The filter wheel as the exposure and the camera's offset adjustment see
// it. Until wheels are driven, every camera counts as one without a wheel:
// nothing to query or move, no dark position, and the filter the user last
// named.
#include "camera/exposure.h"
#include "core/settings.h"

namespace tarvek {

bool filter_has_dark_position() { return false; }

CameraError filter_cover(bool) { return err::kNoError; }

std::string current_filter_name() {
  int position = filter_position();
  if (position == -1) return "None";
  if (position >= 0 && position < kFilterPositions) return settings().Filter[static_cast<size_t>(position)];
  return "Unknown";
}

CameraError query_filter_hardware() { return err::kNoError; }
void update_filter_flags() {}
bool filter_wheel_motorized() { return false; }
CameraError move_filter_wheel(int position, bool) {
  filter_position() = static_cast<int16_t>(position);
  return err::kNoError;
}

}  // namespace tarvek
