/*
 * Checks the serial link's request packets, its line codec and its baud table. Each packet test
 * has build_packet fill link_state().tx_packet, copies that packet's bytes out and compares them.
 * A packet is 0xA5, the command, a little-endian length L, L bytes of parameters and data, and a
 * little-endian 16-bit sum of every byte before it. The codec tests run pixel lines through
 * encode_line and decode_line.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "link/serial_link.h"
#include "wire_camera.h"

namespace tarvek {
namespace {

using link_test::Bytes;

// build_packet writes into the shared link_state().tx_packet and returns the packet's length, so
// only the first n bytes belong to this packet.
Bytes packet(CameraCommand c, std::vector<uint16_t> params, DataBlock block = {}) {
  size_t n = build_packet(c, params, block);
  auto& tx = link_state().tx_packet;
  return Bytes(tx.begin(), tx.begin() + static_cast<long>(n));
}

TEST(SerialPacket, GetRomVersionIsSixBytes) {
  // No parameters, so L is 0 and the sum is 0xA5 + 0x19 = 0xBE.
  EXPECT_EQ(packet(CameraCommand::GetRomVersion, {}), (Bytes{0xA5, 0x19, 0x00, 0x00, 0xBE, 0x00}));
}

TEST(SerialPacket, SetComBaudCarriesTheRateAndChecksum) {
  // Each word goes out low byte first, and the sum of the eight bytes before the checksum is
  // 0x186, sent as 0x86, 0x01.
  EXPECT_EQ(packet(CameraCommand::SetComBaud, {0xC200, 0x0001}),
            (Bytes{0xA5, 0x1A, 0x04, 0x00, 0x00, 0xC2, 0x01, 0x00, 0x86, 0x01}));
}

TEST(SerialPacket, ParameterBytesFollowTheCommandTable) {
  struct Case {
    CameraCommand command;
    size_t length;  // L
  };
  const Case cases[] = {
      {CameraCommand::TakeImage, 28}, {CameraCommand::GetLine, 8},      {CameraCommand::RegulateTemp, 12},
      {CameraCommand::GetCpuInfo, 0}, {CameraCommand::GetResultBuf, 0}, {CameraCommand::FlushCcd, 2},
  };
  for (const Case& c : cases) {
    // Fourteen words is more than any listed command needs, so the packet length shows how many
    // parameter bytes the command table allows, not how many were given.
    Bytes p = packet(c.command, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    ASSERT_EQ(p.size(), c.length + 6) << command_name(static_cast<int>(c.command));
    // L is read back little-endian from bytes 2 and 3.
    EXPECT_EQ(p[2] | (p[3] << 8), static_cast<int>(c.length));
  }
}

TEST(SerialPacket, DataBlockFollowsTheParametersAndCountsInTheChecksum) {
  const uint8_t line[3] = {0x12, 0x34, 0x05};
  Bytes p = packet(CameraCommand::PutLine, {7, 8, 9, 3}, DataBlock{line, 3});
  // Eight parameter bytes, then the three data bytes, then six framing bytes.
  ASSERT_EQ(p.size(), 8u + 3u + 6u);
  EXPECT_EQ(p[2], 11);
  // The data starts at 4 + 8 = 12, right after the parameters.
  EXPECT_EQ(Bytes(p.begin() + 12, p.begin() + 15), (Bytes{0x12, 0x34, 0x05}));
  uint16_t sum = 0;
  // The expected checksum adds every byte except the last two, with 16-bit wraparound.
  for (size_t i = 0; i + 2 < p.size(); ++i) sum = static_cast<uint16_t>(sum + p[i]);
  EXPECT_EQ(p[p.size() - 2] | (p[p.size() - 1] << 8), sum);
}

TEST(SerialPacket, ShortRecordIsPaddedWithZeros) {
  Bytes p = packet(CameraCommand::ShutterControl, {});
  // With no words given, the command's two parameter bytes are zeros, and the sum is 0xA5 + 0x04 +
  // 0x02 = 0xAB.
  EXPECT_EQ(p, (Bytes{0xA5, 0x04, 0x02, 0x00, 0x00, 0x00, 0xAB, 0x00}));
}

TEST(LineCodec, DecodesTheThreeCodes) {
  const uint8_t line[] = {0x12, 0x34, 0x05, 0x45, 0x81, 0x00, 0xC3, 0xFF};
  std::array<uint16_t, 8> px{};
  ASSERT_EQ(decode_line(px, line, sizeof line), 5u);
  EXPECT_EQ(px[0], 0x1234);
  EXPECT_EQ(px[1], 0x1239);
  EXPECT_EQ(px[2], 0x11FE);
  EXPECT_EQ(px[3], 0x12FE);
  EXPECT_EQ(px[4], 0x0FFC);
}

TEST(LineCodec, DecodeCountsPixelsBeyondTheBufferWithoutWritingThem) {
  const uint8_t line[] = {0x00, 0x10, 0x01, 0x01, 0x01};
  std::array<uint16_t, 3> px{};
  // The span covers only two of the three slots, so the decoder may count all four pixels but must
  // leave px[2] untouched.
  EXPECT_EQ(decode_line(std::span<uint16_t>(px.data(), 2), line, sizeof line), 4u);
  EXPECT_EQ(px[2], 0);
}

TEST(LineCodec, LargeStepUsesTheAbsoluteCodeAndContinuesFromTheTruncatedPixel) {
  const uint16_t px[] = {1000, 31000 + 3, 31000 + 3 + 10};
  uint8_t out[8] = {};
  // The step from 1000 to 31003 is larger than a fourteen-bit step can hold, so the second pixel
  // takes the absolute code.
  size_t n = encode_line(out, px, 3);
  ASSERT_EQ(n, 5u);
  EXPECT_EQ(out[2], 0xC0 | ((31003 >> 10) & 0x3F));
  EXPECT_EQ(out[3], (31003 >> 2) & 0xFF);
  // The next step is from 31000 (low bits cleared): 13, one byte.
  EXPECT_EQ(out[4], 13);
  std::array<uint16_t, 3> back{};
  ASSERT_EQ(decode_line(back, out, n), 3u);
  // The absolute code keeps only bits 2 to 15, so 31003 comes back as 31000.
  EXPECT_EQ(back[1], 31000);
  EXPECT_EQ(back[2], 31013);
}

TEST(LineCodec, RoundTripKeepsEveryPixelThatNeedsNoAbsoluteCode) {
  const std::vector<std::vector<uint16_t>> lines = {
      {0, 63, -1 + 64, 0},                         // one-byte steps at both ends of the range
      {5000, 5000 - 64, 5000 + 8191 - 64, 5000 - 8192 + 8191 - 64},  // fourteen-bit steps
      {65535, 0, 65535},                           // wrapping one-byte steps
      {100},
  };
  for (const auto& line : lines) {
    // Two bytes per pixel is the most room the encoder is given.
    std::vector<uint8_t> enc(line.size() * 2);
    size_t n = encode_line(enc.data(), line.data(), line.size());
    std::vector<uint16_t> dec(line.size());
    ASSERT_EQ(decode_line(dec, enc.data(), n), line.size());
    EXPECT_EQ(dec, line);
  }
}

TEST(BaudTable, DivisorsFollowTheRates) {
  for (int i = 0; i < kBaudChoices; ++i) {
    const BaudRate& b = baud_rate(i);
    // The divisor is 115200 / rate rounded to the nearest whole number, e.g. 9600 gives (4800 +
    // 115200) / 9600 = 12.
    EXPECT_EQ(b.divisor, (b.rate / 2 + 115200) / b.rate) << b.choice_text;
  }
  EXPECT_EQ(baud_rate(1).choice_text, "115K");
  EXPECT_EQ(baud_rate(6).rate, 1200);
}

}  // namespace
}  // namespace tarvek
