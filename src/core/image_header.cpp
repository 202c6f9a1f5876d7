/*
 * Gives a header its starting values and works out an image's saturation level from its camera
 * code, readout mode, exposure count and gain.
 */
#include "core/image_header.h"

namespace tarvek {

void clear_header(ImageHeader& h) {
  set_text(h.date, "?\?/?\?/?\?");
  set_text(h.iso_date, "?\?\?\?-?\?-?\?");
  set_text(h.time, "?\?:?\?:?\?");
  h.track_time = 0;
  h.exposure_state = 0;
  h.temperature = -99.99;
  h.number_exposures = 1;
  h.each_exposure = 100;
  set_text(h.history, "@");
  set_text(h.observer, "???");
  h.x_pixel_size = 0.023;
  h.y_pixel_size = 0.027;
  h.pedestal = 0;
  h.e_gain = 6.7;
  h.height = 241;
  h.width = 375;
  h.camera = 4;
  h.colour_param_a = 0;
  h.colour_param_b = 65536;
  h.palette_entries = 15;
  h.palette_first = 2;
  h.palette_steps = 16;
  h.eight_bit = 0;
  h.colour_kind = 0;
  h.file_kind = 0;
  h.full_palette = 0;
  set_text(h.filter, "Unknown");
  h.readout_mode = -1;
  h.sat_level = 65535;
  set_text(h.user_1, "");
  set_text(h.user_2, "");
  set_text(h.user_3, "");
  set_text(h.user_4, "");
}

// Results are clamped to 0..65535. For example, with camera 2 and two exposures, 2 * 16384 - 1 =
// 32767. With camera 9, mode 1 and gain 0.5, the base is 8192 * 4 = 32768, so one exposure gives
// 32767 and two exposures clamp to 65535.
uint16_t default_sat_level(const ImageHeader& h, int readout_mode) {
  auto limit = [](long v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v); };
  switch (h.camera) {
    case 2:
    case 3: return h.number_exposures < 4 ? limit(h.number_exposures * 16384L - 1) : 65535;
    case 8: return readout_mode <= 0 && h.number_exposures <= 1 ? 32767 : 65535;
    case 9: {
      long base = readout_mode == 0 ? 4096 : readout_mode == 1 ? 8192 : 12288;
      if (h.e_gain < 1.0) base *= 4;
      return limit(base * h.number_exposures - 1);
    }
    default: return 65535;
  }
}

}  // namespace tarvek
