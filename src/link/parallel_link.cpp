// The parallel link until its driver is built in: no camera answers there.
#include "link/camera_command.h"

namespace tarvek {

namespace {
constexpr int kDriverLinkDown = 1;  // "link not established"
}  // namespace

int driver_command(int, std::span<const uint16_t>, std::span<uint8_t>) {
  return kDriverLinkDown;
}

CameraError parallel_command(CameraCommand, std::span<const uint16_t>, std::span<uint8_t>, DataBlock) {
  return driver_status_to_error(kDriverLinkDown);
}

}  // namespace tarvek
