/*
 * Turns the stored choice indices into export values. It also gives the configured image path a
 * trailing backslash unless it already ends in one or in a colon.
 */
#include "files/export_options.h"

namespace tarvek {

int fits_bits() { return choice_bits(settings().Fits_bits); }
int tiff_bits() { return choice_bits(settings().Tiff_bits); }
bool tiff_big_endian() { return settings().Tiff_order == 1; }
bool tiff_single_strip() { return settings().Num_strips == 1; }

std::string image_path() {
  std::string p = settings().Path;
  if (!p.empty() && p.back() != '\\' && p.back() != ':') p += '\\';
  return p;
}

ExportOptions& export_options() {
  static ExportOptions o;
  return o;
}

}  // namespace tarvek
