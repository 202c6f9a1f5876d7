// The filters and the geometric and arithmetic operations on the current
// image: each rewrites the image buffer, keeps the header consistent, records
// its history code, marks the image modified and tells the user how it went.
// The dialogs that choose their parameters belong to the menu application.
#pragma once
#include <cstdint>

#include "core/history.h"
#include "process/pixel_image.h"

namespace tarvek {

// The current image's pixels in place (pixels is null when there are none).
PixelView current_pixels();
// A copy of the current image, and the current image replaced by a picture of
// another size; false (nothing changed) when the buffer could not be resized.
PixelImage copy_current_image();
bool replace_current_image(const PixelImage& image);
// After a change of the pixels: modified, the history code, the statistics
// stale, the status panel refreshed.
void image_changed(ModificationCode code);

void smooth_image(int strength);
void sharpen_image(int mode, int strength);
void remove_cool_pixels(int strength);
// 3: saturated pixels only.
void remove_warm_pixels(int strength);

// false when the column or row does not exist (the user has been told).
bool repair_column_row(bool row, int number);
bool enlarge_2x();
bool reduce_2x();

enum class PixelMathOp : int { Add = 0, Subtract = 1, Multiply = 2, Divide = 3 };
bool pixel_math(PixelMathOp op, double operand);

bool resample_pixels();

enum class ScaleType : int { AutoLog = 0, ManualLog = 1, Linear = 2 };
void scale_image(ScaleType type, int32_t background, int32_t range);

void invert_image();

// shift 1, 2 or 3 (the dialog's Low, Medium, High).
void pseudo_3d(int shift);

// The largest image the program makes (the widest and tallest CCD frame).
constexpr int kMaxImageWidth = 2184;
constexpr int kMaxImageHeight = 1472;

}  // namespace tarvek
