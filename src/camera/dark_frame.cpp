/*
 * Keeps one stored dark-frame record and the telescope-cover flag as module state. It builds the
 * record an exposure would leave and decides whether the stored dark still serves a new exposure.
 * The record's valid field says where the dark lives, and invalidate_dark clears it selectively,
 * so losing block 0 leaves a camera-held dark usable. reset_exposure_state returns both pieces of
 * state to their defaults.
 */
#include "camera/dark_frame.h"

#include <cmath>

#include "camera/exposure_ui.h"

namespace tarvek {

namespace {
// Whether the telescope is covered. It is cleared by reset_exposure_state.
bool g_covered = false;
}  // namespace

DarkRecord& dark_record() {
  // A function-local static, created on first use and shared by every caller.
  static DarkRecord d;
  return d;
}

DarkRecord make_dark_record(const ExposureRequest& r, int32_t exposure_state, double temperature,
                            int16_t head_offset, int16_t camera_type, bool dark_in_camera) {
  DarkRecord d;
  d.valid = dark_in_camera ? kDarkInCamera : kDarkInPc;
  // The exposure is split into 16 low bits and 8 high bits, and bits above 23 are dropped. For
  // example, 0x1234567 stores low 0x4567 and high 0x23.
  d.exposure_low = static_cast<uint16_t>(r.exposure & 0xFFFF);
  d.exposure_high = static_cast<uint8_t>((r.exposure >> 16) & 0xFF);
  d.top = r.top;
  d.height = r.height;
  d.left = r.left;
  d.width = r.width;
  d.exposure_state = exposure_state;
  d.readout_mode = r.readout_mode;
  d.temperature = temperature;
  d.head_offset = head_offset;
  d.camera_type = camera_type;
  return d;
}

bool dark_matches(const DarkRecord& stored, const DarkRecord& wanted, bool exact) {
  if (stored.valid == kNoDark) return false;
  // Both modes test the exposure, readout mode, temperature and state word. The window test and
  // the head and type checks differ between them.
  if (stored.exposure_low != wanted.exposure_low || stored.exposure_high != wanted.exposure_high) return false;
  if (stored.readout_mode != wanted.readout_mode) return false;
  // Only a difference greater than the tolerance rejects, so darks exactly 1.0 degree apart still
  // match.
  if (std::fabs(wanted.temperature - stored.temperature) > kDarkTemperatureTolerance) return false;
  if (stored.exposure_state != wanted.exposure_state) return false;
  // Exact mode needs the identical window and does not compare head offset or camera type.
  if (exact)
    return wanted.top == stored.top && wanted.height == stored.height && wanted.left == stored.left &&
           wanted.width == stored.width;
  // The window sums wrap at 16 bits, as the camera's own arithmetic does.
  auto end = [](uint16_t first, uint16_t count) { return static_cast<uint16_t>(first + count); };
  // The wanted window must start no earlier and end no later on both axes. For example, stored top
  // 10 with height 100 (end 110) holds wanted top 20 with height 50 (end 70).
  bool inside = wanted.top >= stored.top && end(wanted.top, wanted.height) <= end(stored.top, stored.height) &&
                wanted.left >= stored.left && end(wanted.left, wanted.width) <= end(stored.left, stored.width);
  return inside && wanted.head_offset == stored.head_offset && wanted.camera_type == stored.camera_type;
}

void invalidate_dark(int where) {
  int16_t& valid = dark_record().valid;
  // kForgetAnyDark clears any record. The other two arguments clear only a dark held in the
  // matching place and leave the other kind untouched.
  if ((where == kForgetCameraDark && valid == kDarkInCamera) || (where == kForgetPcDark && valid == kDarkInPc) ||
      where == kForgetAnyDark)
    valid = kNoDark;
}

// The image buffer calls this when block 0 no longer holds the PC's dark frame.
void invalidate_dark() { invalidate_dark(kForgetPcDark); }

void reset_exposure_state() {
  // A default record has valid set to kNoDark and camera_type set to -1, so nothing matches until
  // a new dark is recorded.
  dark_record() = DarkRecord{};
  g_covered = false;
}

bool telescope_covered() { return g_covered; }
void set_telescope_covered(bool covered) { g_covered = covered; }

}  // namespace tarvek
