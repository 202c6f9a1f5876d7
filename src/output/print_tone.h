// From image pixels to printed tone: the display window's grey value, the
// polarity mask, the printer's tone curve, and the linear interpolation that
// magnifies each pixel into n x n dots.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace tarvek {

using ToneTable = std::array<uint8_t, 256>;

// T[0] = 0, T[255] = 255, T[i] = trunc(255 (i/255)^gamma) between.
ToneTable tone_table(double gamma);

// The grey value 0..255 of pixel p in the window of background b and range r.
uint8_t window_grey(uint32_t p, int32_t b, int32_t r);

// One image row through the window, the mask (xor) and the table.
// For an RGB image the pixel is first replaced by grey[p & 255] when grey is given.
void row_tones(const uint16_t* pixels, int width, int32_t b, int32_t r, uint8_t mask, const ToneTable& table,
               const uint8_t* grey, uint8_t* out);

// The k-th of n steps from e towards f.
inline int interpolate(int e, int f, int k, int n) { return e + k * (f - e) / n; }

// A row of width values magnified n times across: the k-th of n dots after a
// value and before the next is interpolated; the last value is repeated.
void magnify_row(const uint8_t* in, int width, int n, uint8_t* out);
// Line k of the n lines between the previous and the current row.
void blend_rows(const uint8_t* previous, const uint8_t* current, int count, int k, int n, uint8_t* out);

}  // namespace tarvek
