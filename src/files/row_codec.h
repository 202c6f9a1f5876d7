// Row compression of native image files: 16-bit rows as a first pixel and
// one-byte differences with an escape for full values (written and read), and
// the 4-bit difference codes of 8-bit rows (read only).
#pragma once
#include <cstdint>

namespace tarvek {

// Room compress_row may use: 2 x width plus the largest overshoot of one escape.
inline int compressed_row_capacity(int width) { return 2 * width + 4; }

// Compresses one row into out (compressed_row_capacity bytes); returns L, the
// count of row-data bytes (width < L <= 2 x width, except L = 2 for width 1).
// Bytes of out past L are scratch.
int compress_row(const uint16_t* pixels, int width, uint8_t* out);

struct RowDecode {
  int pixels_made = 0;
  int bytes_left = 0;  // L minus bytes used; negative when an escape ran past the end
};

// Expands L bytes of a 16-bit row into out (width pixels). The row is good
// when exactly width pixels were made and no byte was left over or overrun;
// pixels of out past those made are scratch.
RowDecode decompress_row(const uint8_t* data, int length, int width, uint16_t* out);
inline bool row_good(const RowDecode& d, int width) { return d.pixels_made == width && d.bytes_left == 0; }

// Expands L bytes of an 8-bit row into 16-bit pixels 0..255; false when the
// bytes used differ from L.
bool decompress_row8(const uint8_t* data, int length, int width, uint16_t* out);

}  // namespace tarvek
