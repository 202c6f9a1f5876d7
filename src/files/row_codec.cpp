#include "files/row_codec.h"

namespace tarvek {

namespace {
constexpr uint8_t kEscape = 0x80;  // never a difference: the full value follows

void put16(uint8_t* out, uint16_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t get16(const uint8_t* in) { return static_cast<uint16_t>(in[0] | (in[1] << 8)); }

void copy_raw(const uint16_t* pixels, int width, uint8_t* out) {
  for (int i = 0; i < width; ++i) put16(out + 2 * i, pixels[i]);
}
}  // namespace

int compress_row(const uint16_t* p, int width, uint8_t* out) {
  const int raw = 2 * width;
  put16(out, p[0]);
  int n = 2;
  for (int i = 1; i < width && n < raw; ++i) {
    int d = static_cast<int>(p[i]) - static_cast<int>(p[i - 1]);
    if (d >= -127 && d <= 127) {
      out[n++] = static_cast<uint8_t>(static_cast<int8_t>(d));
    } else {
      out[n++] = kEscape;
      put16(out + n, p[i]);
      n += 2;
    }
  }
  if (n >= raw) {
    copy_raw(p, width, out);
    n = raw;
  }
  return n;
}

RowDecode decompress_row(const uint8_t* data, int length, int width, uint16_t* out) {
  RowDecode r;
  if (width <= 0 || length < 0) {
    r.bytes_left = length;
    return r;
  }
  if (length == 2 * width) {
    for (int i = 0; i < width; ++i) out[i] = get16(data + 2 * i);
    r.pixels_made = width;
    return r;
  }
  if (length < 2) {
    r.bytes_left = length - 2;
    return r;
  }
  uint16_t prev = get16(data);
  out[0] = prev;
  int made = 1, used = 2;
  while (made < width && used < length) {
    uint8_t b = data[used];
    if (b == kEscape) {
      if (used + 3 > length) {
        used += 3;
        break;
      }
      prev = get16(data + used + 1);
      used += 3;
    } else {
      prev = static_cast<uint16_t>(prev + static_cast<int8_t>(b));
      used += 1;
    }
    out[made++] = prev;
  }
  r.pixels_made = made;
  r.bytes_left = length - used;
  return r;
}

bool decompress_row8(const uint8_t* data, int length, int width, uint16_t* out) {
  if (width <= 0 || length < 1) return false;
  if (length == width) {
    for (int i = 0; i < width; ++i) out[i] = data[i];
    return true;
  }
  const long nibbles_total = 2L * (length - 1);
  long nib = 0;  // nibbles used after the first byte
  auto next_code = [&](int& code) {
    if (nib >= nibbles_total) return false;
    uint8_t b = data[1 + nib / 2];
    code = (nib % 2 == 0) ? (b >> 4) : (b & 0x0F);
    ++nib;
    return true;
  };
  uint8_t prev = data[0];
  out[0] = prev;
  for (int made = 1; made < width; ++made) {
    int code = 0;
    if (!next_code(code)) return false;
    if (code == 8) {
      int hi = 0, lo = 0;
      if (!next_code(hi) || !next_code(lo)) return false;
      prev = static_cast<uint8_t>((hi << 4) | lo);
    } else {
      prev = static_cast<uint8_t>(prev + (code < 8 ? code : code - 16));
    }
    out[made] = prev;
  }
  // A half-used last byte counts as used.
  long used = 1 + (nib + 1) / 2;
  return used == length;
}

}  // namespace tarvek
