// What the export option dialogs remember: the persistent choices (kept in the
// configuration) and, for the rest of the run, the values of the last accepted
// dialog that a silent save (grab series) uses again.
#pragma once
#include <cstdint>
#include <string>

#include "core/settings.h"

namespace tarvek {

// The persistent export choices are kept in the settings record as the index
// of the dialog's choice: bits 0 = "8", 1 = "16"; byte order 0 = "IBM PC",
// 1 = "Macintosh"; strips 0 = "Multiple", 1 = "Single".
inline int choice_bits(int16_t setting) { return setting == 1 || setting == 16 ? 16 : 8; }
int fits_bits();
int tiff_bits();
bool tiff_big_endian();
bool tiff_single_strip();
// The image path (ends with a backslash) that names are saved under.
std::string image_path();

// The last accepted values of the FITS, TIFF and Bitmap dialogs.
struct ExportOptions {
  int32_t back = 0;    // 8-bit scaling window
  int32_t range = 4096;
  std::string object;    // FITS
  std::string observer;  // FITS and TIFF
  std::string comment;   // FITS COMMENT card, TIFF ImageDescription
  std::string fits_date; // the DATE card, "%04d-%02d-%02d"
};
ExportOptions& export_options();

// One 8-bit level of a pixel through the window back..back+range.
inline uint8_t scale_to_byte(uint16_t p, int32_t back, int32_t range) {
  int64_t d = static_cast<int64_t>(p) - back;
  if (d <= 0) return 0;
  if (d >= range) return 255;
  return static_cast<uint8_t>((d * 256) / range);
}

}  // namespace tarvek
