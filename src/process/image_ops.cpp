/*
 * Operations on the current image: each takes a view of the block's rows, runs a pixel kernel on
 * it under a progress box, adjusts the header, and calls image_changed. That call marks the image
 * modified, adds the history code, and refreshes the statistics and the status panel.
 * Size-changing operations copy the image out, build a new one, and install it with
 * replace_current_image. Header changes keep the level relation v - 100 + P, the pixel sizes and
 * e_gain consistent with the new pixels.
 */
#include "process/image_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/image_buffer.h"
#include "core/image_header.h"
#include "files/file_error.h"
#include "files/file_hooks.h"
#include "process/pixel_ops.h"
#include "process/statistics.h"
#include "ui/boxes.h"
#include "ui/status.h"
#include "ui/toolkit.h"

namespace tarvek {

namespace {

// A ProgressBox for the length of an operation, stepped per row.
class RowProgressBox {
 public:
  // The box opens here and closes in the destructor; callers scope it in a block so the bar is
  // gone before the status message. Copies are deleted so the box closes only once.
  explicit RowProgressBox(const std::string& text) { progress_open(text); }
  ~RowProgressBox() { progress_close(); }
  RowProgressBox(const RowProgressBox&) = delete;
  RowProgressBox& operator=(const RowProgressBox&) = delete;
  // The returned callback does not refer to the box; it only forwards done and total to
  // progress_update.
  RowProgress stepper() const {
    return [](int done, int total) { progress_update(done, total); };
  }
};

// Runs a whole-image pixel operation a band of rows at a time, so that the
// bar moves on a large frame.
template <typename Op>
void by_bands(PixelView im, Op&& op) {
  // Each band is a view of up to 16 rows starting at row r, so the rows must lie one after
  // another, as they do in current_pixels. A height of 40 gives bands of 16, 16 and 8, with
  // progress at 16, 32 and 40.
  constexpr int kBandRows = 16;
  for (int r = 0; r < im.height; r += kBandRows) {
    PixelView band{im.row(r), im.width, std::min(kBandRows, im.height - r)};
    op(band);
    progress_update(r + band.height, im.height);
  }
}

void tell(const std::string& text) { status_message(text); }

}  // namespace

PixelView current_pixels() {
  const MemBlock& b = current_image_block();
  uint16_t* p = block_rows_in_place(image_buffer().current_block, 0, b.lines);
  // An empty view, with null pixels and zero size, when the block's rows can't be mapped or the
  // block has no rows or columns.
  if (!p || b.lines <= 0 || b.width <= 0) return {};
  return {p, b.width, b.lines};
}

PixelImage copy_current_image() {
  PixelView v = current_pixels();
  PixelImage out;
  out.width = v.width;
  out.height = v.height;
  if (v.pixels) out.pixels.assign(v.pixels, v.pixels + v.count());
  return out;
}

// Copies width*height pixels after resizing the block; the header's size is updated only after the
// resize and the mapping both succeed.
bool replace_current_image(const PixelImage& image) {
  if (image.width <= 0 || image.height <= 0) return false;
  if (block_resize(image_buffer().current_block, image.height, image.width) != 0) return false;
  PixelView v = current_pixels();
  if (!v.pixels) return false;
  std::copy(image.pixels.begin(), image.pixels.end(), v.pixels);
  image_header().height = static_cast<int16_t>(image.height);
  image_header().width = static_cast<int16_t>(image.width);
  return true;
}

// Statistics are invalidated before the status panel is redrawn, so the panel does not show values
// from the old pixels.
void image_changed(ModificationCode code) {
  image_state().image_modified = 1;
  add_history(code);
  image_data_changed();
  invalidate_statistics();
  refresh_status_panel();
}

void smooth_image(int strength) {
  PixelView im = current_pixels();
  {
    RowProgressBox box("Smoothing image...");
    smooth_pixels(im, strength, box.stepper());
  }
  tell("Smoothing complete.");
  image_changed(ModificationCode::Smooth);
}

void sharpen_image(int mode, int strength) {
  PixelView im = current_pixels();
  {
    RowProgressBox box("Sharpening image...");
    sharpen_pixels(im, mode, strength, box.stepper());
  }
  tell("Sharpening complete.");
  // Mode 1 is recorded as Sharpen2; any other mode is recorded as Sharpen1.
  image_changed(mode == 1 ? ModificationCode::Sharpen2 : ModificationCode::Sharpen1);
}

namespace {

void tell_replaced(long replaced, const PixelView& im) {
  tell("Removal complete.");
  const double total = static_cast<double>(im.width) * im.height;
  // In a 100 x 100 image, 600 replacements (6%) are reported as "6.0% Pixels Replaced", while 400
  // are reported as a count.
  if (total > 0 && replaced / total >= 0.05) tell(format("%1.1lf%% Pixels Replaced", replaced * 100.0 / total));
  else tell(format("%ld Pixels Replaced.", replaced));
}

}  // namespace

void remove_cool_pixels(int strength) {
  PixelView im = current_pixels();
  long n;
  {
    RowProgressBox box("Removing cool pixels...");
    n = remove_cool_pixels(im, strength, box.stepper());
  }
  tell_replaced(n, im);
  image_changed(ModificationCode::KillCool);
}

void remove_warm_pixels(int strength) {
  PixelView im = current_pixels();
  long n;
  {
    // Strength 3 and above is announced as saturated-pixel removal; the kernel gets the header's
    // saturation level either way.
    RowProgressBox box(strength >= 3 ? "Removing saturated pixels..." : "Removing warm pixels...");
    n = remove_warm_pixels(im, strength, image_header().sat_level, box.stepper());
  }
  tell_replaced(n, im);
  image_changed(ModificationCode::KillWarm);
}

bool repair_column_row(bool row, int number) {
  PixelView im = current_pixels();
  if (!row && number > im.width) {
    show_alert("The image isn't that wide and the specified column does not exist");
    return false;
  }
  if (row && number > im.height) {
    show_alert("The image isn't that high and the specified row does not exist");
    return false;
  }
  // Numbers are 1-based; a number below 1 returns false without an alert, after the range checks.
  if (number < 1) return false;
  tell(row ? "Repairing bad row..." : "Repairing bad column...");
  if (row) repair_row(im, number);
  else repair_column(im, number);
  tell("Column/Row Repair complete.");
  image_changed(ModificationCode::Column);
  return true;
}

bool enlarge_2x() {
  const PixelView im = current_pixels();
  // The enlarged size is 2n - 2 on each axis, so 100 x 80 becomes 198 x 158. The maximum size is
  // checked before the too-small case.
  const int h = 2 * im.height - 2, w = 2 * im.width - 2;
  if (w > kMaxImageWidth || h > kMaxImageHeight) {
    show_alert("Enlarged image would exceed maximum image size.  Try cropping it first.");
    return false;
  }
  if (im.width < 2 || im.height < 2) {
    show_alert("The image is too small to be enlarged.");
    return false;
  }
  tell("Enlarging image...");
  PixelImage bigger = enlarge_pixels(copy_current_image());
  if (!replace_current_image(bigger)) {
    show_alert("Insufficient memory to enlarge image.");
    return false;
  }
  ImageHeader& hd = image_header();
  // Pixel sizes are halved and e_gain is quartered; reduce_2x applies the reverse factors.
  hd.x_pixel_size /= 2;
  hd.y_pixel_size /= 2;
  hd.e_gain /= 4;
  tell("Enlargement complete.");
  image_changed(ModificationCode::Enlarge);
  return true;
}

bool reduce_2x() {
  const PixelView im = current_pixels();
  if (im.width < 2 || im.height < 2) {
    show_alert("The image is too small to be reduced.");
    return false;
  }
  tell("Reducing image...");
  // A smaller block always fits where the larger one was.
  if (!replace_current_image(reduce_pixels(copy_current_image()))) return false;
  ImageHeader& hd = image_header();
  hd.x_pixel_size *= 2;
  hd.y_pixel_size *= 2;
  hd.e_gain *= 4;
  tell("Image reduction complete.");
  image_changed(ModificationCode::Reduce);
  return true;
}

bool pixel_math(PixelMathOp op, double operand) {
  PixelView im = current_pixels();
  ImageHeader& hd = image_header();
  if (op == PixelMathOp::Add || op == PixelMathOp::Subtract) {
    // The operand is truncated to an integer, so 12.7 adds 12. The pedestal moves by the opposite
    // amount, which keeps the level: with P 0, adding 50 turns pixel 150 into 200 and P into -50,
    // and the level stays 150 - 100 + 0 = 200 - 100 - 50.
    const int32_t a = static_cast<int32_t>(op == PixelMathOp::Add ? operand : -operand);
    {
      RowProgressBox box(op == PixelMathOp::Add ? "Adding to image pixels..." : "Subtracting from image pixels...");
      by_bands(im, [a](PixelView band) { add_constant(band, a); });
    }
    hd.pedestal -= a;
    tell(op == PixelMathOp::Add ? "Addition complete." : "Subtraction complete.");
    image_changed(ModificationCode::PlusMinusConstant);
    return true;
  }
  // This refuses zero and negative operands as well as tiny ones, for both multiply and divide.
  if (operand < 0.001) {
    show_alert("Can not multiply or divide the image pixels by an operand less than 0.001.");
    return false;
  }
  const bool multiply = op == PixelMathOp::Multiply;
  // Division becomes multiplication by the reciprocal. With x = 2, a pedestal of 40 becomes 80 and
  // an e_gain of 1.5 becomes 0.75.
  const double x = multiply ? operand : 1.0 / operand;
  {
    RowProgressBox box(multiply ? "Multiplying image pixels..." : "Dividing image pixels...");
    by_bands(im, [x](PixelView band) { multiply_about_offset(band, x); });
  }
  hd.pedestal = static_cast<int32_t>(x * hd.pedestal);
  hd.e_gain /= x;
  tell(multiply ? "Multiplication complete." : "Division complete.");
  image_changed(ModificationCode::TimesDivideConstant);
  return true;
}

bool resample_pixels() {
  ImageHeader& hd = image_header();
  const PixelView im = current_pixels();
  const int w = im.width;
  const int n = resampled_width(w, hd.x_pixel_size, hd.y_pixel_size);
  if (n == w) {
    show_alert("The pixels are square and do not need to be resampled.");
    return false;
  }
  // The new width must lie within half to double the old one; for w = 300, n may be 150 to 600.
  if (n > 2 * w || w > 2 * n || n < 1) {
    show_alert("Pixel aspect ratio is too large to resample pixels.");
    return false;
  }
  // For header camera 4, the resampled image may hold at most 90750 pixels.
  if (hd.camera == 4 && static_cast<long>(im.height) * n > 90750) {
    show_alert("Resampling could not be done because the resulting image would be too big.");
    return false;
  }
  PixelImage out(im.height, n);
  {
    RowProgressBox box("Resampling pixels...");
    for (int r = 0; r < im.height; ++r) {
      resample_row(im.row(r), w, &out.at(r, 0), n);
      progress_update(r + 1, im.height);
    }
  }
  if (!replace_current_image(out)) {
    show_alert(block_alloc_failure_text(out.height, out.width));
    return false;
  }
  // Width and e_gain both scale by w/n; going from 300 to 400 wide multiplies them by 0.75.
  hd.x_pixel_size *= static_cast<double>(w) / n;
  hd.e_gain *= static_cast<double>(w) / n;
  tell(format("Resampling complete from %d to %d pixels wide.", w, n));
  image_changed(ModificationCode::Resample);
  return true;
}

void scale_image(ScaleType type, int32_t background, int32_t range) {
  ScaleParams sp{background, range, type != ScaleType::Linear};
  if (type == ScaleType::AutoLog) {
    // AutoLog takes 95% of the level_1 statistic as its background and the largest log range.
    sp.background = static_cast<int32_t>(0.95 * compute_statistics(false).level_1);
    sp.range = kLogRangeLimit;
  }
  if (sp.logarithmic) sp.range = std::min(sp.range, kLogRangeLimit);
  // The range is kept at least 1, so the e_gain update below never divides by zero.
  sp.range = std::max<int32_t>(sp.range, 1);
  PixelView im = current_pixels();
  {
    // One table for the whole frame: a pass through memory.
    RowProgressBox box(sp.logarithmic ? "Log scaling image..." : "Scaling image...");
    scale_pixels(im, sp);
    progress_update(im.height, im.height);
  }
  // A range of 16384 multiplies e_gain by 4.
  image_header().e_gain = image_header().e_gain * 65536.0 / sp.range;
  tell("Image scale complete.");
  image_changed(sp.logarithmic ? ModificationCode::LogScale : ModificationCode::Scale);
}

void invert_image() {
  PixelView im = current_pixels();
  {
    RowProgressBox box("Inverting image...");
    by_bands(im, [](PixelView band) { invert_pixels(band); });
  }
  // The display window turns over with the pixels.
  const int32_t range = display_range();
  // With a background of 1000 and a range of 3000, the new background is 65535 - 4000 = 61535,
  // floored at 0.
  set_display_window(std::max<int32_t>(0, 65535 - (display_background() + range)), range);
  tell("Inversion complete.");
  image_changed(ModificationCode::Invert);
}

void pseudo_3d(int shift) {
  tell("Making pseudo 3-D image...");
  // The shift is clamped to 1..3, and the saturation level is then raised to 65535.
  pseudo_3d_pixels(current_pixels(), std::clamp(shift, 1, 3));
  image_header().sat_level = 65535;
  tell("Pseudo 3-D complete.");
  image_changed(ModificationCode::Pseudo3D);
}

}  // namespace tarvek
