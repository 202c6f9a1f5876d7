// The pixel filters and the geometric and arithmetic operations as plain
// functions on pixels: smoothing, sharpening, cool and warm pixel removal,
// column and row repair, enlarging and reducing by two, constant arithmetic,
// resampling, scaling, inversion, pseudo 3-D relief and cropping. The image
// commands wrap them with the header, history and messages.
#pragma once
#include <cstdint>
#include <functional>

#include "process/pixel_image.h"

namespace tarvek {

// ---- filters ------------------------------------------------------------------

// Told after each row of a filter: rows done, rows in all.
using RowProgress = std::function<void(int done, int total)>;

// 0 Soft, 1 Medium, 2 Hard.
void smooth_pixels(PixelView image, int strength, const RowProgress& progress = {});
// mode 0 Nebulae (never lowers a pixel), 1 Lunar/Planetary; strength 0..2.
void sharpen_pixels(PixelView image, int mode, int strength, const RowProgress& progress = {});
// Isolated dark (cool) or bright (warm) pixels become the mean of their eight
// neighbours, scanning in place; strength 0..2, or for warm pixels 3: every
// pixel at or above sat_level. Returns how many were replaced.
long remove_cool_pixels(PixelView image, int strength, const RowProgress& progress = {});
long remove_warm_pixels(PixelView image, int strength, uint16_t sat_level, const RowProgress& progress = {});

// ---- geometry and arithmetic ----------------------------------------------

// 1-based column or row k becomes the mean of its neighbours (an edge copies
// its one neighbour).
void repair_column(PixelView image, int k);
void repair_row(PixelView image, int k);

// (2h - 2) x (2w - 2) by bilinear halves; the image needs at least 2 x 2.
PixelImage enlarge_pixels(const PixelImage& image);
// h / 2 x w / 2 by 2 x 2 means; an odd last row or column is dropped.
PixelImage reduce_pixels(const PixelImage& image);

// Adds a (may be negative) to every pixel.
void add_constant(PixelView image, int32_t a);
// x * (p - 100) + 100 for every pixel.
void multiply_about_offset(PixelView image, double x);

// The width that makes the pixels square: width * x_size / y_size + 0.5.
int resampled_width(int width, double x_pixel_size, double y_pixel_size);
// One row of w pixels stretched or squeezed to n by rounded linear interpolation.
void resample_row(const uint16_t* in, int w, uint16_t* out, int n);

// Linear or logarithmic scaling of (p - background) over range.
struct ScaleParams {
  int32_t background = 0;
  int32_t range = 65535;
  bool logarithmic = false;
};
void scale_pixels(PixelView image, ScaleParams params);
// The log table limit: ranges above it are cut to it.
constexpr int32_t kLogRangeLimit = 65504;

void invert_pixels(PixelView image);

// p(r, c) - p(r + s, c + s) + 32768; the last s rows and columns become 32768.
void pseudo_3d_pixels(PixelView image, int shift);

// Rows r0 .. r1 - 1 and columns c0 .. c1 - 1.
PixelImage crop_pixels(const PixelImage& image, int r0, int c0, int r1, int c1);

}  // namespace tarvek
