/*
 * Keeps one exposure request and one readout window as function-local statics, so every caller of
 * exposure_request() and readout_window() shares the same copy. The other functions are pure rules
 * that turn a frame size, a camera type and settings into request fields: the window of a size,
 * the two readout flags, the antiblooming gate and rate, and the state word that sums them up for
 * the header and for dark reuse. take_image_words lays the request out as the words of Take Image.
 * The text helpers format the exposure's start and the countdown box.
 */
#include "camera/exposure_request.h"

#include <cstdio>

#include "core/program.h"
#include "pc/clock.h"

namespace tarvek {

namespace {

// Camera type codes whose readout flags mean something.
constexpr int kQM1X = 0;
constexpr int kQM3 = 2;

// A long exposure for the QM-1X: one second or more.
constexpr uint32_t kLongExposure = 100;

// Camera values of the "ABG_rate" setting's three choices.
constexpr uint16_t kAbgSlow = 600;
constexpr uint16_t kAbgMedium = 6000;
// exposure_state_word also tests for this exact value to mark antiblooming as off.
constexpr uint16_t kAbgOff = 0xFFFF;

// Antiblooming bits (0, 1, 6, 7) of the state word.
constexpr int32_t kStateGateOff = 0x01;
constexpr int32_t kStateGateUnknown = 0x03;
constexpr int32_t kStateSlowRate = 0xC0;   // rate up to 5999
constexpr int32_t kStateRateOff = 0x40;    // rate 0xFFFF
constexpr int32_t kStateOtherRate = 0x80;
constexpr uint16_t kSlowRateLimit = 5999;
constexpr int32_t kStateFlag1 = 0x04;
constexpr int32_t kStateNoFlag1 = 0x08;
constexpr int32_t kStateFlag2 = 0x10;
constexpr int32_t kStateNoFlag2 = 0x20;
constexpr int32_t kStateBit8 = 0x100;

}  // namespace

ExposureRequest& exposure_request() {
  static ExposureRequest r;
  return r;
}

ReadoutWindow& readout_window() {
  static ReadoutWindow w;
  return w;
}

// The exposure goes out low word first: 70000 (0x11170) is sent as 0x1170, then 0x0001.
std::array<uint16_t, kTakeImageWords> take_image_words(const ExposureRequest& r) {
  return {static_cast<uint16_t>(r.exposure & 0xFFFF),
          static_cast<uint16_t>(r.exposure >> 16),
          r.top,
          r.height,
          r.left,
          r.width,
          r.readout_flag_1,
          r.readout_flag_2,
          static_cast<uint16_t>(r.abg_gate),
          r.abg_rate,
          static_cast<uint16_t>(r.light),
          static_cast<uint16_t>(r.use_dark),
          static_cast<uint16_t>(r.readout_mode),
          static_cast<uint16_t>(r.open_shutter)};
}

FrameWindow frame_window(int size, int width, int height, bool half_frame_full_width) {
  FrameWindow w;
  // centred rounds the margin down to an even number: on 765 rows a half frame of 382 rows gets
  // top 2 * ((765 - 382) / 4) = 2 * 95 = 190.
  auto centred = [](int whole, int part) { return static_cast<uint16_t>(2 * ((whole - part) / 4)); };
  switch (size) {
    case kHalfFrame:
      w.height = static_cast<uint16_t>(height / 2);
      if (half_frame_full_width) {
        w.width = static_cast<uint16_t>(width);
        // The full-width half frame starts at row height / 2 and keeps left at 0.
        w.top = static_cast<uint16_t>(height / 2);
      } else {
        w.width = static_cast<uint16_t>(width / 2);
        w.top = centred(height, height / 2);
        w.left = centred(width, width / 2);
      }
      break;
    case kQuarterFrame:
      // Quarter frames get two extra rows and columns: 765 rows give a height of 191 + 2 = 193.
      w.height = static_cast<uint16_t>(height / 4 + 2);
      w.width = static_cast<uint16_t>(width / 4 + 2);
      w.top = centred(height, w.height);
      w.left = centred(width, w.width);
      break;
    default:
      w.height = static_cast<uint16_t>(height);
      w.width = static_cast<uint16_t>(width);
      break;
  }
  return w;
}

uint16_t readout_flag_1_for(int camera_type) { return camera_type == kQM3 ? 1 : 0; }

// On the QM-1X flag 2 is set for 100 hundredths or more, and also whenever the high word is
// non-zero, as for 65600, whose low word is only 64. On the QM-3 it is the inverse of flag 1, and
// it is 0 on every other type.
uint16_t readout_flag_2_for(int camera_type, uint32_t exposure, uint16_t readout_flag_1) {
  if (camera_type == kQM1X) return (exposure >> 16) != 0 || (exposure & 0xFFFF) >= kLongExposure ? 1 : 0;
  if (camera_type == kQM3) return readout_flag_1 ? 0 : 1;
  return 0;
}

uint16_t abg_rate_from_setting(int setting) {
  switch (setting) {
    case 0: return kAbgSlow;
    case 1: return kAbgMedium;
    case 2: return kAbgOff;
    // A setting above 2 is passed through as a raw rate.
    default: return static_cast<uint16_t>(setting);
  }
}

int16_t abg_gate_for(int antiblooming_kind) { return antiblooming_kind != 1 ? 1 : 0; }

int32_t exposure_state_word(uint16_t readout_flag_1, uint16_t readout_flag_2, int16_t abg_gate,
                            uint16_t abg_rate, bool state_bit_a, bool state_bit_8) {
  // The antiblooming bits are chosen first. Then one bit of each pair is added for each readout
  // flag. For example, gate 1 with rate 6000 gives 0x80; adding flag 1 set and flag 2 clear makes
  // 0x80 | 0x04 | 0x20 = 0xA4.
  int32_t word = 0;
  if (abg_gate == 0) {
    word = kStateGateOff;
  } else if (abg_gate == 1) {
    if (abg_rate <= kSlowRateLimit) word = kStateSlowRate;
    else if (abg_rate == kAbgOff) word = kStateRateOff;
    else word = kStateOtherRate;
  } else {
    word = kStateGateUnknown;
  }
  // Flag 1 counts as set whenever state_bit_a is false, so 0x08 appears only when state_bit_a is
  // true and flag 1 is 0.
  word |= (!state_bit_a || readout_flag_1) ? kStateFlag1 : kStateNoFlag1;
  word |= readout_flag_2 ? kStateFlag2 : kStateNoFlag2;
  if (state_bit_8) word |= kStateBit8;
  return word;
}

std::string header_date_text(const ExposureDate& d) {
  // Only the last two digits of the year are printed.
  return format("%02d/%02d/%02d", int(d.month), int(d.day), int(d.year % 100));
}

std::string header_iso_date_text(const ExposureDate& d) {
  return format("%04d-%02d-%02d", int(d.year), int(d.month), int(d.day));
}

std::string header_time_text(const ExposureTime& t) {
  return format("%02d:%02d:%02d", int(t.hour), int(t.minute), int(t.second));
}

std::string y2k_year_text(const ExposureDate& d) { return format("Y2KYear = %04d", int(d.year)); }

bool countdown_shown(uint32_t exposure) { return exposure >= kCountdownMinimum; }

std::string countdown_box_text(uint32_t exposure, const std::string& name) {
  // The time left is rounded to the nearest second. With 12345 hundredths, the first line shows
  // 123.45 and the second shows (12345 + 50) / 100 = 123 seconds as " 2:03".
  long rounded = static_cast<long>((exposure + 50) / 100);
  return format("Starting a %1.2f second %s exposure.\n          Time left: %2ld:%02ld", exposure / 100.0,
                name.c_str(), rounded / 60, rounded % 60);
}

std::string countdown_left_text(int32_t remaining_ticks) {
  // Seconds are truncated, so a partial second still counting down shows as the lower value.
  int seconds = static_cast<int>(remaining_ticks / pc::kTicksPerSecond);
  return format("%2d:%02d", seconds / 60, seconds % 60);
}

uint32_t exposure_ticks(uint32_t exposure) {
  // The flag bits are masked off first, so only the time in hundredths is converted to ticks.
  return hundredths_to_ticks(static_cast<int32_t>(exposure & kExposureTimeMask));
}

}  // namespace tarvek
