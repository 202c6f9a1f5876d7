// The camera's side of the serial protocol, checked against byte sequences
// worked out by hand from the protocol's definition.
#include <gtest/gtest.h>

#include "sim/models.h"
#include "sim/wire.h"
#include "sim_client.h"

namespace {

using sim_test::Client;
using sim_test::request_packet;

TEST(SimWire, GetRomVersionRequestIsSixKnownBytes) {
  // The packet is A5, the command, a little-endian length and a 16-bit little-endian byte sum.
  // With no data the sum is A5 + 19 = BE.
  EXPECT_EQ(request_packet(25, {}), (std::vector<uint8_t>{0xA5, 0x19, 0x00, 0x00, 0xBE, 0x00}));
}

TEST(SimWire, SetComBaudChecksum) {
  const std::vector<uint8_t> head{0xA5, 0x1A, 0x04, 0x00, 0x00, 0xC2, 0x01, 0x00};
  // The sum of the header and data bytes is A5 + 1A + 04 + C2 + 01 = 0x186. It is appended low
  // byte first, as 86 01.
  EXPECT_EQ(sim::frame_checksum(head.data(), head.size()), 0x0186);
  EXPECT_EQ(sim::build_frame(0x1A, {0x00, 0xC2, 0x01, 0x00}),
            (std::vector<uint8_t>{0xA5, 0x1A, 0x04, 0x00, 0x00, 0xC2, 0x01, 0x00, 0x86, 0x01}));
}

TEST(SimWire, ExpandsAllThreeCodes) {
  const std::vector<uint8_t> line{0x12, 0x34, 0x05, 0x45, 0x81, 0x00, 0xC3, 0xFF};
  // The line opens with the big-endian absolute pixel 0x1234. A byte below 0x80 is a signed 7-bit
  // delta: 05 is +5, and 45 is 69 - 128 = -59. 81 00 is a 14-bit delta of +0x100. C3 FF sets the
  // value to (0x03 << 10) | (0xFF << 2) = 0x0FFC.
  EXPECT_EQ(sim::expand_line(line.data(), line.size()),
            (std::vector<uint16_t>{0x1234, 0x1239, 0x11FE, 0x12FE, 0x0FFC}));
}

struct CompressCase {
  std::vector<uint16_t> pixels;
  std::vector<uint8_t> bytes;
};

class SimCompress : public ::testing::TestWithParam<CompressCase> {};

TEST_P(SimCompress, EncodesAsWorkedOut) {
  const auto& c = GetParam();
  EXPECT_EQ(sim::compress_line(c.pixels.data(), c.pixels.size()), c.bytes);
}

// In the first case 3F is +63 and 40 is -64. In the second, 80 40 is +64 and A0 00 is -8192, with
// the pixel wrapping through 65536 as a uint16_t.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimCompress,
    ::testing::Values(
        // 7-bit deltas at both ends of their range.
        CompressCase{{1000, 1063, 999}, {0x03, 0xE8, 0x3F, 0x40}},
        // 14-bit deltas: +64 and -8192.
        CompressCase{{1000, 1064, 1064 - 8192 + 65536}, {0x03, 0xE8, 0x80, 0x40, 0xA0, 0x00}},
        // 30000 up: the absolute code, and the next delta counts from the
        // pixel with its low two bits cleared (31003 -> 31000).
        CompressCase{{1003, 31003, 31005}, {0x03, 0xEB, 0xC0 | (31003 >> 10), (31003 >> 2) & 0xFF, 0x05}}));

TEST(SimWire, CompressedLinesRoundTripExceptAbsoluteLowBits) {
  std::vector<uint16_t> px;
  // Neighbours jump by up to about 4000, which needs 14-bit deltas. Every fiftieth pixel is raised
  // by 50000, which forces the absolute code.
  for (int i = 0; i < 500; ++i) px.push_back(static_cast<uint16_t>((i * 7919) % 4000 + (i % 50 == 0 ? 50000 : 0)));
  const auto packed = sim::compress_line(px.data(), px.size());
  const auto back = sim::expand_line(packed.data(), packed.size());
  ASSERT_EQ(back.size(), px.size());
  // Only absolute-coded pixels lose their low two bits, so no value may be off by more than 3.
  for (size_t i = 0; i < px.size(); ++i) EXPECT_LE(std::abs(int(back[i]) - int(px[i])), 3) << i;
}

TEST(SimWire, ParserRejectsBadChecksumAndForgetsStalledFrames) {
  sim::RequestParser p;
  auto pkt = request_packet(25, {});
  // Flipping bit 0 of the last byte spoils the checksum's high byte. feed reports an event for
  // each byte, and the last one is the verdict.
  pkt.back() ^= 1;
  sim::RequestParser::Event e{};
  for (uint8_t b : pkt) e = p.feed(b, 0.0);
  EXPECT_EQ(e, sim::RequestParser::Event::BadChecksum);
  // Half a frame, a long pause, then a whole one: the half is forgotten.
  const auto good = request_packet(25, {});
  p.feed(0xA5, 10.0);
  p.feed(0x07, 10.0);
  // The two stray bytes arrive at 10.0 and the good packet at 500.0. The Complete event shows the
  // stale bytes were dropped rather than taken as the start of a frame.
  for (uint8_t b : good) e = p.feed(b, 500.0);
  EXPECT_EQ(e, sim::RequestParser::Event::Complete);
}

class SimSerial : public ::testing::Test {
 protected:
  sim::SerialCameraOptions options() {
    sim::SerialCameraOptions o;
    o.model = "QM-3";
    return o;
  }
};

TEST_F(SimSerial, AnswersGetRomVersionWithTheFirmwareWord) {
  auto o = options();
  o.rom_version = 0x0301;
  sim::SerialCamera cam(o);
  Client c{cam};
  const auto reply = c.exchange({0xA5, 0x19, 0x00, 0x00, 0xBE, 0x00});
  // A5 19 02 00 01 03 and the sum A5+19+02+01+03 = 0xC4.
  EXPECT_EQ(reply, (std::vector<uint8_t>{0xA5, 0x19, 0x02, 0x00, 0x01, 0x03, 0xC4, 0x00}));
}

TEST_F(SimSerial, SetComBaudAcksAtTheOldRateThenSwitches) {
  sim::SerialCamera cam(options());
  Client c{cam};
  EXPECT_EQ(cam.line_rate(), 9600);
  EXPECT_EQ(c.exchange({0xA5, 0x1A, 0x04, 0x00, 0x00, 0xC2, 0x01, 0x00, 0x86, 0x01}), std::vector<uint8_t>{0x06});
  EXPECT_EQ(cam.line_rate(), 115200);
  // Still at 9600 on the PC side: the camera hears noise and says nothing.
  EXPECT_TRUE(c.command(25).empty());
  cam.host_line_rate(115200);
  EXPECT_EQ(Client::data_of(c.command(25)).size(), 2u);
}

TEST_F(SimSerial, RateAboveTheCablesLimitFallsBackToStartRate) {
  auto o = options();
  // The cable limit is 38400, so 115200 is acknowledged but nothing gets through. After
  // kRateFallbackMs with no good packet, the camera returns to 9600 and the host must follow.
  o.max_working_baud = 38400;
  sim::SerialCamera cam(o);
  Client c{cam};
  EXPECT_EQ(c.command(26, {0xC200, 0x0001}), std::vector<uint8_t>{0x06});
  cam.host_line_rate(115200);
  EXPECT_TRUE(Client::data_of(c.command(25)).empty());
  c.wait_ms(sim::SerialCamera::kRateFallbackMs + 10);
  EXPECT_EQ(cam.line_rate(), 9600);
  cam.host_line_rate(9600);
  EXPECT_EQ(Client::data_of(c.command(25)).size(), 2u);
}

TEST_F(SimSerial, AGoodPacketAtTheNewRateKeepsIt) {
  sim::SerialCamera cam(options());
  Client c{cam};
  // 0x9600 is 38400. A good packet at that rate confirms it, so the rate is still in use 10 s
  // later, unlike the fallback case.
  c.command(26, {0x9600, 0x0000});  // 38400
  cam.host_line_rate(38400);
  EXPECT_EQ(Client::data_of(c.command(25)).size(), 2u);
  c.wait_ms(10000);
  EXPECT_EQ(cam.line_rate(), 38400);
}

TEST_F(SimSerial, PacedRepliesArriveAtTheLineRate) {
  auto o = options();
  o.pace_at_baud = true;
  sim::SerialCamera cam(o);
  Client c{cam};
  const auto packet = request_packet(31, {0, 0, 0, 192});  // 390 bytes back
  cam.from_host(packet.data(), packet.size(), c.now);
  uint8_t buf[1024];
  // 10 bits a byte at 9600 baud: 1.0417 ms each.
  EXPECT_EQ(cam.to_host(buf, sizeof buf, c.now + 60), 57u);
  EXPECT_EQ(cam.to_host(buf, sizeof buf, c.now + 395), 379u - 57u);
  EXPECT_EQ(cam.to_host(buf, sizeof buf, c.now + 407), 390u - 379u);
}

TEST_F(SimSerial, ReplyReadAtAnotherRateIsNoise) {
  sim::SerialCamera cam(options());
  Client c{cam};
  const auto packet = request_packet(25, {});
  cam.from_host(packet.data(), packet.size(), c.now);
  cam.host_line_rate(19200);  // the PC switched before reading the reply
  // The reply is at most 8 bytes. Read at twice the rate, it must show no frame start and no ack
  // byte.
  const auto got = c.drain();
  EXPECT_LE(got.size(), 8u);
  for (uint8_t b : got) {
    EXPECT_NE(b, 0xA5);
    EXPECT_NE(b, 0x06);
  }
}

TEST_F(SimSerial, UnknownRateIsRefused) {
  sim::SerialCamera cam(options());
  Client c{cam};
  // 14400 is not an accepted rate, so the command is refused with 0x15 and the line stays at 9600.
  EXPECT_EQ(c.command(26, {14400, 0}), std::vector<uint8_t>{0x15});
  EXPECT_EQ(cam.line_rate(), 9600);
}

struct AckCase {
  const char* what;
  std::vector<uint8_t> packet;
  uint8_t expect;
};

class SimAck : public ::testing::TestWithParam<AckCase> {};

TEST_P(SimAck, AnswersWithOneByte) {
  sim::SerialCameraOptions o;
  sim::SerialCamera cam(o);
  Client c{cam};
  // Malformed or unknown requests get 0x15. A known command that is unsupported, or has nothing to
  // return yet, gets 0x18. Accepted commands get 0x06.
  EXPECT_EQ(c.exchange(GetParam().packet), std::vector<uint8_t>{GetParam().expect}) << GetParam().what;
}

std::vector<uint8_t> corrupted(std::vector<uint8_t> p) {
  // Flips bit 4 of the checksum's low byte, which is second from the end.
  p[p.size() - 2] ^= 0x10;
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimAck,
    ::testing::Values(AckCase{"bad checksum", corrupted(request_packet(25, {})), 0x15},
                      AckCase{"code outside the set", request_packet(40, {}), 0x15},
                      AckCase{"code zero", request_packet(0, {}), 0x15},
                      AckCase{"wrong parameter length", request_packet(15, {1, 2}), 0x15},
                      AckCase{"unsupported command of the set", request_packet(22, {0, 0}), 0x18},
                      AckCase{"set head offset", request_packet(15, {40}), 0x06},
                      AckCase{"flush", request_packet(39, {0}), 0x06},
                      AckCase{"reset", request_packet(27, {}), 0x06},
                      AckCase{"get result buf before any result", request_packet(21, {}), 0x18}));

struct IdCase {
  const char* model;
  int16_t code;
  size_t modes;
};

class SimIdentity : public ::testing::TestWithParam<IdCase> {};

TEST_P(SimIdentity, CpuInfoReportsCodeAndModes) {
  sim::SerialCameraOptions o;
  o.model = GetParam().model;
  sim::SerialCamera cam(o);
  Client c{cam};
  const auto d = Client::data_of(c.command(37));
  // The data is 56 bytes plus 16 per mode, so QM-3's ten modes need 216. The 376-byte ceiling
  // would allow 20 modes.
  ASSERT_EQ(d.size(), 56 + 16 * GetParam().modes);
  EXPECT_EQ(Client::word(d, 0), 1);
  EXPECT_EQ(static_cast<int16_t>(Client::word(d, 1)), GetParam().code);
  EXPECT_EQ(Client::word(d, 27), GetParam().modes);
  EXPECT_LE(d.size(), 376u);
}

INSTANTIATE_TEST_SUITE_P(Models, SimIdentity,
                         ::testing::Values(IdCase{"QM-1X", 0, 2}, IdCase{"QM-2", 1, 2}, IdCase{"QM-3", 2, 10},
                                           IdCase{"QM-X", 3, 2}, IdCase{"UNSUPPORTED", 7, 1}));

TEST(SimIdentity, CpuInfoModeRecordOfQm3HighMode) {
  sim::SerialCameraOptions o;
  sim::SerialCamera cam(o);
  Client c{cam};
  const auto d = Client::data_of(c.command(37));
  // Mode 1: 375 x 241, gain 6.70, pixel 23.00 x 27.00 micrometres.
  const size_t at = (56 + 16) / 2;
  EXPECT_EQ(Client::word(d, at), 1);
  EXPECT_EQ(Client::word(d, at + 1), 375);
  EXPECT_EQ(Client::word(d, at + 2), 241);
  EXPECT_EQ(Client::word(d, at + 3), 0x0670);
  EXPECT_EQ(Client::word(d, at + 4), 0x2300);
  EXPECT_EQ(Client::word(d, at + 5), 0x0000);
  EXPECT_EQ(Client::word(d, at + 6), 0x2700);
}

TEST(SimIdentity, OldFirmwareCansCpuInfo) {
  sim::SerialCameraOptions o;
  o.old_firmware = true;
  sim::SerialCamera cam(o);
  Client c{cam};
  // With old_firmware set, CPU info is refused with 0x18, while Get ROM Version still answers.
  EXPECT_EQ(c.command(37), std::vector<uint8_t>{0x18});
  const auto d = Client::data_of(c.command(25));
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(Client::word(d, 0), 0x0206);
}

TEST(SimModels, Names) {
  EXPECT_TRUE(sim::is_serial_model("QM-X"));
  EXPECT_TRUE(sim::known_model("UNSUPPORTED"));
  EXPECT_FALSE(sim::known_model("QM-99"));
  // Names match regardless of case. QM-R resolves to code 7, the same code the UNSUPPORTED case
  // reports.
  EXPECT_TRUE(sim::is_serial_model("qm-3"));
  EXPECT_EQ(sim::find_model("QM-R")->code, 7);
}

}  // namespace
