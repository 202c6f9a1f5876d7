/*
 * Tests of the command layer on the serial and parallel links against a scripted fake camera that
 * answers each request with whatever its respond callback returns. They cover reply length and
 * checksum checks, ACK/NAK/CAN bytes, the retry count and spacing, which faults drop the link,
 * line decoding, the receive ring's capacity, auto-baud and the error texts. Shared state such as
 * command_counters(), link_state() and camera_info() is read after each call to see what it
 * changed.
 */
#include <gtest/gtest.h>

#include <array>

#include "camera/camera_info.h"
#include "link/camera_command.h"
#include "link/serial_link.h"
#include "pc/keyboard.h"
#include "wire_camera.h"

namespace tarvek {
namespace {

using link_test::Bytes;
using link_test::data_reply;
using link_test::Request;
using link_test::words;

class CommandLayer : public link_test::SerialLinkTest {};

// The 14-byte result buffer takes a seven-word reply; a 13-byte reply is one byte short.
TEST_F(CommandLayer, TempStatusWithWrongLengthOrChecksumFails) {
  struct Case {
    Bytes reply;
    CameraError expected;
  };
  Bytes good = data_reply(32, words({1, 2, 3, 4, 5, 6, 7}));
  Bytes short_reply = data_reply(32, Bytes(13, 0));
  Bytes bad_sum = good;
  // Bumping the second-to-last byte of the reply breaks its checksum and leaves its length intact.
  bad_sum[bad_sum.size() - 2] = static_cast<uint8_t>(bad_sum[bad_sum.size() - 2] + 1);
  const Case cases[] = {{good, err::kNoError}, {short_reply, err::kBadPacketLength}, {bad_sum, err::kBadChecksum}};
  for (const Case& c : cases) {
    // Each case swaps in its own reply before the same call.
    camera->respond = [&](const Request&) { return c.reply; };
    std::array<uint8_t, 14> out{};
    EXPECT_EQ(send_command(CameraCommand::GetTempStatus, {}, out), c.expected);
  }
}

// The byte that is a NAK on its own is taken as data once it sits inside a data packet.
TEST_F(CommandLayer, NakByteInsideDataIsData) {
  camera->respond = [](const Request&) { return data_reply(25, {0x15, 0x03}); };
  std::array<uint8_t, 2> out{};
  ASSERT_EQ(send_command(CameraCommand::GetRomVersion, {}, out), err::kNoError);
  EXPECT_EQ(out[0], 0x15);
  EXPECT_EQ(out[1], 0x03);
}

TEST_F(CommandLayer, AcknowledgementBytes) {
  struct Case {
    uint8_t byte;
    CameraError expected;
  };
  for (Case c : {Case{0x06, err::kNoError}, Case{0x15, err::kNakResponse}, Case{0x18, err::kCanResponse}}) {
    // The leading 0x33 is skipped while the layer waits for an acknowledgement byte.
    camera->respond = [&](const Request&) { return Bytes{0x33, c.byte}; };  // noise first
    EXPECT_EQ(send_command(CameraCommand::Reset), c.expected);
  }
}

TEST_F(CommandLayer, ThreeFailuresThenSuccessAddThreeRetries) {
  int calls = 0;
  // The first three requests get silence and the fourth an ACK.
  camera->respond = [&](const Request&) { return ++calls <= 3 ? Bytes{} : link_test::ack(); };
  command_counters().retry_total = 5;
  EXPECT_EQ(send_command(CameraCommand::Reset), err::kNoError);
  // retry_total accumulates across commands: 5 before plus 3 retries gives 8, and attempt is left
  // at 3.
  EXPECT_EQ(command_counters().retry_total, 8);
  EXPECT_EQ(command_counters().attempt, 3);
  // The first try and three retries make four requests of command 27.
  EXPECT_EQ(camera->count(27), 4u);
}

TEST_F(CommandLayer, RetriesAreSpacedTwoTicksApart) {
  std::vector<uint32_t> sent;
  camera->respond = [&](const Request&) {
    // Each request's arrival time is taken in BIOS ticks.
    sent.push_back(read_ticks());
    return Bytes{0x15};  // NAK at once
  };
  EXPECT_EQ(send_command(CameraCommand::Reset), err::kNakResponse);
  // A NAK on every try still stops after four requests.
  ASSERT_EQ(sent.size(), 4u);
  for (size_t i = 1; i < sent.size(); ++i) EXPECT_GE(sent[i] - sent[i - 1], 2u);
}

// A CAN answer leaves link_ok and the camera type as they were.
TEST_F(CommandLayer, CanKeepsTheLinkAndChecksumErrorsDropIt) {
  camera_info().camera_type = cam::kQM3;
  link_state().link_ok = 1;
  camera->respond = [](const Request&) { return Bytes{0x18}; };
  EXPECT_EQ(send_command(CameraCommand::Reset), err::kCanResponse);
  EXPECT_EQ(link_state().link_ok, 1);
  EXPECT_EQ(camera_info().camera_type, cam::kQM3);

  camera->respond = [](const Request&) {
    Bytes r = data_reply(29, {1, 2});
    r.back() ^= 1;
    return r;
  };
  std::array<uint8_t, 2> out{};
  EXPECT_EQ(send_command(CameraCommand::ReadThermistor, {}, out), err::kBadChecksum);
  // A checksum failure clears link_ok and resets the camera type to kNone.
  EXPECT_EQ(link_state().link_ok, 0);
  EXPECT_EQ(camera_info().camera_type, cam::kNone);
}

TEST_F(CommandLayer, EscDuringATransferAbortsWithoutDroppingTheLink) {
  link_state().link_ok = 1;
  camera->respond = [](const Request&) { return link_test::ack(); };
  // The Esc is queued before the command starts, so only one request goes out.
  pc::keyboard().push(pc::key::kEsc);
  EXPECT_EQ(camera_command(CameraCommand::Reset), err::kUserAbort);
  EXPECT_EQ(camera->count(27), 1u);
  EXPECT_EQ(link_state().link_ok, 1);
  // The Esc stays in the keyboard buffer after the abort.
  EXPECT_EQ(pc::keyboard().peek(), pc::key::kEsc);  // left for the caller
}

TEST_F(CommandLayer, NoLinkTypeAnswersAtOnce) {
  link_state().type = LinkType::None;
  link_state().link_ok = 1;
  // With no link type the call returns without sending a request or touching link_ok.
  EXPECT_EQ(camera_command(CameraCommand::Reset), err::kNoLinkType);
  EXPECT_EQ(link_state().link_ok, 1);
  EXPECT_TRUE(camera->requests.empty());
}

TEST_F(CommandLayer, TimeOutBecomesTheRecordedLineError) {
  // A byte with a framing error arrives during the last attempt, which then times out.
  pc::RxByte framing{0x55, pc::lsr::kFraming};
  int calls = 0;
  camera->respond = [&](const Request&) {
    // The framing error comes only in the fourth and last attempt, and its line error is reported
    // in place of the time-out.
    if (++calls == 4) pc::com_port(0).deliver(&framing, 1);
    return Bytes{};
  };
  EXPECT_EQ(send_command(CameraCommand::Reset), err::kFramingError);
}

// Only the decoded fifth pixel is checked; the reply holds exactly the five pixels that p[3] asks
// for.
TEST_F(CommandLayer, CompressedLineArrivesDecoded) {
  Bytes data = {0x00, 0x00, 0x12, 0x34, 0x05, 0x45, 0x81, 0x00, 0xC3, 0xFF};
  camera->respond = [&](const Request&) { return data_reply(7, data); };
  std::array<uint16_t, 5> px{};
  std::array<uint16_t, 4> p = {0, 10, 0, 5};
  ASSERT_EQ(send_command(CameraCommand::GetLine, p, result_bytes(px)), err::kNoError);
  EXPECT_EQ(px[4], 0x0FFC);
  // A line with fewer pixels than asked for is a bad length.
  p[3] = 6;
  std::array<uint16_t, 6> six{};
  EXPECT_EQ(send_command(CameraCommand::GetLine, p, result_bytes(six)), err::kBadPacketLength);
}

TEST_F(CommandLayer, UncompressedLineSkipsTwoBytes) {
  // The two leading bytes are skipped and the rest are read as little-endian 16-bit pixels.
  camera->respond = [](const Request&) { return data_reply(31, {9, 9, 0x34, 0x12, 0x78, 0x56}); };
  std::array<uint16_t, 2> px{};
  std::array<uint16_t, 4> p = {0, 0, 0, 2};
  ASSERT_EQ(send_command(CameraCommand::GetUncompressedLine, p, result_bytes(px)), err::kNoError);
  EXPECT_EQ(px[0], 0x1234);
  EXPECT_EQ(px[1], 0x5678);
}

// The parameter to GetResultBuf picks the expected reply length: 12 accepts 18 bytes, 8 wants
// another length, and 3 is not a known fetch.
TEST_F(CommandLayer, ResultBufLengthFollowsTheFetchedCommand) {
  camera->respond = [](const Request&) { return data_reply(21, Bytes(18, 1)); };
  std::array<uint8_t, 18> out{};
  std::array<uint16_t, 1> minmax = {12};
  EXPECT_EQ(send_command(CameraCommand::GetResultBuf, minmax, out), err::kNoError);
  std::array<uint16_t, 1> cal_cent = {8};
  EXPECT_EQ(send_command(CameraCommand::GetResultBuf, cal_cent, out), err::kBadPacketLength);
  std::array<uint16_t, 1> other = {3};
  EXPECT_EQ(send_command(CameraCommand::GetResultBuf, other, out), err::kUnknownResponse);
}

TEST_F(CommandLayer, RingOverflowIsReportedAsOverRun) {
  std::vector<pc::RxByte> bytes(1024, pc::RxByte{0x41, 0});
  // 1024 bytes overflow the receive ring.
  pc::com_port(0).deliver(bytes.data(), bytes.size());
  EXPECT_EQ(line_error_check(), err::kOverRun);
  // Reading the line errors also clears them, so the second check finds none.
  EXPECT_EQ(line_error_check(), err::kNoError);  // taking the errors clears them
}

TEST_F(CommandLayer, RingHoldsUpTo1023Bytes) {
  // 1023 bytes fit without an overrun and come out in the order they arrived.
  std::vector<pc::RxByte> bytes(1023);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = pc::RxByte{static_cast<uint8_t>(i), 0};
  pc::com_port(0).deliver(bytes.data(), bytes.size());
  EXPECT_EQ(line_error_check(), err::kNoError);
  for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(rx_get(), static_cast<uint8_t>(i));
  EXPECT_FALSE(rx_available());
}

TEST_F(CommandLayer, AutoBaudFindsTheCameraAgainAtAnotherRate) {
  // Auto-baud starts from baud_choice 0 while the camera listens at 38400; it ends on baud index
  // 3, and the type comes from the 0x0301 firmware word.
  link_state().baud_choice = 0;
  camera->camera_rate = 38400;
  camera->respond = [](const Request& r) -> Bytes {
    switch (r.command) {
      case 25: return data_reply(25, words({0x0301}));
      case 37: return data_reply(37, words({1, 2, 0x0301}));
      default: return link_test::ack();
    }
  };
  EXPECT_EQ(camera_command(CameraCommand::Reset), err::kNoError);
  EXPECT_EQ(link_state().baud_index, 3);
  EXPECT_EQ(camera_info().camera_type, cam::kQM3);
  EXPECT_EQ(command_counters().firmware_word, 0x0301);
}

// Codes -1, 1 and -44 give no text, -30 gives the generic message, and the named error uses
// last_command.
TEST(CameraErrorText, MessagesNameErrorAndCommand) {
  command_counters().last_command = CameraCommand::TakeImage;
  EXPECT_EQ(camera_error_text(-9),
            "The following error occurred in talking to the camera:\nError = COMMAND TIMEOUT, Command = Take Image");
  EXPECT_EQ(camera_error_text(-30), "An unknown error occurred in talking to the camera.");
  EXPECT_EQ(camera_error_text(-1), "");
  EXPECT_EQ(camera_error_text(1), "");
  EXPECT_EQ(camera_error_text(-44), "");
  EXPECT_EQ(camera_error_text(128), "A file I/O error occurred.  Make sure you have set the Path correctly.");
  EXPECT_NE(camera_error_text(-46).find("version 3 ROM"), std::string::npos);
}

TEST(CameraErrorText, DriverStatusTable) {
  // Driver statuses 0 and 3 both mean no error, several statuses share one code, and the unlisted
  // 99 maps to -20 like 15.
  const std::pair<int, CameraError> cases[] = {{0, 0},    {3, 0},    {1, -9},  {13, -9},  {2, -5},   {4, -7},
                                               {6, -11},  {9, -10},  {11, -13}, {12, -12}, {14, -1},  {17, -21},
                                               {15, -20}, {99, -20}};
  for (auto [status, code] : cases) EXPECT_EQ(driver_status_to_error(status), code) << status;
}

class ParallelLink : public testing_support::FakeMachine {};

// With no camera on the parallel link, all four attempts time out; three retries at 4 ms each give
// the 12 ms measured on the fake clock.
TEST_F(ParallelLink, RetriesArePrecededByFourMilliseconds) {
  link_state() = LinkState{};
  link_state().type = LinkType::Parallel;
  uint64_t start = clock_.monotonic_ms();
  EXPECT_EQ(send_command(CameraCommand::ReadThermistor), err::kCommandTimeout);  // no link to a camera
  EXPECT_EQ(clock_.monotonic_ms() - start, 12u);
  link_state() = LinkState{};
}

class EscTest : public testing_support::FakeMachine {};

// esc_pending() drops the keys queued ahead of the Esc but keeps the Esc and the keys after it.
TEST_F(EscTest, EscFurtherBackDiscardsTheKeysAheadOfIt) {
  pc::keyboard().push(pc::key::from_char('a'));
  pc::keyboard().push(pc::key::kUp);
  pc::keyboard().push(pc::key::kEsc);
  pc::keyboard().push(pc::key::from_char('b'));
  EXPECT_TRUE(esc_pending());
  EXPECT_EQ(pc::keyboard().try_read(), pc::key::kEsc);
  EXPECT_EQ(pc::keyboard().try_read(), pc::key::from_char('b'));
}

// Without an Esc in the buffer, esc_pending() removes nothing and the key order is kept.
TEST_F(EscTest, WithoutEscTheBufferIsUnchanged) {
  pc::keyboard().push(pc::key::from_char('a'));
  pc::keyboard().push(pc::key::kUp);
  EXPECT_FALSE(esc_pending());
  EXPECT_EQ(pc::keyboard().try_read(), pc::key::from_char('a'));
  EXPECT_EQ(pc::keyboard().try_read(), pc::key::kUp);
}

}  // namespace
}  // namespace tarvek
