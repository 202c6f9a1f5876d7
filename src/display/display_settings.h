// The persistent display settings, named by their configuration keys.
#pragma once
#include <cstdint>

namespace tarvek {

struct DisplaySettings {
  int32_t Contrast_background = 0;
  int32_t Contrast_range = 65535;
  int16_t Auto_contrast = 1;
  int16_t Smoothing = 0;
  int16_t Negative = 0;
  int16_t Standard_color = 1;
  float Aspect_ratio = 1.0f;
  int16_t Photo_mode = 1;
  int16_t Display_top = 0;
  int16_t Display_left = 0;
  int16_t Video_card = 0;  // 0 Auto, 1 CGA, 2 EGA, 3 MCGA, 4 VGA, 5 VESA
  int16_t VESA_res = 0;    // 0 Auto, 1 320x200, 2 640x480, 3 800x600, 4 1024x768, 5 1280x1024
  int16_t Video_color = 0; // 0 Color, 1 Monochrome, 2 DivoDezevi
};

DisplaySettings& display_settings();

}  // namespace tarvek
