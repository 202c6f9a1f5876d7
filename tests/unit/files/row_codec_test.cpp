/*
 * Checks the 16-bit row codec on worked rows and the 8-bit decoder on hand-made bytes. Each row is
 * compressed into a buffer of compressed_row_capacity bytes and then decoded into a width-sized
 * buffer. The tests check the compressed length, the exact bytes around an escape, the round trip,
 * and how short, cut or overlong data shows in the decode result.
 */
#include "files/row_codec.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RowCase {
  const char* what;
  std::vector<uint16_t> row;
  // The compressed byte count is 2 for the first pixel, 1 for each difference within ±127 and 3
  // for each escape, or 2 × width once that total reaches it. For example, 50 steps of +128 would
  // need 2 + 49 × 3 = 149 bytes, so the row is stored raw at 100.
  int expected_length;
};

std::vector<uint16_t> steps(int width, int first, int step) {
  std::vector<uint16_t> r(width);
  for (int i = 0; i < width; ++i) r[i] = static_cast<uint16_t>(first + i * step);
  return r;
}

// Every difference is ±65535, so each pixel after the first escapes, and a row of 64 ends raw at
// 128 bytes.
std::vector<uint16_t> alternating(int width) {
  std::vector<uint16_t> r(width);
  for (int i = 0; i < width; ++i) r[i] = i % 2 ? 65535 : 0;
  return r;
}

TEST(RowCodec, LengthsAndRoundTrips) {
  const RowCase cases[] = {
      {"constant row", std::vector<uint16_t>(100, 1234), 101},
      {"steps of +127", steps(50, 100, 127), 51},
      {"steps of -127", steps(50, 60000, -127), 51},
      {"steps of +128", steps(50, 100, 128), 100},  // escapes overrun: raw
      {"alternating 0 and 65535", alternating(64), 128},
      {"one pixel wide", {4321}, 2},
      {"one pixel wide at zero", {0}, 2},
      {"two pixels", {10, 20}, 3},
      {"a few escapes", {0, 1000, 1001, 1002, 1003, 1004, 1005, 1006}, 2 + 3 + 6},
  };
  for (const auto& c : cases) {
    const int width = static_cast<int>(c.row.size());
    std::vector<uint8_t> data(tarvek::compressed_row_capacity(width));
    int length = tarvek::compress_row(c.row.data(), width, data.data());
    EXPECT_EQ(length, c.expected_length) << c.what;
    if (width > 1) {
      EXPECT_GT(length, width) << c.what;
    }
    EXPECT_LE(length, 2 * width) << c.what;
    // 0xDEAD marks any pixel the decoder leaves unwritten.
    std::vector<uint16_t> back(width, 0xDEAD);
    auto d = tarvek::decompress_row(data.data(), length, width, back.data());
    EXPECT_TRUE(tarvek::row_good(d, width)) << c.what;
    EXPECT_EQ(back, c.row) << c.what;
  }
}

// 1000 to 1127 is +127, one byte. 1127 to 1255 is +128, so 0x80 follows, then 1255 low byte first.
// 1255 to 1254 is -1, stored as 0xFF.
TEST(RowCodec, DifferenceOf128UsesEscapeBytes) {
  std::vector<uint16_t> row = {1000, 1127, 1255, 1254};
  std::vector<uint8_t> data(tarvek::compressed_row_capacity(4) + 100);
  int length = tarvek::compress_row(row.data(), 4, data.data());
  ASSERT_EQ(length, 7);  // 2 + 1 + 3 + 1
  EXPECT_EQ(data[2], 127);
  EXPECT_EQ(data[3], 0x80);
  EXPECT_EQ(data[4], 1255 & 0xFF);
  EXPECT_EQ(data[5], 1255 >> 8);
  EXPECT_EQ(data[6], 0xFF);
}

TEST(RowCodec, DamagedRowsAreNotGood) {
  std::vector<uint16_t> row = {500, 510, 200, 201, 202};
  std::vector<uint8_t> data(tarvek::compressed_row_capacity(5));
  int length = tarvek::compress_row(row.data(), 5, data.data());
  // 500, then +10 in one byte, -310 as a three-byte escape, then +1 and +1.
  ASSERT_EQ(length, 2 + 1 + 3 + 1 + 1);
  std::vector<uint16_t> out(5);
  // Too few bytes: fewer pixels made.
  auto d = tarvek::decompress_row(data.data(), length - 1, 5, out.data());
  EXPECT_FALSE(tarvek::row_good(d, 5));
  // An escape cut off at the end of the row runs past it.
  d = tarvek::decompress_row(data.data(), 4, 5, out.data());
  // The first pixel and one difference use 3 bytes, and the cut escape is counted in full, so 4 -
  // 6 leaves -2.
  EXPECT_LT(d.bytes_left, 0);
  // Bytes left over.
  std::vector<uint8_t> longer(data.begin(), data.begin() + length);
  longer.push_back(1);
  d = tarvek::decompress_row(longer.data(), length + 1, 5, out.data());
  EXPECT_EQ(d.pixels_made, 5);
  EXPECT_EQ(d.bytes_left, 1);
}

// As the cases show, data as long as the width is one byte per pixel. Otherwise the first byte is
// the first pixel, and each following nibble, high half first, is a signed difference. For
// example, 0x1F gives +1 then -1. A nibble of 8 instead takes the next two nibbles as the value,
// as 0x8A 0xB1 gives 0xAB.
TEST(RowCodec, EightBitRows) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    int width;
    bool good;
    std::vector<uint16_t> pixels;
  } cases[] = {
      {"raw", {1, 2, 3}, 3, true, {1, 2, 3}},
      {"small differences", {100, 0x1F, 0x70}, 4, true, {100, 101, 100, 107}},
      {"escape to a full value", {10, 0x8A, 0xB1, 0x20}, 5, true, {10, 0xAB, 0xAC, 0xAE, 0xAE}},
      {"whole last byte", {50, 0x12}, 3, true, {50, 51, 53}},
      {"half-used last byte", {50, 0x12, 0x30}, 4, true, {50, 51, 53, 56}},
      {"too short", {50, 0x12}, 4, false, {}},
      {"bytes left over", {50, 0x12, 0x00, 0x00}, 3, false, {}},
      {"escape cut off", {50, 0x18}, 3, false, {}},
  };
  for (const auto& c : cases) {
    std::vector<uint16_t> out(c.width);
    // good requires exactly width pixels, with at most the low half of the last byte unused.
    bool good = tarvek::decompress_row8(c.data.data(), static_cast<int>(c.data.size()), c.width, out.data());
    EXPECT_EQ(good, c.good) << c.what;
    if (c.good) {
      EXPECT_EQ(out, c.pixels) << c.what;
    }
  }
}

}  // namespace
