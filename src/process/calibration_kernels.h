// The arithmetic of the calibration operations, row by row: dark subtraction
// (plain and adaptive, with hot-pixel repair), co-adding, flat fielding,
// averaging and combining over track-list offsets. No file, box or buffer is
// touched here; the commands stream the operand rows through these.
//
// A pixel value v of an image with pedestal P stands for the level
// v - 100 + P; every result keeps that relation (the offset 100 stays in the
// pixels, the header's pedestal carries the rest).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/image_header.h"

namespace tarvek {

// The pixel offset every calibrated result carries.
constexpr int kPixelOffset = 100;

// ---- dark subtraction -------------------------------------------------------

// Plain subtraction in place: a - d + 100, or the saturation level S where
// either pixel is at or above S - 3.
void dark_subtract_row(uint16_t* image, const uint16_t* dark, int width, uint16_t sat_level);

// The dark's level above which a pixel of a camera-9 image is repaired, by the
// image's readout mode and gain.
uint16_t hot_pixel_threshold(int readout_mode, double e_gain);
// Replaces, left to right over columns 1 .. width - 2, every pixel whose dark
// value exceeds the threshold with the rounded mean of its (already repaired)
// neighbours; returns how many were replaced.
long hot_pixel_repair(uint16_t* row, const uint16_t* dark, int width, uint16_t threshold);

// Adaptive subtraction: the dark's bias and the scale that makes the
// subtracted strip smoothest where the dark has structure.
int32_t adaptive_bias(const uint16_t* strip, size_t count);
struct AdaptiveTrial {
  double scale = 0;
  double roughness = 0;
  long pixels = 0;
};
struct AdaptiveFit {
  int32_t bias = kPixelOffset;
  int32_t multiplier = 8192;  // scale x 8192
  double scale = 1.0;
  double roughness = 1e99;
  long pixels = 0;
  bool sufficient = false;    // false: too few pixel pairs, the defaults are used
  std::vector<AdaptiveTrial> trials;
};
constexpr int kAdaptiveStripPixels = 6200;
constexpr int kAdaptiveTrials = 40;
constexpr long kAdaptiveMinimumPixels = 20;
// image and dark hold `rows` rows of `width` pixels each (the strip). step is
// told after every trial (1 .. 40).
AdaptiveFit adaptive_fit(const uint16_t* image, const uint16_t* dark, int rows, int width, uint16_t sat_level,
                         const std::function<void(int)>& step = {});
void adaptive_subtract_row(uint16_t* image, const uint16_t* dark, int width, uint16_t sat_level, int32_t bias,
                           int32_t multiplier);
// The scale outside which the adaptive routine warns about the dark.
constexpr double kAdaptiveScaleLow = 0.8;
constexpr double kAdaptiveScaleHigh = 1.2;

// ---- shifted operands (co-add, average, combine) ---------------------------

// The columns of an operand row of operand_width pixels that land inside an
// image row of image_width pixels when shifted right by shift: operand
// columns first .. end - 1 (empty when first >= end).
struct ColumnSpan {
  int first = 0;
  int end = 0;
};
ColumnSpan landing_columns(int operand_width, int image_width, int shift);

// image[c + shift] = image + operand - z - 100 over the landing columns.
void co_add_row(uint16_t* image, int image_width, const uint16_t* operand, int operand_width, int shift,
                int32_t subtract);
// The running mean after k images: (image * k + operand + (k + 1) / 2) / (k + 1).
void average_row(uint16_t* image, int image_width, const uint16_t* operand, int operand_width, int shift, int k);
// A track-list combine: (operand + old * c) / (c + 1) over the landing columns.
void combine_row(uint16_t* image, int width, const uint16_t* operand, int shift, uint32_t count);

// ---- flat field ---------------------------------------------------------------

// The flat's normalising level A (at most 4096) and how often it was halved.
struct FlatScale {
  int32_t level = 1;
  int halvings = 0;
  bool usable = true;  // false: the flat's first row holds no light at all
};
FlatScale flat_scale(const uint16_t* first_flat_row, int width, int32_t flat_pedestal);
// x * A / y + 100 - P with x the image's level and y the flat's, each at least 1.
void flat_field_row(uint16_t* image, const uint16_t* flat, int width, int32_t image_pedestal, int32_t flat_pedestal,
                    const FlatScale& scale);

// ---- header bookkeeping -------------------------------------------------------

void co_add_header(ImageHeader& image, const ImageHeader& operand);
// After a complete track-list pass over `count` offsets.
void combine_header(ImageHeader& image, int count);

// The margins a track-list combine crops: the largest shift of each sign.
struct CropMargins {
  int top = 0, bottom = 0, left = 0, right = 0;
};
struct TrackOffset {
  int dx = 0;
  int dy = 0;
};
CropMargins track_list_margins(const std::vector<TrackOffset>& offsets);

// "st", "nd", "rd" or "th" for the n-th file.
const char* ordinal_suffix(int n);

}  // namespace tarvek
