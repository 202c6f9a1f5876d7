// The row codec against the one-pixel-at-a-time codec it replaced, kept here
// verbatim as the reference: on randomised rows of every kind the compressed
// bytes are identical, and on randomised (also damaged) row data the pixels
// made, the bytes left and the pixels themselves are identical.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "files/row_codec.h"

namespace {

// ---- the reference: src/files/row_codec.cpp as it was before the rewrite ----
namespace reference {
constexpr uint8_t kEscape = 0x80;

void put16(uint8_t* out, uint16_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t get16(const uint8_t* in) { return static_cast<uint16_t>(in[0] | (in[1] << 8)); }

void copy_raw(const uint16_t* pixels, int width, uint8_t* out) {
  for (int i = 0; i < width; ++i) put16(out + 2 * i, pixels[i]);
}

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

tarvek::RowDecode decompress_row(const uint8_t* data, int length, int width, uint16_t* out) {
  tarvek::RowDecode r;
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
}  // namespace reference
// ---- end of the reference ----

// Rows of the kinds that occur and of the kinds that test the edges.
enum class Kind {
  Constant,
  SmallNoise,      // a level with noise well inside +-127
  EdgeNoise,       // differences of about +-127 and +-128
  Sky,             // noise with rare bright stars (escapes)
  StarField,       // frequent escapes
  Random,          // full-range values: almost every difference escapes
  WrapNeighbours,  // 0 next to 65535 and other pairs whose 16-bit difference wraps
  Alternating,     // 0, 65535, ...: falls back to raw
  Ramp,            // steps of a fixed size
  NearRaw,         // escapes just frequent enough to end near 2 x width
  Count
};

std::vector<uint16_t> make_row(Kind kind, int width, std::mt19937& rng) {
  std::vector<uint16_t> row(static_cast<size_t>(width));
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int level = uniform(0, 65535);
  int v = level;
  auto clamp16 = [](int x) { return static_cast<uint16_t>(x < 0 ? 0 : x > 65535 ? 65535 : x); };
  for (int i = 0; i < width; ++i) {
    switch (kind) {
      case Kind::Constant:
        row[i] = static_cast<uint16_t>(level);
        break;
      case Kind::SmallNoise:
        row[i] = clamp16(level + uniform(-60, 60));
        break;
      case Kind::EdgeNoise:
        v += uniform(0, 1) ? uniform(126, 129) : -uniform(126, 129);
        row[i] = static_cast<uint16_t>(v);
        break;
      case Kind::Sky:
        row[i] = uniform(0, 199) == 0 ? clamp16(level + uniform(200, 30000)) : clamp16(level + uniform(-40, 40));
        break;
      case Kind::StarField:
        row[i] = uniform(0, 7) == 0 ? static_cast<uint16_t>(uniform(0, 65535)) : clamp16(level + uniform(-100, 100));
        break;
      case Kind::Random:
        row[i] = static_cast<uint16_t>(uniform(0, 65535));
        break;
      case Kind::WrapNeighbours: {
        static constexpr uint16_t kValues[] = {0, 1, 127, 128, 32767, 32768, 32895, 65407, 65408, 65534, 65535};
        row[i] = kValues[uniform(0, 10)];
        break;
      }
      case Kind::Alternating:
        row[i] = i % 2 ? 65535 : 0;
        break;
      case Kind::Ramp:
        row[i] = static_cast<uint16_t>(level + i * (level % 3 == 0 ? 127 : level % 3 == 1 ? -127 : 128));
        break;
      case Kind::NearRaw:
        row[i] = uniform(0, 1) ? static_cast<uint16_t>(uniform(0, 65535)) : clamp16(level + uniform(-5, 5));
        break;
      case Kind::Count: break;
    }
  }
  return row;
}

int random_width(std::mt19937& rng) {
  // Small widths, widths around multiples of the 16-pixel blocks, and camera widths.
  static constexpr int kCommon[] = {1, 2, 3, 15, 16, 17, 18, 31, 32, 33, 47, 48, 49, 375, 765, 768, 1536, 2184, 4096};
  if (std::uniform_int_distribution<int>(0, 2)(rng) == 0)
    return kCommon[std::uniform_int_distribution<int>(0, 18)(rng)];
  return std::uniform_int_distribution<int>(1, 700)(rng);
}

TEST(RowCodecEquivalence, CompressedBytesAreIdentical) {
  std::mt19937 rng(20240611);
  for (int trial = 0; trial < 12000; ++trial) {
    const Kind kind = static_cast<Kind>(trial % static_cast<int>(Kind::Count));
    const int width = random_width(rng);
    auto row = make_row(kind, width, rng);
    std::vector<uint8_t> want(tarvek::compressed_row_capacity(width), 0xEE);
    std::vector<uint8_t> got(tarvek::compressed_row_capacity(width), 0xEE);
    const int want_length = reference::compress_row(row.data(), width, want.data());
    const int got_length = tarvek::compress_row(row.data(), width, got.data());
    ASSERT_EQ(got_length, want_length) << "trial " << trial << " kind " << static_cast<int>(kind) << " width " << width;
    ASSERT_TRUE(std::equal(got.begin(), got.begin() + got_length, want.begin()))
        << "trial " << trial << " kind " << static_cast<int>(kind) << " width " << width;
    // And it decodes back the same way as the reference decodes it.
    std::vector<uint16_t> back(static_cast<size_t>(width), 0), ref_back(static_cast<size_t>(width), 0);
    auto d = tarvek::decompress_row(got.data(), got_length, width, back.data());
    auto rd = reference::decompress_row(want.data(), want_length, width, ref_back.data());
    ASSERT_TRUE(tarvek::row_good(d, width)) << trial;
    ASSERT_EQ(d.pixels_made, rd.pixels_made);
    ASSERT_EQ(back, row) << trial;
    ASSERT_EQ(ref_back, row) << trial;
  }
}

// Row data as a damaged or foreign file may hold it: differences, escapes in
// random places, escapes cut off at the end, lengths that do not fit the width.
TEST(RowCodecEquivalence, DecodingOfAnyBytesIsIdentical) {
  std::mt19937 rng(4711);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int trial = 0; trial < 24000; ++trial) {
    const int width = random_width(rng);
    int length;
    switch (trial % 4) {
      case 0: length = uniform(0, 2 * width + 8); break;
      case 1: length = width + 1 + uniform(0, 4); break;    // about what a smooth row needs
      case 2: length = 2 * width; break;                    // raw
      default: length = uniform(0, 40); break;
    }
    std::vector<uint8_t> data(static_cast<size_t>(length));
    const int escape_every = uniform(1, 64);
    for (auto& b : data) {
      int x = uniform(0, escape_every * 4);
      b = x == 0  ? 0x80
          : x < 3 ? static_cast<uint8_t>(uniform(0, 255))
                  : static_cast<uint8_t>(static_cast<int8_t>(uniform(-20, 20)));
    }
    std::vector<uint16_t> got(static_cast<size_t>(width), 0xABCD), want(static_cast<size_t>(width), 0xABCD);
    auto d = tarvek::decompress_row(data.data(), length, width, got.data());
    auto rd = reference::decompress_row(data.data(), length, width, want.data());
    ASSERT_EQ(d.pixels_made, rd.pixels_made) << "trial " << trial << " width " << width << " length " << length;
    ASSERT_EQ(d.bytes_left, rd.bytes_left) << "trial " << trial << " width " << width << " length " << length;
    ASSERT_TRUE(std::equal(got.begin(), got.begin() + d.pixels_made, want.begin()))
        << "trial " << trial << " width " << width << " length " << length;
  }
}

}  // namespace
