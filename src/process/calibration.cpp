/*
 * Runs the calibration commands that combine the image in memory with a second native image file
 * read one row at a time. Each menu command picks a file, opens it through
 * open_operation_operand's checks and asks its questions. It then hands the open Operand to a
 * *_file worker that applies the row kernels from calibration_kernels. Workers take an
 * ImageSnapshot before touching header or pixels and restore it when a row cannot be read, and
 * every success ends in finish, which reports a modification code. Averaging and track-list
 * combining replace the image outright, so they first ask before discarding unsaved data.
 */
#include "process/calibration.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/history.h"
#include "core/image_buffer.h"
#include "files/file_error.h"
#include "files/file_listing.h"
#include "files/header_block.h"
#include "files/track_list.h"
#include "pc/clock.h"
#include "pc/dosfs.h"
#include "process/image_ops.h"
#include "process/pixel_ops.h"
#include "process/statistics.h"
#include "ui/boxes.h"
#include "ui/form.h"
#include "ui/status.h"

namespace tarvek {

namespace {

// The adaptive fit's trials are logged to this file only when it already exists;
// write_adaptive_log never creates it.
constexpr const char* kAdaptiveLog = "adaptive.txt";
constexpr int kTrackListPause = 1000;  // ms the track list's message stays before the next chooser

// The image as it was before a command started rewriting it.
class ImageSnapshot {
 public:
  // Copies header, state and every pixel at construction, so it must be built before the command
  // changes anything, the header included.
  ImageSnapshot() : header_(image_header()), state_(image_state()), pixels_(copy_current_image()) {}
  void restore() const {
    // When the dimensions changed since the snapshot the whole image is replaced; otherwise the
    // saved pixels are copied back in place, and only if a pixel buffer exists.
    if (pixels_.width != current_image_block().width || pixels_.height != current_image_block().lines)
      replace_current_image(pixels_);
    else if (PixelView v = current_pixels(); v.pixels)
      std::copy(pixels_.pixels.begin(), pixels_.pixels.end(), v.pixels);
    image_header() = header_;
    image_state() = state_;
    // Header and state are put back before these notifications, so displays and statistics are
    // rebuilt from the restored image.
    image_data_changed();
    invalidate_statistics();
    refresh_status_panel();
  }

 private:
  ImageHeader header_;
  ImageState state_;
  PixelImage pixels_;
};

// A ProgressBox open while it lives.
class Progress {
 public:
  // Opens the progress box on construction and closes it on destruction, so every return inside
  // its scope closes the box.
  explicit Progress(const std::string& text) { progress_open(text); }
  ~Progress() { progress_close(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
};

// Prefix for the format messages: "un" before "compressed" for uncompressed files, nothing
// otherwise.
const char* un(const Operand& op) { return op.file.identity.kind == FileKind::Uncompressed ? "un" : ""; }

// Reads the operand's next row; a short or damaged row counts as a bad file.
bool next_row(Operand& op, uint16_t* row) {
  // A row counts as read only when the read succeeds and no disk error was raised; a failed read
  // without a disk error is recorded as a format error instead.
  if (read_operand_row(op.file, row, op.file.identity.kind, op.header.width) && !disk_error_signalled()) return true;
  if (!disk_error_signalled()) note_format_error();
  return false;
}

void read_failure(const Operand& op, const char* operation) {
  report_file_error(
      "The file \"" + op.name + "\" could not be read and the " + operation + " could not be completed.", false);
}

// The single end point of every command that succeeds.
void finish(ModificationCode code) { image_changed(code); }

// The "Image Offset" dialog; false after Esc.
bool image_offset_dialog(bool with_subtract, int& x, int& y, int32_t& z) {
  // Shift limits come from the image in memory: each shift ranges over plus or minus that image's
  // width or height, the subtraction over plus or minus 65535.
  const ImageHeader& h = image_header();
  FormDialog f;
  f.title = "Image Offset";
  // The box is one line taller when it holds the third field.
  f.left = 18, f.top = 5, f.right = 62, f.bottom = with_subtract ? 12 : 11;
  f.fields.push_back(label_field(2, 1, "Enter the amount the disk image should be"));
  f.fields.push_back(label_field(2, 2, "shifted relative to the image in memory:"));
  f.fields.push_back(whole_field(8, 4, "Shift to right", 6, 0, -h.width, h.width));
  f.fields.push_back(whole_field(8, 5, "Shift down", 6, 0, -h.height, h.height));
  if (with_subtract) f.fields.push_back(whole_field(8, 6, "Subtract from sum", 6, 0, -65535, 65535));
  if (run_form(f, kButtonsStandard) != kFormAccepted) return false;
  // Fields are read back by their labels, so these strings must match the ones given to
  // whole_field.
  x = f.field("Shift to right").number;
  y = f.field("Shift down").number;
  z = with_subtract ? f.field("Subtract from sum").number : 0;
  return true;
}

}  // namespace

// Function-local static: starts false and keeps the user's last answer for the life of the
// program.
bool& adaptive_dark_choice() {
  static bool adaptive = false;
  return adaptive;
}

bool open_operation_operand(Operand& op, const std::string& path, bool check_camera, bool check_size,
                            const char* operation, bool against_track_list) {
  // The display name is what follows the last backslash, colon or slash, e.g. "C:\DARKS\D10.IMG"
  // gives "D10.IMG"; with none of them it is the whole path.
  op.name = path.substr(path.find_last_of("\\:/") == std::string::npos ? 0 : path.find_last_of("\\:/") + 1);
  // Tail shared by the camera and size messages; with a track list the operand is measured against
  // the list's frame rather than the image.
  const std::string ending = std::string(against_track_list ? " required by the Track List and could not be used for "
                                                            : " the image in memory and could not be used for ") +
                             operation + ".";
  if (!open_operand(op.file, path, check_camera, check_size, op.header)) {
    // Only a failed open reaches here; a camera mismatch is reported ahead of a size mismatch, and
    // anything else is a read failure.
    if (op.file.camera_differs)
      show_alert("The file \"" + op.name + "\" is from an " + camera_message_name(op.header.camera) +
                 " camera which is different than" + ending);
    else if (op.file.size_differs)
      show_alert("The file \"" + op.name + "\" does not have the same dimensions as" + ending);
    else
      read_failure(op, operation);
    return false;
  }
  // The checks after a successful open close the file before refusing, so a refused operand is not
  // left open.
  if (op.file.identity.kind == FileKind::OldHeaderless) {
    op.file.close();
    show_alert("The file you selected was saved using a very early version of this software.  Before you can use it "
               "for add, subtract, etc. you must load it then resave it.");
    return false;
  }
  // Only single-channel 16-bit images can be operands.
  if (op.header.eight_bit || op.header.colour_kind != 0) {
    op.file.close();
    show_alert("The file \"" + op.name + "\" is either a primary color image or an RGB image and can not be used for " +
               operation + ".");
    return false;
  }
  // Any other file kind is treated as damaged: a format error is noted and the read failure
  // reported.
  if (op.file.identity.kind != FileKind::Compressed && op.file.identity.kind != FileKind::Uncompressed) {
    op.file.close();
    note_format_error();
    read_failure(op, operation);
    return false;
  }
  return true;
}

// ---- dark subtraction -------------------------------------------------------

namespace {

void write_adaptive_log(const AdaptiveFit& fit) {
  if (!pc::file_exists(kAdaptiveLog)) return;
  // Opening with "w" replaces the previous log; each line gives a trial's scale, roughness and
  // counted pixels.
  FILE* f = pc::dos_fopen(kAdaptiveLog, "w");
  if (!f) return;
  for (const auto& t : fit.trials)
    std::fprintf(f, "Scale = %lf, result = %lf, no. pixels =%ld\n", t.scale, t.roughness, t.pixels);
  std::fclose(f);
}

}  // namespace

// Camera 9 images also get hot pixel repair, which finds hot pixels in the dark row above a
// threshold chosen by readout mode and gain.
bool subtract_dark_file(Operand& dark, bool adaptive) {
  ImageHeader& h = image_header();
  PixelView im = current_pixels();
  if (!im.pixels) return false;
  const int w = im.width;
  const bool repair = h.camera == 9;
  const uint16_t threshold = repair ? hot_pixel_threshold(h.readout_mode, h.e_gain) : 0;
  status_message(format("Subtracting \"%s\"%s from memory (%scompressed file)...", dark.name.c_str(),
                        adaptive ? " adaptively" : "", un(dark)));
  const ImageSnapshot before;
  // The dark's pedestal is taken off the image's pedestal; the snapshot above lets a failure undo
  // this.
  h.pedestal -= dark.header.pedestal;
  const uint16_t sat = h.sat_level;
  std::vector<uint16_t> row(static_cast<size_t>(w));
  std::vector<uint16_t> strip;
  int strip_rows = 0;
  AdaptiveFit fit;
  long repaired = 0;
  // Failure path for any unreadable dark row: closes the progress box, tells the user, restores
  // the snapshot and makes the enclosing function return false.
  auto fail = [&] {
    progress_close();
    read_failure(dark, "subtraction");
    before.restore();
    return false;
  };
  if (adaptive) {
    progress_open("Finding coefficients...");
    // The adaptive strip holds about kAdaptiveStripPixels pixels as whole rows, at least one row
    // and never more than the image has.
    strip_rows = std::clamp(kAdaptiveStripPixels / w, 1, im.height);
    strip.resize(static_cast<size_t>(strip_rows) * w);
    // Strip rows are read from the dark once; the subtraction loop below takes its first
    // strip_rows rows from the strip because the file is already past them.
    for (int r = 0; r < strip_rows; ++r)
      if (!next_row(dark, strip.data() + static_cast<size_t>(r) * w)) return fail();
    // The fit compares the strip with the same number of leading image rows, which are still
    // unchanged here.
    fit = adaptive_fit(im.pixels, strip.data(), strip_rows, w, sat,
                       [](int trial) { progress_update(trial, kAdaptiveTrials); });
    progress_close();
    write_adaptive_log(fit);
    // The multiplier is fixed point with 8192 meaning 1.0, so the division shows the scale. When
    // the fit is not sufficient, the AdaptiveFit defaults are still passed to
    // adaptive_subtract_row below.
    if (fit.sufficient)
      status_message(format("Adaptive bias = %ld, scale = %1.5lf, result= %1.2lf using %ld pixels",
                            static_cast<long>(fit.bias), fit.multiplier / 8192.0, fit.roughness, fit.pixels));
    else
      status_message("Insufficient data for adaptive subtract, default coefficients used.");
    progress_open("Subtracting images...");
  } else {
    progress_open("Subtracting image...");
  }
  for (int r = 0; r < im.height; ++r) {
    const uint16_t* d = row.data();
    // Rows inside the strip come from memory and later rows from the file; either way they land in
    // d, which the hot pixel repair also reads.
    if (r < strip_rows) d = strip.data() + static_cast<size_t>(r) * w;
    else if (!next_row(dark, row.data())) return fail();
    uint16_t* out = im.row(r);
    if (adaptive) adaptive_subtract_row(out, d, w, sat, fit.bias, fit.multiplier);
    else dark_subtract_row(out, d, w, sat);
    // Repair runs on the already subtracted row but judges hotness by the raw dark values.
    if (repair) repaired += hot_pixel_repair(out, d, w, threshold);
    progress_update(r + 1, im.height);
  }
  progress_close();
  dark.file.close();
  // Warned only after the work is done; the image keeps the adaptive result even when the scale
  // left the accepted range.
  if (adaptive && (fit.scale < kAdaptiveScaleLow || fit.scale > kAdaptiveScaleHigh))
    show_alert("The adaptive routine only adjusts for 20% changes and your dark is not that good. You'll get better "
               "results with a better dark.");
  status_message("Dark subtraction completed OK.");
  if (repaired > 0) status_message(format("Auto HPR = %ld pixels at %u ADU.", repaired, threshold));
  // Hot pixel repair takes precedence in the modification code, then adaptive, then plain
  // subtraction.
  finish(repaired > 0 ? ModificationCode::HprSub : adaptive ? ModificationCode::AdaptSub : ModificationCode::DarkSubtract);
  return true;
}

void dark_subtract() {
  const std::string path = choose_file(ChooserPurpose::DarkSubtract, "Select the Image to Subtract");
  if (path.empty()) return;
  Operand dark;
  // The dark must match both the camera and the dimensions of the image in memory.
  if (!open_operation_operand(dark, path, true, true, "subtraction")) return;
  // The default answer is the previous choice; Esc cancels without touching the image, and any
  // other answer is stored for next time.
  const int answer = question("Do you want to use the adaptive dark", "subtraction routine?", "Adaptive",
                              adaptive_dark_choice());
  if (answer == kAnswerEsc) return;
  adaptive_dark_choice() = answer == kAnswerYes;
  subtract_dark_file(dark, adaptive_dark_choice());
}

// ---- co-add -------------------------------------------------------------------

bool co_add_file(Operand& file, int shift_x, int shift_y, int32_t subtract) {
  PixelView im = current_pixels();
  if (!im.pixels) return false;
  status_message(format("Adding the file \"%s\" (%scompressed file format)...", file.name.c_str(), un(file)));
  const ImageSnapshot before;
  // The header is merged before any pixel is read; the snapshot just above lets a failed read undo
  // it.
  co_add_header(image_header(), file.header);
  // At least one element, so the buffer has storage even for a zero-width header.
  std::vector<uint16_t> row(static_cast<size_t>(std::max<int>(file.header.width, 1)));
  {
    Progress box("Adding images...");
    // Stops once a target row falls below the image; rows shifted above the top are still read,
    // keeping the file in step, but dropped.
    for (int i = 0; i < file.header.height && i + shift_y < im.height; ++i) {
      if (!next_row(file, row.data())) {
        progress_close();
        read_failure(file, "addition");
        before.restore();
        return false;
      }
      const int t = i + shift_y;
      // co_add_row clips the columns to the image and takes subtract off each sum.
      if (t >= 0) co_add_row(im.row(t), im.width, row.data(), file.header.width, shift_x, subtract);
      progress_update(i + 1, file.header.height);
    }
  }
  file.file.close();
  status_message("File add completed OK.");
  finish(ModificationCode::CoAdd);
  return true;
}

void co_add() {
  const std::string path = choose_file(ChooserPurpose::CoAdd, "Select the Image to Co-Add");
  if (path.empty()) return;
  Operand file;
  // The camera must match but the size need not, since the offset dialog places the frame
  // anywhere.
  if (!open_operation_operand(file, path, true, false, "addition")) return;
  int x = 0, y = 0;
  int32_t z = 0;
  if (!image_offset_dialog(true, x, y, z)) return;
  co_add_file(file, x, y, z);
}

// ---- flat field -----------------------------------------------------------------

bool flat_field_file(Operand& flat) {
  PixelView im = current_pixels();
  if (!im.pixels) return false;
  // Both pedestals are read before the loop; flat fielding leaves the header as it is.
  const int32_t p = image_header().pedestal, f = flat.header.pedestal;
  status_message(format("Flat field correcting with \"%s\" (%scompressed file format)...", flat.name.c_str(), un(flat)));
  const ImageSnapshot before;
  std::vector<uint16_t> row(static_cast<size_t>(im.width));
  FlatScale scale;
  {
    Progress box("Flat fielding...");
    for (int r = 0; r < im.height; ++r) {
      if (!next_row(flat, row.data())) {
        progress_close();
        read_failure(flat, "flat fielding");
        before.restore();
        return false;
      }
      // The scale comes from the flat's first row before anything is written, so refusing here
      // needs no restore.
      if (r == 0) {
        scale = flat_scale(row.data(), im.width, f);
        if (!scale.usable) {
          progress_close();
          flat.file.close();
          show_alert("The file \"" + flat.name +
                     "\" holds no light in its first row and can not be used for flat fielding.");
          return false;
        }
      }
      flat_field_row(im.row(r), row.data(), im.width, p, f, scale);
      progress_update(r + 1, im.height);
    }
  }
  flat.file.close();
  status_message("Flat fielding completed OK.");
  finish(ModificationCode::FlatField);
  return true;
}

void flat_field() {
  const std::string path = choose_file(ChooserPurpose::FlatField, "Select the Flat Field Image");
  if (path.empty()) return;
  Operand flat;
  if (!open_operation_operand(flat, path, true, true, "flat fielding")) return;
  flat_field_file(flat);
}

// ---- average --------------------------------------------------------------------

namespace {

bool proceed_over_unsaved() {
  const ImageState& st = image_state();
  // Asks only when an image is present and modified, with No as the default.
  if (!st.image_present || !st.image_modified) return true;
  return question("The data in the image buffer has not", "been saved. Do you want to proceed?", "Proceed", false) ==
         kAnswerYes;
}

// The first file of an average becomes the image.
enum class FirstFile { Loaded, NoMemory, Unreadable };
FirstFile load_first(Operand& file) {
  // A non-zero result from alloc_image_size means no room; nothing has been read, so the caller
  // may try another file.
  if (alloc_image_size(file.header.height, file.header.width) != 0) return FirstFile::NoMemory;
  image_header() = file.header;
  // The image stays marked absent while loading, so a read failure never leaves a half-loaded
  // image flagged as present.
  image_state().image_present = 0;
  PixelView im = current_pixels();
  Progress box("Processing...");
  for (int r = 0; r < im.height; ++r) {
    if (!next_row(file, im.row(r))) {
      progress_close();
      read_failure(file, "averaging");
      image_data_changed();
      invalidate_statistics();
      refresh_status_panel();
      return FirstFile::Unreadable;
    }
    progress_update(r + 1, im.height);
  }
  image_state().image_present = 1;
  return FirstFile::Loaded;
}

// k is how many images already make up the average; average_row weighs the stored pixel by k
// against the new one, e.g. k = 2, stored 300, new 600 gives (600 + 600 + 1) / 3 = 400.
bool accumulate(Operand& file, int x, int y, int k) {
  PixelView im = current_pixels();
  const ImageSnapshot before;
  std::vector<uint16_t> row(static_cast<size_t>(file.header.width));
  Progress box("Processing...");
  for (int i = 0; i < file.header.height; ++i) {
    if (!next_row(file, row.data())) {
      progress_close();
      read_failure(file, "averaging");
      before.restore();
      return false;
    }
    const int t = i + y;
    // Rows shifted outside the image are read and dropped, keeping the file position in step.
    if (t >= 0 && t < im.height) average_row(im.row(t), im.width, row.data(), file.header.width, x, k);
    progress_update(i + 1, file.header.height);
  }
  ImageHeader& h = image_header();
  // Exposure and pedestal are summed here and divided by the final count in average_images.
  h.exposure += file.header.exposure;
  h.pedestal += file.header.pedestal;
  return true;
}

}  // namespace

void average_images() {
  if (!proceed_over_unsaved()) return;
  // n numbers the files as the prompts show them; k counts the images actually in the average.
  int k = 0;
  for (int n = 1;;) {
    const std::string path =
        choose_file(ChooserPurpose::Average, format("Select %d%s Image to Average", n, ordinal_suffix(n)));
    if (path.empty()) break;
    Operand file;
    // The first file is opened without camera or size checks because it defines the image; later
    // files are checked against it.
    if (!open_operation_operand(file, path, k > 0, k > 0, "averaging")) continue;
    if (k == 0) {
      status_message(format("Loading the %d%s image \"%s\" (%scompressed format)...", n, ordinal_suffix(n),
                            file.name.c_str(), un(file)));
      const FirstFile first = load_first(file);
      // An unreadable first file ends the series; a file too large for memory only lets the user
      // pick another.
      if (first == FirstFile::Unreadable) break;
      if (first == FirstFile::NoMemory) continue;
      k = 1;
      ++n;
      continue;
    }
    int x = 0, y = 0;
    int32_t z = 0;
    // Esc in the offset dialog ends the series but keeps what was averaged so far.
    if (!image_offset_dialog(false, x, y, z)) break;
    status_message(format("Accumulating the %d%s image \"%s\" (%scompressed format)...", n, ordinal_suffix(n),
                          file.name.c_str(), un(file)));
    // A failed accumulation has restored the image, so the file is not counted and the next choice
    // follows.
    if (!accumulate(file, x, y, k)) continue;
    ++k;
    ++n;
  }
  if (k == 0) return;
  ImageHeader& h = image_header();
  status_message(format("%d images averaged together into new image.", k));
  // Sums become means, e.g. three 10 s exposures sum to 30 and give 10.
  h.exposure /= k;
  h.pedestal /= k;
  ImageState& st = image_state();
  st.image_name.clear();
  st.image_present = 1;
  st.image_untitled = 1;
  finish(ModificationCode::Average);
}

// ---- combine by track list ------------------------------------------------------

bool combine_file(Operand& file, const std::vector<TrackOffset>& offsets) {
  const int height = file.header.height, width = file.header.width;
  if (alloc_image_size(height, width) != 0) return false;
  image_header() = file.header;
  image_state().image_present = 0;
  PixelView im = current_pixels();
  // Rows that no offset reaches stay at zero.
  std::fill(im.pixels, im.pixels + im.count(), uint16_t{0});
  // One contribution counter per output row, shared by all offsets, feeding combine_row's running
  // mean.
  std::vector<uint32_t> counts(static_cast<size_t>(height), 0);
  std::vector<uint16_t> row(static_cast<size_t>(width));
  status_message(format("Combining file \"%s\" (%scompressed file format)...", file.name.c_str(), un(file)));
  {
    Progress box("Combining image...");
    for (int j = 0; j < height; ++j) {
      if (!next_row(file, row.data())) {
        progress_close();
        read_failure(file, "combining");
        image_data_changed();
        invalidate_statistics();
        refresh_status_panel();
        return false;
      }
      for (const auto& o : offsets) {
        // Source row j lands on row j + dy for each offset; rows pushed outside the frame are
        // skipped.
        const int g = j + o.dy;
        if (g < 0 || g >= height) continue;
        // The counter is passed before it is incremented, so the first contribution is taken as
        // is, the second averaged half and half, and so on.
        combine_row(im.row(g), width, row.data(), o.dx, counts[static_cast<size_t>(g)]++);
      }
      progress_update(j + 1, height);
    }
  }
  file.file.close();
  // The header is scaled by the number of offsets, as for that many frames summed.
  combine_header(image_header(), static_cast<int>(offsets.size()));
  const CropMargins m = track_list_margins(offsets);
  // Crops only when some margin is non-zero and the margins leave at least one row and one column.
  if (m.top + m.bottom < height && m.left + m.right < width && (m.top || m.bottom || m.left || m.right)) {
    status_message("Cropping image...");
    replace_current_image(crop_pixels(copy_current_image(), m.top, m.left, height - m.bottom, width - m.right));
  }
  status_message("Image Combine completed.");
  ImageState& st = image_state();
  st.image_name.clear();
  st.image_present = 1;
  st.image_untitled = 1;
  finish(ModificationCode::Combine);
  return true;
}

void combine_by_track_list() {
  if (!proceed_over_unsaved()) return;
  const std::string list_path = choose_file(ChooserPurpose::LoadTrackList, "Select the Track List");
  if (list_path.empty()) return;
  status_message("Loading track list \"" + chosen_file().name + "\"...");
  const TrackListRead read = read_track_list(list_path);
  if (!read.ok) {
    report_track_list_error(list_path, read);
    return;
  }
  const TrackList& list = read.list;
  // The pause keeps the track list's loading message visible before the next chooser opens.
  pc::clock().sleep_ms(kTrackListPause);
  const std::string path = choose_file(ChooserPurpose::Combine, "Select the Flat Field Image");
  if (path.empty()) return;
  // The file is checked against the list's frame, not the image in memory.
  ImageHeader& h = image_header();
  // The header's size and camera are swapped for the list's only during the open checks and put
  // back right after, whatever the result.
  const int16_t old_height = h.height, old_width = h.width;
  const uint16_t old_camera = h.camera;
  h.height = static_cast<int16_t>(list.height);
  h.width = static_cast<int16_t>(list.width);
  h.camera = static_cast<uint16_t>(list.camera);
  Operand file;
  const bool opened = open_operation_operand(file, path, true, true, "combining", true);
  h.height = old_height, h.width = old_width, h.camera = old_camera;
  if (!opened) return;
  std::vector<TrackOffset> offsets;
  // Only each shift's x and y are kept, as dx and dy.
  for (const TrackShift& s : list.shifts) offsets.push_back({s.x, s.y});
  combine_file(file, offsets);
}

}  // namespace tarvek
