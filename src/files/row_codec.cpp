#include "files/row_codec.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvek {

// The row format is a run of one-byte differences broken by escapes. Rows of
// sky and dark frames are mostly small differences, so both directions work
// on 16 pixels at a time: one test finds where in those 16 the next escape
// is (none, usually), everything before it is done as a block (differences
// packed, or prefix-summed back into pixels), and only the escape itself is
// taken a pixel at a time. The bytes written and the pixels made are exactly
// those of the one-pixel-at-a-time rule of the format.

namespace {
constexpr uint8_t kEscape = 0x80;  // never a difference: the full value follows
constexpr int kBlock = 16;         // pixels (or bytes) per block step
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

void put16(uint8_t* out, uint16_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t get16(const uint8_t* in) { return static_cast<uint16_t>(in[0] | (in[1] << 8)); }

// A row's pixels as 2-byte little-endian values, and back.
void copy_raw(const uint16_t* pixels, int width, uint8_t* out) {
  if constexpr (kLittleEndian) {
    std::memcpy(out, pixels, 2 * static_cast<size_t>(width));
  } else {
    for (int i = 0; i < width; ++i) put16(out + 2 * i, pixels[i]);
  }
}
void copy_raw_back(const uint8_t* data, int width, uint16_t* out) {
  if constexpr (kLittleEndian) {
    std::memcpy(out, data, 2 * static_cast<size_t>(width));
  } else {
    for (int i = 0; i < width; ++i) out[i] = get16(data + 2 * i);
  }
}

#if defined(__SSE2__)
// Differences of p[0..15] from p[-1..14]: writes their low bytes to out (16
// bytes) and returns how many lead ones are small (-127..127), 16 when all are.
inline int difference_block(const uint16_t* p, uint8_t* out) {
  const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
  const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
  const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 7));
  // |a - b| as unsigned 16-bit values: the wrapped difference alone would take
  // 0 next to 65535 for a difference of -1.
  const __m128i abs0 = _mm_or_si128(_mm_subs_epu16(a0, b0), _mm_subs_epu16(b0, a0));
  const __m128i abs1 = _mm_or_si128(_mm_subs_epu16(a1, b1), _mm_subs_epu16(b1, a1));
  const __m128i limit = _mm_set1_epi16(127);
  const __m128i zero = _mm_setzero_si128();
  const __m128i small = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_subs_epu16(abs0, limit), zero),
                                        _mm_cmpeq_epi16(_mm_subs_epu16(abs1, limit), zero));
  const unsigned big = ~static_cast<unsigned>(_mm_movemask_epi8(small)) & 0xFFFFu;
  const __m128i low = _mm_set1_epi16(0x00FF);
  const __m128i bytes =
      _mm_packus_epi16(_mm_and_si128(_mm_sub_epi16(a0, b0), low), _mm_and_si128(_mm_sub_epi16(a1, b1), low));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  return big ? std::countr_zero(big) : kBlock;
}

// Sums runs of signed difference bytes onto prev while 16 more bytes and 16
// more pixels exist, 16 at a time, up to the first escape byte (left for the
// caller); made, used and prev move on past what was done. Pixels of out past
// made may be overwritten as scratch.
inline void sum_blocks(const uint8_t* data, int length, int width, uint16_t* out, int& made, int& used,
                       uint16_t& prev) {
  const __m128i escape = _mm_set1_epi8(static_cast<char>(kEscape));
  const __m128i zero = _mm_setzero_si128();
  // The pixel before the block in every lane. Each block's own prefix sums do
  // not depend on it, so the only chain from block to block is one addition.
  __m128i carry = _mm_set1_epi16(static_cast<short>(prev));
  while (made + kBlock <= width && used + kBlock <= length) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + used));
    const unsigned escapes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, escape)));
    const __m128i sign = _mm_cmplt_epi8(b, zero);
    __m128i lo = _mm_unpacklo_epi8(b, sign);
    __m128i hi = _mm_unpackhi_epi8(b, sign);
    lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 2));
    hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 2));
    lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 4));
    hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 4));
    lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 8));
    hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 8));
    const __m128i lo_total = _mm_shufflehi_epi16(lo, 0xFF);
    hi = _mm_add_epi16(hi, _mm_unpackhi_epi64(lo_total, lo_total));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + made), _mm_add_epi16(lo, carry));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + made + 8), _mm_add_epi16(hi, carry));
    if (escapes) {
      const int k = std::countr_zero(escapes);
      made += k;
      used += k;
      prev = k ? out[made - 1] : static_cast<uint16_t>(_mm_cvtsi128_si32(carry));
      return;
    }
    const __m128i hi_total = _mm_shufflehi_epi16(hi, 0xFF);
    carry = _mm_add_epi16(carry, _mm_unpackhi_epi64(hi_total, hi_total));
    made += kBlock;
    used += kBlock;
  }
  prev = static_cast<uint16_t>(_mm_cvtsi128_si32(carry));
}
#else
inline int difference_block(const uint16_t* p, uint8_t* out) {
  int k = kBlock;
  for (int j = kBlock - 1; j >= 0; --j) {
    int d = static_cast<int>(p[j]) - static_cast<int>(p[j - 1]);
    out[j] = static_cast<uint8_t>(d);
    if (d < -127 || d > 127) k = j;
  }
  return k;
}

inline void sum_blocks(const uint8_t* data, int length, int width, uint16_t* out, int& made, int& used,
                       uint16_t& prev) {
  while (made + kBlock <= width && used + kBlock <= length) {
    for (int j = 0; j < kBlock; ++j) {
      if (data[used] == kEscape) return;
      prev = static_cast<uint16_t>(prev + static_cast<int8_t>(data[used++]));
      out[made++] = prev;
    }
  }
}
#endif
}  // namespace

int compress_row(const uint16_t* p, int width, uint8_t* out) {
  const int raw = 2 * width;
  put16(out, p[0]);
  int n = 2;
  int i = 1;
  while (i < width && n < raw) {
    // Blocks while 16 more pixels exist and 16 more bytes stay short of raw
    // (so that the raw test cannot fire inside the block).
    while (i + kBlock <= width && n + kBlock < raw) {
      const int k = difference_block(p + i, out + n);
      i += k;
      n += k;
      if (k < kBlock) break;
    }
    if (i >= width || n >= raw) break;
    // One pixel: an escape after a block, or the row's last pixels.
    const int d = static_cast<int>(p[i]) - static_cast<int>(p[i - 1]);
    if (d >= -127 && d <= 127) {
      out[n++] = static_cast<uint8_t>(static_cast<int8_t>(d));
    } else {
      out[n] = kEscape;
      put16(out + n + 1, p[i]);
      n += 3;
    }
    ++i;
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
    copy_raw_back(data, width, out);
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
    sum_blocks(data, length, width, out, made, used, prev);
    if (made >= width || used >= length) break;
    const uint8_t b = data[used];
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
