// What the export option dialogs remember: the persistent choices (kept in the
// configuration) and, for the rest of the run, the values of the last accepted
// dialog that a silent save (grab series) uses again.
#pragma once
#include <cstdint>
#include <string>

namespace tarvek {

enum class TiffByteOrder : int16_t { IbmPc = 0, Macintosh = 1 };
enum class TiffStrips : int16_t { Multiple = 0, Single = 1 };

// Settings the configuration keeps. The image path ends with a backslash, or
// is empty for the current directory.
struct FileSettings {
  std::string image_path;
  std::string file_filter = "*.*";
  int16_t fits_bits = 16;
  TiffByteOrder tiff_order = TiffByteOrder::IbmPc;
  int16_t tiff_bits = 16;
  TiffStrips num_strips = TiffStrips::Multiple;
  std::string telescope;
};
FileSettings& file_settings();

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
