// The dark frame kept for reuse: what is known about it, whether it still fits
// an exposure, and where it lives (in the camera's memory or in image block 0).
#pragma once
#include <cstdint>

#include "camera/exposure_request.h"

namespace tarvek {

// Where the stored dark frame is.
inline constexpr int16_t kDarkInCamera = 0;
inline constexpr int16_t kDarkInPc = 1;
inline constexpr int16_t kNoDark = 3;

// invalidate_dark arguments.
inline constexpr int kForgetCameraDark = 0;
inline constexpr int kForgetPcDark = 1;
inline constexpr int kForgetAnyDark = 2;

// A dark block argument of the download: no dark frame to subtract.
inline constexpr int kNoDarkBlock = 3;

// A stored dark frame matches a new one only within this many degrees C.
inline constexpr double kDarkTemperatureTolerance = 1.0;

struct DarkRecord {
  int16_t valid = kNoDark;
  uint16_t exposure_low = 0;   // bits 0..15 of the exposure
  uint8_t exposure_high = 0;   // bits 16..23
  uint16_t top = 0;
  uint16_t height = 0;
  uint16_t left = 0;
  uint16_t width = 0;
  int32_t exposure_state = 0;
  int16_t readout_mode = 0;
  double temperature = 0;      // degrees C when the dark was taken
  int16_t head_offset = 0;
  int16_t camera_type = -1;
};
DarkRecord& dark_record();

// The record an exposure would leave behind.
DarkRecord make_dark_record(const ExposureRequest& r, int32_t exposure_state, double temperature,
                            int16_t head_offset, int16_t camera_type, bool dark_in_camera);
// Whether the stored dark serves the wanted exposure: the same exposure time,
// readout mode and state word, and a temperature within the tolerance; then
// either the same window (exact) or a window inside the stored one, taken with
// the same head offset on the same camera. The "Reuse_dark" setting is the
// caller's test.
bool dark_matches(const DarkRecord& stored, const DarkRecord& wanted, bool exact);

// 0 forgets a dark in the camera, 1 a dark in the PC, 2 either.
void invalidate_dark(int where);

// The telescope cover of a camera without a shutter: true while covered for
// dark frames.
bool telescope_covered();
void set_telescope_covered(bool covered);

// No dark frame is held.
void reset_exposure_state();
// Block 0 no longer holds the PC's dark frame.
void invalidate_dark();

}  // namespace tarvek
