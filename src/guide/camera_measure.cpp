/*
 * Runs star measurements inside the camera. Each command is sent, then status is polled until the
 * camera is idle, and the results are fetched with GetResultBuf naming that command. camera_star
 * finds the brightest pixel in a window with GetMinMax, centres a centroid box on it inside the
 * readout, and reads back the centroid and brightness. measure_in_camera chooses camera or host
 * measuring from the place setting; Model defers to the camera model's features.
 */
#include "guide/camera_measure.h"

#include <algorithm>
#include <array>

#include "camera/camera_info.h"
#include "camera/exposure.h"
#include "guide/guide_state.h"

namespace tarvek {

namespace {

MeasurePlace g_place = MeasurePlace::Model;

// Waits until the camera has finished the command it was given.
CameraError wait_camera_idle(CameraCommand command) {
  // Returns only when the status reads idle or a poll fails.
  int32_t status = -1;
  while (true) {
    CameraError e = poll_status(static_cast<int>(command), status);
    if (e != err::kNoError) return e;
    if (camera_idle(status)) return err::kNoError;
  }
}

uint32_t reply_dword(std::span<const uint8_t> reply, size_t word) {
  // Words are low first: words 0 and 1 give word0 | word1 << 16.
  return reply_word(reply, word) | static_cast<uint32_t>(reply_word(reply, word + 1)) << 16;
}

// Parameter order is buffer, top, left, height, width.
std::array<uint16_t, 5> window_params(uint16_t buffer, int top, int left, int height, int width) {
  return {buffer, static_cast<uint16_t>(top), static_cast<uint16_t>(left), static_cast<uint16_t>(height),
          static_cast<uint16_t>(width)};
}

}  // namespace

// The camera measures only when it both subtracts darks itself and has the throttle status.
bool camera_measures_stars(const CameraModel& m) { return m.dark_in_camera && m.throttle_status; }

void set_measure_place(MeasurePlace place) { g_place = place; }

bool measure_in_camera() {
  return g_place == MeasurePlace::Camera ||
         (g_place == MeasurePlace::Model && camera_measures_stars(current_model()));
}

CameraError camera_step(CameraCommand command, std::span<const uint16_t> params) {
  CameraError e = camera_command(command, params);
  return e != err::kNoError ? e : wait_camera_idle(command);
}

CameraError camera_min_max(uint16_t buffer, int top, int left, int height, int width, CameraMinMax& out) {
  CameraError e = camera_step(CameraCommand::GetMinMax, window_params(buffer, top, left, height, width));
  if (e != err::kNoError) return e;
  std::array<uint16_t, 1> which = {static_cast<uint16_t>(CameraCommand::GetMinMax)};
  std::array<uint8_t, 18> r{};
  e = camera_command(CameraCommand::GetResultBuf, which, r);
  if (e != err::kNoError) return e;
  // The first four reply words fill CameraMinMax in order.
  out = {reply_word(r, 0), reply_word(r, 1), reply_word(r, 2), reply_word(r, 3)};
  return err::kNoError;
}

CameraError camera_star(int top, int left, int height, int width, int readout_width, int readout_height, double& x,
                        double& y, uint32_t& bright) {
  CameraMinMax mm;
  CameraError e = camera_min_max(kCameraLightBuffer, top, left, height, width, mm);
  if (e != err::kNoError) return e;
  const int half = kCentroidBoxSize / 2;
  // A peak near the edge moves the box inward instead of shrinking it, so it always fits inside
  // the readout.
  const int box_top = std::clamp(static_cast<int>(mm.max_row) - half, 0, std::max(0, readout_height - kCentroidBoxSize));
  const int box_left = std::clamp(static_cast<int>(mm.max_col) - half, 0, std::max(0, readout_width - kCentroidBoxSize));
  e = camera_step(CameraCommand::CalCent,
                  window_params(kCameraLightBuffer, box_top, box_left, kCentroidBoxSize, kCentroidBoxSize));
  if (e != err::kNoError) return e;
  std::array<uint16_t, 1> which = {static_cast<uint16_t>(CameraCommand::CalCent)};
  std::array<uint8_t, 14> r{};
  e = camera_command(CameraCommand::GetResultBuf, which, r);
  if (e != err::kNoError) return e;
  // 16.16 fixed point.
  x = static_cast<int32_t>(reply_dword(r, 0)) / 65536.0;
  y = static_cast<int32_t>(reply_dword(r, 2)) / 65536.0;
  // Brightness is the 32-bit value in words 4 and 5.
  bright = reply_dword(r, 4);
  return err::kNoError;
}

}  // namespace tarvek
