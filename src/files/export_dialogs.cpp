// The option dialogs of the FITS, TIFF and Bitmap exports: their presets and
// what an accepted dialog keeps.
#include <algorithm>
#include <cstdio>

#include "core/image_header.h"
#include "core/settings.h"
#include "files/export_options.h"
#include "files/exports.h"
#include "files/file_hooks.h"
#include "pc/clock.h"
#include "ui/form.h"

namespace tarvek {

namespace {

constexpr size_t kFitsCommentMax = 70;
constexpr int kFitsCommentRow = 36;
constexpr size_t kTiffCommentMax = 78;
constexpr int kTiffCommentRow = 40;
constexpr int kObjectMax = 20;
constexpr int kFitsObserverMax = 30;
constexpr int kTiffObserverMax = 23;
// "Byte order: IBM PC  Macintosh" from column 3 ends at column 31.
constexpr int kTiffBitsColumn = 34;

const std::vector<std::string> kBits = {"8", "16"};

// kind indexes kWords, so the enum values 0..2 must stay in step with it. Save gives "Save FITS
// Image" and AutoGrab gives "Auto Grab FITS Image".
std::string titled(const char* format, ExportDialogKind kind) {
  static constexpr const char* kWords[] = {"Save", "Auto Grab", "Color Grab"};
  char buf[64];
  std::snprintf(buf, sizeof buf, format, kWords[static_cast<int>(kind)]);
  return buf;
}

// The dialog spans columns 12..68 and rows 4 to 4+rows. For example, the FITS Save dialog with 9
// rows ends at row 13.
FormDialog dialog(const std::string& title, int rows) {
  FormDialog f;
  f.left = 12;
  f.top = 4;
  f.right = 68;
  f.bottom = 4 + rows;
  f.title = title;
  return f;
}

// Back and Range become the scaling window and the header's display values.
void accept_window(const FormDialog& f) {
  // The accepted window is kept in two places: the export options and the current image header.
  const int32_t back = f.field("Back").number, range = f.field("Range").number;
  ExportOptions& o = export_options();
  o.back = back;
  o.range = range;
  image_header().background = back;
  image_header().range = range;
}

void add_window_fields(FormDialog& f, int row) {
  f.fields.push_back(whole_field(3, row, "Back", 5, display_background(), 0, 65535));
  // Range is clamped into 16..65535 so that its starting value lies within the field's limits. For
  // example, a display range of 4 starts the field at 16.
  f.fields.push_back(whole_field(3, row + 1, "Range", 5, std::clamp<int32_t>(display_range(), 16, 65535), 16, 65535));
}

// A setting may hold either the choice index 1 or the bit count 16. Both select the second choice
// ("16"); any other value selects "8".
int choice_index(int16_t setting) { return setting == 1 || setting == 16 ? 1 : 0; }

}  // namespace

bool fits_dialog(ExportDialogKind kind) {
  ExportOptions& o = export_options();
  const ImageHeader& h = image_header();
  pc::Date d = pc::clock().date();
  char date[16];
  // The date is taken when the dialog opens. The modulo keeps each part within its digits so the
  // text fits the buffer; for example, year 12345 is written as 2345.
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", d.year % 10000, d.month % 100, d.day % 100);
  const bool save = kind == ExportDialogKind::Save;
  // Save dialogs are two rows taller, to hold the Comment field.
  FormDialog f = dialog(titled("%s FITS Image", kind), save ? 9 : 7);
  f.fields.push_back(choice_field(3, 1, "Bits per pixel", kBits, choice_index(settings().Fits_bits)));
  add_window_fields(f, 2);
  f.fields.push_back(text_field(3, 4, "Object", kObjectMax, ""));
  f.fields.push_back(text_field(3, 5, "Telescope", kTelescopeMax, settings().Telescope));
  f.fields.push_back(text_field(3, 6, "Observer", kFitsObserverMax, h.observer));
  // Grab dialogs have no Comment field, so this note, cut to the limit, is what they keep as the
  // comment.
  const std::string comment = std::string(h.note).substr(0, kFitsCommentMax);
  if (save) f.fields.push_back(multiline_field(3, 7, "Comment", kFitsCommentMax, kFitsCommentRow, comment));
  // Anything but acceptance returns true and leaves the settings and options unchanged.
  if (run_form(f, kButtonsStandard) != kFormAccepted) return true;
  settings().Fits_bits = form_int16(f, "Bits per pixel");
  accept_window(f);
  o.object = f.field("Object").text;
  settings().Telescope = f.field("Telescope").text;
  o.observer = f.field("Observer").text;
  o.comment = save ? f.field("Comment").text : comment;
  // The date is stored only when the dialog is accepted.
  o.fits_date = date;
  return false;
}

bool tiff_dialog(ExportDialogKind kind) {
  ExportOptions& o = export_options();
  const ImageHeader& h = image_header();
  const bool save = kind == ExportDialogKind::Save;
  FormDialog f = dialog(titled("%s TIFF Image", kind), save ? 9 : 7);
  f.fields.push_back(choice_field(3, 1, "Byte order", {"IBM PC", "Macintosh"}, settings().Tiff_order == 1 ? 1 : 0));
  // Beside the byte order, two columns after its longest choice ("Macintosh").
  f.fields.push_back(choice_field(kTiffBitsColumn, 1, "Bits per pixel", kBits, choice_index(settings().Tiff_bits)));
  add_window_fields(f, 2);
  f.fields.push_back(choice_field(3, 4, "Strips", {"Multiple", "Single"}, settings().Num_strips == 1 ? 1 : 0));
  f.fields.push_back(text_field(3, 5, "Observer", kTiffObserverMax, h.observer));
  const std::string comment = std::string(h.note).substr(0, kTiffCommentMax);
  if (save) f.fields.push_back(multiline_field(3, 6, "Comment", kTiffCommentMax, kTiffCommentRow, comment));
  if (run_form(f, kButtonsStandard) != kFormAccepted) return true;
  settings().Tiff_order = form_int16(f, "Byte order");
  settings().Tiff_bits = form_int16(f, "Bits per pixel");
  accept_window(f);
  settings().Num_strips = form_int16(f, "Strips");
  o.observer = f.field("Observer").text;
  o.comment = save ? f.field("Comment").text : comment;
  return false;
}

bool bitmap_dialog(ExportDialogKind kind) {
  FormDialog f = dialog(titled("%s Bitmap Image", kind), 3);
  add_window_fields(f, 1);
  if (run_form(f, kButtonsStandard) != kFormAccepted) return true;
  accept_window(f);
  return false;
}

}  // namespace tarvek
