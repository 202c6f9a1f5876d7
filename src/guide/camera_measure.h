// Stars measured and frames summed in the camera's own memory: the light
// frame stays in camera buffer 1, the sum grows in buffer 2, and only the
// results travel over the link.
#pragma once
#include <cstdint>
#include <span>

#include "link/camera_command.h"

namespace tarvek {

struct CameraModel;

// Serial cameras that keep their dark frames in their own memory carry the
// processor and the three frame buffers (dark, light, sum) that measure a
// star, add shifted frames and take an offset off in the camera; the model
// table has no flag of its own for it, so this is the one place that decides.
bool camera_measures_stars(const CameraModel& m);

// Where guiding and Track and Accumulate measure (and sum): as the current
// camera model allows, or forced to the computer or the camera (to compare
// the two on the same sky).
enum class MeasurePlace { Model, Computer, Camera };
void set_measure_place(MeasurePlace place);
bool measure_in_camera();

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
