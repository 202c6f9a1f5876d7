// The option dialogs of the FITS, TIFF and Bitmap exports: their presets and
// what an accepted dialog keeps.
#include <cstdio>

#include "core/image_header.h"
#include "files/export_options.h"
#include "files/exports.h"
#include "files/file_hooks.h"
#include "pc/clock.h"

namespace tarvek {

namespace {

constexpr size_t kFitsCommentMax = 70;
constexpr size_t kTiffCommentMax = 78;
constexpr size_t kTiffObserverMax = 23;

// Back and Range become the scaling window and the header's display values.
void accept_window(int32_t back, int32_t range) {
  ExportOptions& o = export_options();
  o.back = back;
  o.range = range;
  image_header().background = back;
  image_header().range = range;
}

}  // namespace

bool fits_dialog(ExportDialogKind kind) {
  ExportOptions& o = export_options();
  const ImageHeader& h = image_header();
  pc::Date d = pc::clock().date();
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", d.year % 10000, d.month % 100, d.day % 100);
  o.fits_date = date;
  o.object.clear();
  o.observer = h.observer;
  o.comment = std::string(h.note).substr(0, kFitsCommentMax);
  accept_window(display_background(), display_range());
  return false;
}

bool tiff_dialog(ExportDialogKind kind) {
  ExportOptions& o = export_options();
  const ImageHeader& h = image_header();
  o.observer = std::string(h.observer).substr(0, kTiffObserverMax);
  o.comment = std::string(h.note).substr(0, kTiffCommentMax);
  accept_window(display_background(), display_range());
  return false;
}

bool bitmap_dialog(ExportDialogKind kind) {
  accept_window(display_background(), display_range());
  return false;
}

}  // namespace tarvek
