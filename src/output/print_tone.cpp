/*
 * Turns image pixels into printer tones and magnifies them. window_grey places a pixel in the
 * display window as 0..255, and row_tones applies the polarity xor and the tone table to each
 * pixel of a row. magnify_row and blend_rows then spread each tone across and down into n dots by
 * linear interpolation.
 */
#include "output/print_tone.h"

#include <cmath>

namespace tarvek {

ToneTable tone_table(double gamma) {
  ToneTable t{};
  t[0] = 0;
  t[255] = 255;
  // For example, gamma 2 at i = 128 gives 255 * (128/255)^2 = 64.25, stored as 64.
  for (int i = 1; i <= 254; ++i) t[i] = static_cast<uint8_t>(255.0 * std::pow(i / 255.0, gamma));
  return t;
}

uint8_t window_grey(uint32_t p, int32_t b, int32_t r) {
  int64_t above = static_cast<int64_t>(p) - b;
  if (above <= 0) return 0;
  if (r <= 0 || above >= r) return 255;
  // Here 0 < above < r, so the result stays at or below 255; for b = 100, r = 200, p = 200 it is
  // 100 * 256 / 200 = 128.
  return static_cast<uint8_t>(above * 256 / r);
}

void row_tones(const uint16_t* pixels, int width, int32_t b, int32_t r, uint8_t mask, const ToneTable& table,
               const uint8_t* grey, uint8_t* out) {
  for (int c = 0; c < width; ++c) {
    uint32_t p = grey ? grey[pixels[c] & 0xFF] : pixels[c];
    out[c] = table[window_grey(p, b, r) ^ mask];
  }
}

void magnify_row(const uint8_t* in, int width, int n, uint8_t* out) {
  for (int c = 0; c < width; ++c) {
    int e = in[c], f = c + 1 < width ? in[c + 1] : e;
    for (int k = 0; k < n; ++k) *out++ = static_cast<uint8_t>(interpolate(e, f, k, n));
  }
}

void blend_rows(const uint8_t* previous, const uint8_t* current, int count, int k, int n, uint8_t* out) {
  for (int i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(interpolate(previous[i], current[i], k, n));
}

}  // namespace tarvek
