// The parallel camera's nibble protocol, micro-command payloads and EEPROM
// record, against the simulated camera on LPT1.
#include <gtest/gtest.h>

#include <vector>

#include "link/lpt_protocol.h"
#include "pc/clock.h"
#include "pc/speaker.h"
#include "support/fake_machine.h"
#include "support/parallel_camera.h"

namespace {

using namespace tarvek;
using namespace tarvek::lpt;
using Nibbles = std::vector<uint8_t>;

// Every protocol test talks to a QM-4 attached in SetUp.
class ParallelProtocolTest : public testing_support::FakeMachine {
 protected:
  void SetUp() override {
    FakeMachine::SetUp();
    camera_ = testing_support::attach_parallel_camera("QM-4");
  }
  // Checksum as the record defines it: the complement of the sum of bytes 2-31.
  static void seal(std::array<uint8_t, 32>& e) {
    // The sum is complemented and cut to 16 bits, then stored low byte first. For example, bytes
    // 2-31 summing to 0x0123 give 0xFEDC, stored as 0xDC then 0xFE.
    unsigned sum = 0;
    for (int i = 2; i < 32; ++i) sum += e[static_cast<size_t>(i)];
    const uint16_t c = static_cast<uint16_t>(~sum);
    e[0] = static_cast<uint8_t>(c & 0xFF);
    e[1] = static_cast<uint8_t>(c >> 8);
  }
  sim::ParallelCamera* camera_ = nullptr;
};

// Every packet starts with nibbles 0xA and 0x5, then the code nibble. Payload bytes go out high
// nibble first, so 0xA5 becomes 0xA, 0x5.
TEST_F(ParallelProtocolTest, PacketsCarryHeaderCountAndPayloadNibbles) {
  EXPECT_EQ(build_packet(micro::kIdentify, {}), (Nibbles{0xA, 0x5, 0x6, 0x0}));
  const uint8_t tracking[1] = {1};
  EXPECT_EQ(build_packet(micro::kEndExposure, tracking), (Nibbles{0xA, 0x5, 0x1, 0x1, 0x0, 0x1}));
  const uint8_t aux[2] = {0xA5, 0x3C};
  EXPECT_EQ(build_packet(micro::kAuxTransmit, aux), (Nibbles{0xA, 0x5, 0xB, 0x0, 0x0, 0x2, 0xA, 0x5, 0x3, 0xC}));
  // The cooler freeze goes out with code nibble 2.
  EXPECT_EQ(build_packet(micro::kCoolerFreeze, std::vector<uint8_t>{0x18, 0, 0})[2], 0x2);
}

// micro_commands counts what the simulated camera received for each code, which proves a single
// packet went out.
TEST_F(ParallelProtocolTest, IdentifyReadsFamilyAndFirmware) {
  MicroReply r;
  ASSERT_EQ(micro_command(micro::kIdentify, 0, {}, r), kOk);
  EXPECT_EQ(r.identity >> 12, 0);  // the dual-CCD family
  EXPECT_EQ(camera_->micro_commands(micro::kIdentify), 1u);
}

// Each forced reply is one byte sent as two nibbles, high first; the trace shows it rebuilt, so
// {0x1, 0x8} appears as 24.
TEST_F(ParallelProtocolTest, SingleByteRepliesMapToTheirStatus) {
  struct Case {
    Nibbles reply;
    int status;
  };
  const Case cases[] = {{{0x1, 0x8}, kCan}, {{0x0, 0x6}, kOk}, {{0x0, 0x7}, kUnexpectedReply}, {{0x1, 0x5}, kNak}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.reply[0] << 4 | c.reply[1]));
    camera_->faults().reply_instead = c.reply;
    MicroReply r;
    const uint8_t ccd[1] = {0};
    EXPECT_EQ(micro_command(micro::kEndExposure, 4, ccd, r), c.status);
  }
}

// Five ticks of the 18.2065 Hz clock take at least about 274.6 ms. Register 3's shadow must be
// back at 0, so the next packet does not start mid-handshake.
TEST_F(ParallelProtocolTest, SilentControllerTimesOutAfterFiveTicksAndResetsTheHandshake) {
  camera_->faults().no_handshake = true;
  const uint64_t before = clock_.monotonic_ms();
  MicroReply r;
  EXPECT_EQ(micro_command(micro::kIdentify, 0, {}, r), kSendTimeout);
  const uint64_t waited = clock_.monotonic_ms() - before;
  EXPECT_GE(waited, 5 * 1000 / 18.2065);
  EXPECT_LT(waited, 1000u);
  EXPECT_EQ(port_state().reg3_shadow, 0);
  // The next packet starts afresh once the controller answers again.
  camera_->faults().no_handshake = false;
  EXPECT_EQ(micro_command(micro::kIdentify, 0, {}, r), kOk);
}

// A reply that stops after three nibbles must time out within a second. Setting the fault to -1
// turns it off, and a wrong length is refused even for Identify.
TEST_F(ParallelProtocolTest, ReplyThatStopsMidwayTimesOutAndWrongLengthIsRefused) {
  MicroReply r;
  camera_->faults().stop_after_reply_nibbles = 3;
  const uint64_t before = clock_.monotonic_ms();
  EXPECT_EQ(micro_command(micro::kTemperatureStatus, 4, {}, r), kReceiveTimeout);
  EXPECT_LT(clock_.monotonic_ms() - before, 1000u);
  camera_->faults().stop_after_reply_nibbles = -1;
  camera_->faults().wrong_length = true;
  EXPECT_EQ(micro_command(micro::kTemperatureStatus, 4, {}, r), kWrongLength);
  EXPECT_EQ(micro_command(micro::kIdentify, 0, {}, r), kWrongLength);
  camera_->faults().wrong_length = false;
  EXPECT_EQ(micro_command(micro::kTemperatureStatus, 4, {}, r), kOk);
}

// Kind is the camera code. Bytes 1-2 carry the exposure high byte first, capped at 0xFFFF. For
// kind 4 with the shutter flag, 100 goes out as 88, and for kind 12, 10 goes out as 0; kinds 8 and
// 9 send the value unchanged.
TEST_F(ParallelProtocolTest, StartPayloadShortensShutteredExposuresAndLimitsTheTrackingTimer) {
  struct Case {
    const char* name;
    int kind;
    StartRecord start;
    std::vector<uint8_t> payload;
  };
  const std::vector<Case> cases = {
      {"shutter open, 1.00 s", 4, {0, 100, 2, 1}, {0, 0, 88, 0x02 | 0x04}},
      {"shutter open, 0.10 s", 12, {0, 10, 0, 1}, {0, 0, 0, 0x04}},
      {"tracking CCD beyond 16 bits", 4, {1, 0x30000, 0, 2}, {0, 0xFF, 0xFF, 0x08 | 0x10}},
      {"bit 30 of the exposure", 10, {0, 0x40000005, 3, 2}, {0, 0, 5, 0x03 | 0x08 | 0x20}},
      {"QM-420 sends only antiblooming", 8, {0, 300, 2, 1}, {0, 1, 44, 0x02}},
      {"QM-K sends shutter and CCD", 9, {0, 50, 0, 2}, {0, 0, 50, 0x08}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(start_payload(c.kind, c.start), c.payload);
  }
}

// Relay times up to 255 pass through with a final 0. Larger sets are divided by 16 with a final 1,
// so 300 becomes 18 and 16 becomes 1.
TEST_F(ParallelProtocolTest, RelayPulseAndCoolerPayloads) {
  const std::array<uint16_t, 4> small = {10, 20, 30, 40}, large = {300, 0, 16, 0};
  EXPECT_EQ(relay_payload(small), (std::vector<uint8_t>{10, 20, 30, 40, 0}));
  EXPECT_EQ(relay_payload(large), (std::vector<uint8_t>{18, 0, 1, 0, 1}));
  EXPECT_EQ(pulse_payload(3, 0, 9), (std::vector<uint8_t>{3, 0, 0, 0, 7}));
  // 1500 us pulses every 20000 us: width less 9, then the rest less 38.
  EXPECT_EQ(pulse_payload(300, 1500, 20000), (std::vector<uint8_t>{255, 0x05, 0xD3, 0x48, 0x27}));
  EXPECT_EQ(pulse_payload(1, 5, 10), (std::vector<uint8_t>{1, 0, 1, 0, 0}));
  // With option 1, the set point is divided by 16, so 2000 becomes 125, and values that do not fit
  // a byte become 255.
  EXPECT_EQ(temperature_payload(1, 5000, 300), (std::vector<uint8_t>{1, 255, 255}));
  EXPECT_EQ(temperature_payload(1, 2000, 40), (std::vector<uint8_t>{1, 125, 40}));
  EXPECT_EQ(temperature_payload(2, 300, 10), (std::vector<uint8_t>{2, 255, 10}));
}

// An all-zero relay set makes no sound. Closing one relay gives a single 1008 Hz click, and the
// simulated mount then reports its relays busy.
TEST_F(ParallelProtocolTest, RelaysClickOnlyWhenARelayCloses) {
  pc::speaker().start_recording();
  const std::array<uint16_t, 4> none = {0, 0, 0, 0}, east = {50, 0, 0, 0};
  EXPECT_EQ(activate_relays(4, none), kOk);
  EXPECT_TRUE(pc::speaker().recorded().empty());
  EXPECT_EQ(activate_relays(4, east), kOk);
  ASSERT_EQ(pc::speaker().recorded().size(), 1u);
  EXPECT_EQ(pc::speaker().recorded()[0].hz, 1008);
  EXPECT_TRUE(camera_->mount().relays_busy(0.1));
}

// The set point comes back rounded to a multiple of 16, and 2000 is already one. The readings in
// word 3 are nonzero multiples of 16.
TEST_F(ParallelProtocolTest, TemperatureStatusDecodesTwelveBitReadings) {
  MicroReply r;
  const auto p = temperature_payload(1, 2000, 100);
  ASSERT_EQ(micro_command(micro::kTemperature, 4, p, r), kOk);
  ASSERT_EQ(micro_command(micro::kTemperatureStatus, 4, {}, r), kOk);
  EXPECT_EQ(r.words[0], 1);
  EXPECT_EQ(r.words[1], 2000 / 16 * 16);
  EXPECT_GT(r.words[3], 0);
  EXPECT_EQ(r.words[3] % 16, 0);
  EXPECT_GT(r.words[4], 0);
}

// Going from kTicksPerDay - 10 to 5 counts as 15 elapsed ticks, so timeouts measured across
// midnight do not go negative.
TEST_F(ParallelProtocolTest, DriverTicksRunOnAcrossMidnight) {
  clock_.force_ticks(pc::kTicksPerDay - 10);
  const uint32_t before = driver_ticks();
  clock_.force_ticks(5);
  EXPECT_EQ(driver_ticks(), before + 15);
  clock_.force_ticks(9);
  EXPECT_EQ(driver_ticks(), before + 19);
}

// A good record has type 4 at byte 3, 0x0230 in the word at byte 12 and the simulator's serial.
TEST_F(ParallelProtocolTest, EepromReadsAValidRecord) {
  EepromRecord e;
  ASSERT_EQ(eeprom_read(4, e), kOk);
  EXPECT_EQ(e.bytes[3], 4);
  EXPECT_EQ(e.word(12), 0x0230);
  EXPECT_EQ(e.serial_number(), "SIM-0417");
}

// The record is resealed, so only the flag is wrong. The read reports the record invalid but keeps
// its words and sets the flag byte to 1.
TEST_F(ParallelProtocolTest, EepromFlagThreeIsKeptAsReadButMarkedValid) {
  auto& stored = camera_->eeprom();
  stored[2] = 3;
  stored[10] = 0x34;
  stored[11] = 0x12;
  seal(stored);
  EepromRecord e;
  EXPECT_EQ(eeprom_read(4, e), kEepromInvalid);
  EXPECT_EQ(e.bytes[2], 1);
  EXPECT_EQ(e.word(10), 0x1234);
  EXPECT_EQ(e.serial_number(), "SIM-0417");
}

TEST_F(ParallelProtocolTest, EepromFlagZeroBadChecksumAndBlankRecordsGiveTheDefaults) {
  struct Case {
    const char* name;
    void (*spoil)(std::array<uint8_t, 32>&);
    int status;
  };
  // Each case spoils a fresh copy, and the saved bytes are restored after it. A wrong flag reports
  // invalid, while a bad checksum or a blank record reports a checksum error.
  const Case cases[] = {
      {"flag 0", [](std::array<uint8_t, 32>& e) { e[2] = 0; seal(e); }, kEepromInvalid},
      {"checksum off by one", [](std::array<uint8_t, 32>& e) { e[0] ^= 1; }, kEepromChecksum},
      {"blank (erased) record", [](std::array<uint8_t, 32>& e) { e.fill(0xFF); }, kEepromChecksum},
      {"blank (zero) record", [](std::array<uint8_t, 32>& e) { e.fill(0); }, kEepromChecksum},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& stored = camera_->eeprom();
    EepromRecord good;
    ASSERT_EQ(eeprom_read(4, good), kOk);
    const auto keep = stored;
    c.spoil(stored);
    EepromRecord e;
    EXPECT_EQ(eeprom_read(4, e), c.status);
    // The defaults of the record: valid, type 4, gains 1.30 and 2.30, serial "-".
    EXPECT_EQ(e.bytes[2], 1);
    EXPECT_EQ(e.bytes[3], 4);
    EXPECT_EQ(e.word(8), 304);
    EXPECT_EQ(e.word(12), 560);
    EXPECT_EQ(e.serial_number(), "-");
    // The defaults carry a checksum that matches their own bytes.
    EXPECT_EQ(e.word(0), eeprom_checksum(e));
    stored = keep;
  }
  // The simulator's own checksum fault must also be reported as a checksum error.
  camera_->faults().bad_eeprom_checksum = true;
  EepromRecord e;
  EXPECT_EQ(eeprom_read(4, e), kEepromChecksum);
}

// Writing forces the valid byte to 1 and recomputes the checksum. The stored bytes 10-11 hold 1250
// low byte first, and reading back returns it with kOk.
TEST_F(ParallelProtocolTest, EepromWriteThenReadBack) {
  EepromRecord e;
  ASSERT_EQ(eeprom_read(4, e), kOk);
  e.set_word(kEepromImagingOffset, 1250);
  e.bytes[kEepromValid] = 0;  // written as valid whatever it held
  ASSERT_EQ(eeprom_write(4, e), kOk);
  const auto& stored = camera_->eeprom();
  EXPECT_EQ(stored[10] | stored[11] << 8, 1250);
  EXPECT_EQ(stored[2], 1);
  unsigned sum = 0;
  for (int i = 2; i < 32; ++i) sum += stored[static_cast<size_t>(i)];
  EXPECT_EQ(stored[0] | stored[1] << 8, static_cast<uint16_t>(~sum));
  EepromRecord back;
  EXPECT_EQ(eeprom_read(4, back), kOk);
  EXPECT_EQ(back.word(kEepromImagingOffset), 1250);
}

// An empty connector gives the same kSendTimeout as a camera that takes no nibble.
TEST_F(ParallelProtocolTest, AnEmptyConnectorTimesOutLikeASilentCamera) {
  camera_->faults().absent = true;
  MicroReply r;
  EXPECT_EQ(micro_command(micro::kIdentify, 0, {}, r), kSendTimeout);
}

}  // namespace
