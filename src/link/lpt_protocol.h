// The parallel camera's electrical layer and its controller protocol.
//
// The camera's interface logic turns the printer port's data lines into a
// register file (data bits 4-6 the register, 0-3 the value, bit 7 the
// strobe) and drives a nibble and a ready line back on status bits 3-7. On it
// run fast, unhandshaken register strobes and converter reads (the CCD
// clocking) and a slow handshaken nibble protocol that carries micro-commands
// to the camera's controller:
//
//   host                                  controller
//   reg 3 = 4 (start of packet, toggle 0)  receiver restarts, ready
//   per nibble: wait ready; reg 2 = n;     takes the nibble, shows ready
//               toggle reg 3 bit 0          at the new toggle level
//   reply: read request (reg 3 bit 1),     shows the next nibble and ready
//          read, toggle (not after the      after each toggle
//          last nibble)
//   any error: reg 3 = 0                   both sides start over
//
// Packets are A, 5, code, N and N bytes high nibble first; replies are ACK
// (0x06), NAK (0x15), CAN (0x18) as two nibbles, or A, 5, code, M and M bytes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pc {
class ParallelPort;
}

namespace tarvek::lpt {

// Status codes of this layer (0 is success).
inline constexpr int kOk = 0;
inline constexpr int kSendTimeout = 7;
inline constexpr int kReceiveTimeout = 8;
inline constexpr int kNak = 9;
inline constexpr int kCan = 10;
inline constexpr int kUnexpectedReply = 11;
inline constexpr int kWrongLength = 12;
inline constexpr int kNotReady = 13;
inline constexpr int kEepromChecksum = 15;
inline constexpr int kEepromInvalid = 16;

// Camera registers, as the value placed in data bits 4-6.
inline constexpr uint8_t kRegClock = 0x00;     // horizontal clock and readout control
inline constexpr uint8_t kRegVertical = 0x10;  // vertical phases; bit 2 the idle bit
inline constexpr uint8_t kRegNibble = 0x20;    // nibble to the controller
inline constexpr uint8_t kRegHandshake = 0x30; // bit 0 toggle, 1 read request, 2 start of packet, 3 convert
inline constexpr uint8_t kRegEnable = 0x60;

// Micro-command codes.
namespace micro {
inline constexpr int kStartExposure = 0;
inline constexpr int kEndExposure = 1;
inline constexpr int kTemperature = 2;
inline constexpr int kTemperatureStatus = 3;
inline constexpr int kRelays = 4;
inline constexpr int kPulses = 5;
inline constexpr int kIdentify = 6;
inline constexpr int kEeprom = 7;
inline constexpr int kMiscControl = 8;
inline constexpr int kStatus = 9;
inline constexpr int kAuxTransmit = 11;
inline constexpr int kPrepareReadout = 12;
inline constexpr int kCoolerFreeze = 130;
}  // namespace micro

// The driver's view of the port.
struct PortState {
  uint16_t lpt_base = 0;
  pc::ParallelPort* port = nullptr;  // the chip at lpt_base (none: nothing answers)
  uint8_t reg1_shadow = 0;
  uint8_t reg3_shadow = 0;
  std::vector<uint8_t> packet;  // outgoing nibbles
  std::vector<uint8_t> reply;   // incoming data nibbles after the header
  uint32_t last_ticks = 0;      // driver_ticks
  uint32_t day_offset = 0;
  uint64_t accesses = 0;        // port reads and writes (for measurements)
};
PortState& port_state();
void set_base(uint16_t base);

// Primitives.
void reg_write(uint8_t reg, uint8_t nibble);
uint8_t status_read(uint8_t selector);  // status bits 3-7, shifted down by 3
bool ready();
uint8_t read_nibble(bool advance);
void write_nibble(uint8_t nibble);
void io_delay(int reads);
void delay_us(uint32_t us);
void click();
uint32_t driver_ticks();
void write_control(uint8_t value);
void write_data_plain(uint8_t value);
uint8_t read_status_raw();
// The CCD's converter: one clock and conversion start, the wait for the
// converter, and its result as four (or three) nibbles.
void pixel_clock(int ccd);
int wait_pixel();
uint16_t read_conversion();
uint16_t read_conversion12();

// The decoded reply of query status (micro-command 9).
struct StatusRecord {
  int imaging_state = 0, tracking_state = 0, shutter_state = 0, led_state = 0;
  std::array<bool, 4> relay{};
  bool fan = false, pulse_active = false, pulse_flag = false;
  int status_byte = 0, wheel_position = 0, hardware_kind = 0, filter_hardware = 0;
};

// What a micro-command brings back.
struct MicroReply {
  std::array<uint16_t, 5> words{};  // temperature status: flag, set point, power, CCD, ambient
  uint16_t identity = 0;            // identify: the raw word
  uint8_t byte = 0;                 // EEPROM read, auxiliary count
  StatusRecord status;
};

// The start record of start exposure.
struct StartRecord {
  int ccd = 0;
  uint32_t exposure = 0;  // hundredths
  int antiblooming = 0;   // 0-3
  int shutter = 0;        // 0-3
};

bool dual_ccd_kind(int kind);

// Payloads (the bytes after the header).
std::vector<uint8_t> start_payload(int kind, const StartRecord& r);
std::vector<uint8_t> relay_payload(std::span<const uint16_t, 4> times);
std::vector<uint8_t> pulse_payload(uint16_t count, uint16_t width, uint16_t period);
std::vector<uint8_t> temperature_payload(int mode, uint16_t level, uint16_t power);
// The packet's nibbles: A, 5, code, N, payload (micro-command 11 sends N as
// 0 followed by its count byte).
std::vector<uint8_t> build_packet(int code, std::span<const uint8_t> payload);

int send_packet(const std::vector<uint8_t>& nibbles);
int receive_ack();
int receive_data(int command, int kind, MicroReply& out);
// Sends a micro-command with its payload and takes its reply. After any
// error register 3 is reset, so both sides start the next packet afresh.
int micro_command(int code, int kind, std::span<const uint8_t> payload, MicroReply& out);
// The relays click the speaker when any time is non-zero.
int activate_relays(int kind, std::span<const uint16_t, 4> times);

// The camera's EEPROM record.
struct EepromRecord {
  std::array<uint8_t, 32> bytes{};
  uint16_t word(size_t at) const { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }
  void set_word(size_t at, uint16_t v) {
    bytes[at] = static_cast<uint8_t>(v & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  std::string serial_number() const;
};
// Offsets of the record's fields.
inline constexpr size_t kEepromSumAt = 0;
inline constexpr size_t kEepromValid = 2;
inline constexpr size_t kEepromCameraType = 3;
inline constexpr size_t kEepromAntiblooming = 4;
inline constexpr size_t kEepromOption = 5;
inline constexpr size_t kEepromTrackingOffset = 6;
inline constexpr size_t kEepromTrackingGain = 8;
inline constexpr size_t kEepromImagingOffset = 10;
inline constexpr size_t kEepromImagingGain = 12;
inline constexpr size_t kEepromCalibration = 14;
inline constexpr size_t kEepromSerial = 22;

uint16_t eeprom_checksum(const EepromRecord& r);
EepromRecord default_eeprom();
int eeprom_read(int kind, EepromRecord& record);
int eeprom_write(int kind, EepromRecord& record);

}  // namespace tarvek::lpt
