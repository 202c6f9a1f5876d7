// Stars measured and frames summed in the camera's own memory: the light
// frame stays in camera buffer 1, the sum grows in buffer 2, and only the
// results travel over the link.
#pragma once
#include <cstdint>
#include <span>

#include "link/camera_command.h"

namespace tarvek {

inline constexpr uint16_t kCameraLightBuffer = 1, kCameraSumBuffer = 2;

// Sends a command that makes the camera compute, then waits until it is idle.
CameraError camera_step(CameraCommand command, std::span<const uint16_t> params);

// Brightest and faintest pixel over a window of a camera buffer (readout
// coordinates).
struct CameraMinMax {
  uint16_t max = 0, max_col = 0, max_row = 0, min = 0;
};
CameraError camera_min_max(uint16_t buffer, int top, int left, int height, int width, CameraMinMax& out);

// The star in a window of the camera's light frame: its brightest pixel,
// then the centroid of the 11 x 11 box around it (kept inside the readout of
// readout_width x readout_height). x and y in readout coordinates.
CameraError camera_star(int top, int left, int height, int width, int readout_width, int readout_height, double& x,
                        double& y, uint32_t& bright);

}  // namespace tarvek
