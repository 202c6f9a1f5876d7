// The header record of the current image. Field names follow the keywords of
// the native image file header in lower case.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tarvek {

struct ImageHeader {
  float focal_length = 0;        // inches
  float aperture = 0;            // square inches
  float response_factor = 0;
  int32_t exposure = 0;          // hundredths of a second
  int32_t track_time = 0;        // hundredths of a second
  char note[79] = {};
  char date[9] = {};             // "%02d/%02d/%02d" month/day/two-digit year
  char iso_date[11] = {};        // "%04d-%02d-%02d"
  char time[9] = {};             // "%02d:%02d:%02d"
  double temperature = 0;        // degrees C
  int16_t number_exposures = 0;
  int32_t each_exposure = 0;     // hundredths of a second
  char history[41] = {};
  char observer[31] = {};
  int32_t exposure_state = 0;
  double x_pixel_size = 0;       // mm
  double y_pixel_size = 0;       // mm
  int32_t pedestal = 0;
  double e_gain = 0;             // electrons per count
  int16_t height = 0;
  int16_t width = 0;
  uint16_t camera = 0;
  uint16_t colour_param_a = 0;
  uint32_t colour_param_b = 0;
  int32_t background = 0;
  int32_t range = 0;
  int16_t palette_entries = 0;
  int16_t palette_first = 0;
  int16_t palette_steps = 0;
  double photo_gain = 1.0;
  int16_t eight_bit = 0;
  int16_t full_palette = 0;
  int16_t colour_kind = 0;       // 0 monochrome, 1 primary colour, 2 RGB
  int16_t file_kind = 0;
  char filter[11] = {};
  int16_t readout_mode = 0;
  char user_1[65] = {};
  char user_2[65] = {};
  char user_3[65] = {};
  char user_4[65] = {};
  uint16_t sat_level = 0;
};

// The one header of the current image.
ImageHeader& image_header();

// Copies text into a fixed character field, cut to fit and always terminated.
template <size_t N>
void set_text(char (&field)[N], const char* text) {
  size_t i = 0;
  for (; text && text[i] && i + 1 < N; ++i) field[i] = text[i];
  for (; i < N; ++i) field[i] = 0;
}

// The values of a header before anything is known of the image.
void clear_header(ImageHeader& header);
// The saturation level of an image from the camera code and readout mode.
uint16_t default_sat_level(const ImageHeader& header, int readout_mode);

}  // namespace tarvek
