// The exposure request sent with Take Image, the readout window of the
// download, and the pure rules that build them: the frame window of a size,
// the exposure state word, the antiblooming values, the header date texts and
// the countdown of the exposure box.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace tarvek {

// Frame sizes of a grab.
inline constexpr int kFullFrame = 0;
inline constexpr int kHalfFrame = 1;
inline constexpr int kQuarterFrame = 2;

// Only bits 0..23 of the exposure are a time; the camera reads bits 24..31 as
// flags, which the program always sends as 0.
inline constexpr uint32_t kExposureTimeMask = 0x00FFFFFF;

struct ExposureDate {
  uint16_t year = 1980;
  uint8_t day = 1;
  uint8_t month = 1;
};

struct ExposureTime {
  uint8_t minute = 0;
  uint8_t hour = 0;
  uint8_t hundredths = 0;
  uint8_t second = 0;
};

// The parameter block of Take Image, in the order the command layer sends it.
struct ExposureRequest {
  uint32_t exposure = 0;  // hundredths of a second in bits 0..23
  uint16_t top = 0;
  uint16_t height = 0;
  uint16_t left = 0;
  uint16_t width = 0;
  uint16_t readout_flag_1 = 0;
  uint16_t readout_flag_2 = 0;
  int16_t abg_gate = 0;
  uint16_t abg_rate = 0;
  int16_t light = 0;         // 1 shutter open, 0 dark frame
  int16_t use_dark = 0;      // correct the light frame with the stored dark
  int16_t readout_mode = 0;
  int16_t open_shutter = 0;
  ExposureDate start_date;   // filled once the exposure has started
  ExposureTime start_time;
};
ExposureRequest& exposure_request();

// Take Image carries the request up to open_shutter: 14 words, 28 bytes.
inline constexpr size_t kTakeImageWords = 14;
std::array<uint16_t, kTakeImageWords> take_image_words(const ExposureRequest& r);

// The block the download reads: rows and columns from the first row and
// column, and where that window sits inside the stored dark frame's window.
struct ReadoutWindow {
  uint16_t rows = 0;
  uint16_t first_row = 0;
  uint16_t columns = 0;
  uint16_t first_column = 0;
  int16_t row_offset = 0;     // first_row - dark top
  int16_t column_offset = 0;  // first_column - dark left
};
ReadoutWindow& readout_window();

struct FrameWindow {
  uint16_t top = 0;
  uint16_t height = 0;
  uint16_t left = 0;
  uint16_t width = 0;
  bool operator==(const FrameWindow&) const = default;
};
// The window of a frame size on a mode of width x height. Half frames of a
// camera that keeps the full width take the lower half of the rows; other
// half and quarter frames are centred on even rows and columns.
FrameWindow frame_window(int size, int width, int height, bool half_frame_full_width);

// Readout flags by camera type: the QM-1X needs to know a long exposure
// (1.00 s or more), the QM-3 is told to read out with low noise.
uint16_t readout_flag_1_for(int camera_type);
uint16_t readout_flag_2_for(int camera_type, uint32_t exposure, uint16_t readout_flag_1);
// The "ABG_rate" setting as the camera takes it: 0 slow, 1 medium, 2 off.
uint16_t abg_rate_from_setting(int setting);
// A gate exists unless the model has no antiblooming at all (kind 1).
int16_t abg_gate_for(int antiblooming_kind);

// The exposure state word recorded in image headers and compared when a dark
// frame is to be reused.
int32_t exposure_state_word(uint16_t readout_flag_1, uint16_t readout_flag_2, int16_t abg_gate,
                            uint16_t abg_rate, bool state_bit_a, bool state_bit_8);

// Header texts of the start of an exposure.
std::string header_date_text(const ExposureDate& d);      // "%02d/%02d/%02d"
std::string header_iso_date_text(const ExposureDate& d);  // "%04d-%02d-%02d"
std::string header_time_text(const ExposureTime& t);      // "%02d:%02d:%02d"
std::string y2k_year_text(const ExposureDate& d);         // "Y2KYear = %04d"

// The countdown box opens for exposures of 3.00 s and longer.
inline constexpr uint32_t kCountdownMinimum = 300;
bool countdown_shown(uint32_t exposure);
// Its text for an exposure of so many hundredths and the frame's name.
std::string countdown_box_text(uint32_t exposure, const std::string& name);
// The "%2d:%02d" of the time left, from the ticks remaining.
std::string countdown_left_text(int32_t remaining_ticks);
// Ticks of an exposure: hundredths x 18.2065 / 100, truncated.
uint32_t exposure_ticks(uint32_t exposure);

}  // namespace tarvek
