/*
 * Drives a camera over a printer port. Register writes strobe a nibble into a camera register, and
 * status reads return five status bits. A handshaken nibble protocol built on these sends
 * micro-command packets and decodes their replies, and the same protocol reads and writes the
 * camera EEPROM. All calls share the PortState from port_state(): every port access is counted,
 * and reg3_shadow holds the last handshake value so toggles and ready checks can be derived from
 * it. Without a port from set_base, writes do nothing and reads return pc::kFloatingStatus.
 */
#include "link/lpt_protocol.h"

#include <algorithm>

#include "pc/clock.h"
#include "pc/idle.h"
#include "pc/parallel_port.h"
#include "pc/speaker.h"

namespace tarvek::lpt {

namespace {

constexpr uint8_t kStrobe = 0x80;
constexpr uint8_t kToggle = 0x01, kReadRequest = 0x02, kStartOfPacket = 0x04;
// The controller must take or give a nibble within this many ticks.
constexpr uint32_t kHandshakeTicks = 5;
// Polls made at full speed before the wait yields the processor: a working
// controller answers within a few of them.
constexpr int kSpinPolls = 2000;
// wait_pixel's bound is this many status reads, with no tick deadline and no yielding.
constexpr int kConverterPolls = 500;
constexpr uint8_t kAckByte = 0x06, kNakByte = 0x15, kCanByte = 0x18;
// Every packet and data reply opens with these two nibbles, which receive_data checks as the byte
// 0xA5.
constexpr uint8_t kFrameHigh = 0xA, kFrameLow = 0x5;
// The relay click: timer channel 2 at divisor 0x049F for five wraps.
constexpr int kClickHz = 1008;
constexpr int kClickMs = 5;

// The access is counted even when no port is set, so counts do not depend on hardware being
// present.
void out_data(uint8_t v) {
  PortState& s = port_state();
  ++s.accesses;
  if (s.port) s.port->write_data(v);
}

uint8_t in_status() {
  PortState& s = port_state();
  ++s.accesses;
  return s.port ? s.port->read_status() : pc::kFloatingStatus;
}

// The deadline runs from the caller's start, so callers reset start after each nibble to time each
// one separately. Each poll is a full ready() cycle of register writes and a status read. For
// example, with start 100 the wait fails once driver_ticks() reaches 106.
bool wait_ready(uint32_t start) {
  for (int polls = 0;; ++polls) {
    if (ready()) return true;
    if (driver_ticks() - start > kHandshakeTicks) return false;
    if (polls >= kSpinPolls) pc::idle();
  }
}

// Twice the byte count that the reply header must announce. Kinds 6 and 8 answer status with two
// bytes and other kinds with three. Commands not listed expect zero bytes.
size_t expected_data_nibbles(int command, int kind) {
  switch (command) {
    case micro::kTemperatureStatus: return 10;
    case micro::kIdentify: return 4;
    case micro::kEeprom:
    case micro::kAuxTransmit: return 2;
    case micro::kStatus: return kind == 6 || kind == 8 ? 4 : 6;
    default: return 0;
  }
}

// Joins a nibble pair, high nibble first: nibbles 0x3 and 0xC give 0x3C. The vector must hold at
// least 2*i+2 nibbles.
uint8_t byte_at(const std::vector<uint8_t>& nibbles, size_t i) {
  return static_cast<uint8_t>(nibbles[2 * i] << 4 | nibbles[2 * i + 1]);
}

// Fills only the fields that belong to the command and leaves the rest of out as it was.
// Temperature bytes 1 to 3 are scaled by 16 back to a 12-bit range, so byte 0x80 gives 2048. Byte
// 4 is stored unscaled.
void decode(int command, int kind, const std::vector<uint8_t>& n, MicroReply& out) {
  switch (command) {
    case micro::kTemperatureStatus:
      out.words = {static_cast<uint16_t>(byte_at(n, 0) & 1), static_cast<uint16_t>(byte_at(n, 1) * 16),
                   byte_at(n, 4), static_cast<uint16_t>(byte_at(n, 2) * 16), static_cast<uint16_t>(byte_at(n, 3) * 16)};
      break;
    case micro::kIdentify:
      out.identity = static_cast<uint16_t>(byte_at(n, 0) << 8 | byte_at(n, 1));
      break;
    case micro::kEeprom:
    case micro::kAuxTransmit:
      out.byte = byte_at(n, 0);
      break;
    case micro::kStatus: {
      StatusRecord& r = out.status;
      // The record is cleared first, so fields this kind does not report read as zero.
      r = {};
      const uint8_t s0 = byte_at(n, 0), s1 = byte_at(n, 1);
      if (kind == 6 || kind == 8) {
        r.imaging_state = s0 & 3;
        for (int i = 0; i < 4; ++i) r.relay[static_cast<size_t>(i)] = (s1 >> i) & 1;
        r.fan = kind == 8 && (s1 & 0x10);
        r.wheel_position = (s0 >> 2) & 7;
        r.hardware_kind = kind == 6 ? 2 : 1;
        // Bits 5 and 6 both set give 3, and bit 6 alone gives 2. So 0x40 yields 2, while 0x20
        // alone yields 0.
        r.filter_hardware = (s0 & 0x60) == 0x60 ? 3 : (s0 & 0x40) ? 2 : 0;
      } else {
        r.imaging_state = s0 & 3;
        r.tracking_state = (s0 >> 2) & 3;
        r.shutter_state = (s0 >> 4) & 3;
        r.led_state = (s0 >> 6) & 3;
        for (int i = 0; i < 4; ++i) r.relay[static_cast<size_t>(i)] = (s1 >> (4 + i)) & 1;
        r.fan = s1 & 1;
        r.pulse_active = (s1 >> 1) & 1;
        r.pulse_flag = (s1 >> 2) & 1;
        r.status_byte = byte_at(n, 2);
        r.filter_hardware = 1;
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

// One instance serves every function here, so a packet, its reply and the shadows persist between
// calls.
PortState& port_state() {
  static PortState s;
  return s;
}

// Shadows, tick state and counters are left as they were. If pc::lpt_port_at finds nothing, port
// becomes null and every access turns into a no-op.
void set_base(uint16_t base) {
  PortState& s = port_state();
  s.lpt_base = base;
  s.port = pc::lpt_port_at(base);
  if (s.port) s.port->open_device();
}

// Both of these bypass register encoding and the strobe.
void write_data_plain(uint8_t value) { out_data(value); }
uint8_t read_status_raw() { return in_status(); }

void write_control(uint8_t value) {
  PortState& s = port_state();
  ++s.accesses;
  if (s.port) s.port->write(pc::lpt_reg::kControl, value);
}

// The value is written four times: plain, strobed twice, then plain again. This keeps the register
// lines steady before and after the strobe. Only the low four bits of nibble are kept. The shadows
// record the last value written to the vertical and handshake registers, and later writes are
// derived from them.
void reg_write(uint8_t reg, uint8_t nibble) {
  const uint8_t v = static_cast<uint8_t>(reg | (nibble & 0x0F));
  // Two write times with the strobe up.
  out_data(v);
  out_data(v | kStrobe);
  out_data(v | kStrobe);
  out_data(v);
  PortState& s = port_state();
  if (reg == kRegVertical) s.reg1_shadow = nibble & 0x0F;
  if (reg == kRegHandshake) s.reg3_shadow = nibble & 0x0F;
}

// The selector is placed on the data lines without a strobe. Bits 0-3 of the result carry the
// nibble and bit 4 the ready line.
uint8_t status_read(uint8_t selector) {
  out_data(selector);
  return static_cast<uint8_t>(in_status() >> 3);
}

// Raises read request, then compares the ready line with the shadowed toggle. With toggle 1, for
// example, the controller is ready once the line reads 1.
bool ready() {
  PortState& s = port_state();
  reg_write(kRegHandshake, s.reg3_shadow | kReadRequest);
  const uint8_t st = status_read(kRegHandshake);
  return ((st >> 4) & 1) == (s.reg3_shadow & kToggle);
}

// Advancing flips the toggle to ask for the next nibble. receive_data and receive_ack leave the
// last nibble unadvanced.
uint8_t read_nibble(bool advance) {
  PortState& s = port_state();
  reg_write(kRegHandshake, s.reg3_shadow | kReadRequest);
  const uint8_t nibble = status_read(kRegHandshake) & 0x0F;
  if (advance) reg_write(kRegHandshake, s.reg3_shadow ^ kToggle);
  return nibble;
}

// The nibble is latched first; flipping the toggle afterwards is what the controller takes as the
// handoff.
void write_nibble(uint8_t nibble) {
  reg_write(kRegNibble, nibble);
  reg_write(kRegHandshake, port_state().reg3_shadow ^ kToggle);
}

// Negative counts add nothing and read nothing.
void io_delay(int reads) {
  PortState& s = port_state();
  s.accesses += static_cast<uint64_t>(std::max(reads, 0));
  if (!s.port) return;
  for (int i = 0; i < reads; ++i) (void)s.port->read_data();
}

void delay_us(uint32_t us) {
  // Timer channel 2 counts the time on the PC; here the machine's clock does.
  if (us == 0) return;
  // Rounds up to whole milliseconds: 1 µs sleeps 1 ms, and 1001 µs sleeps 2 ms.
  pc::clock().sleep_ms(static_cast<int>((us + 999) / 1000));
}

void click() { pc::speaker().tone(kClickHz, kClickMs); }

// BIOS ticks restart each day. A reading below the last one adds a day to the offset, so the
// result keeps rising as long as calls come at least once a day.
uint32_t driver_ticks() {
  PortState& s = port_state();
  const uint32_t raw = pc::clock().bios_ticks();
  if (raw < s.last_ticks) s.day_offset += pc::kTicksPerDay;
  s.last_ticks = raw;
  return raw + s.day_offset;
}

// Pulses bit 3 of the handshake register. A nonzero ccd keeps bit 2 set throughout. Either way
// reg3_shadow ends at 0 or 4.
void pixel_clock(int ccd) {
  if (ccd == 0) {
    reg_write(kRegHandshake, 8);
    reg_write(kRegHandshake, 0);
  } else {
    reg_write(kRegHandshake, 12);
    reg_write(kRegHandshake, 4);
  }
}

// The converter is done when status bit 7 reads low.
int wait_pixel() {
  out_data(0);
  for (int i = 0; i < kConverterPolls; ++i)
    if (!(in_status() & 0x80)) return kOk;
  return kNotReady;
}

// Selectors 0x00 to 0x30 each give four bits, least significant first, so nibbles 1, 2, 3, 4 give
// 0x4321.
uint16_t read_conversion() {
  uint16_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint16_t>(((status_read(static_cast<uint8_t>(i << 4)) & 0x0F)) << (4 * i));
  return v;
}

uint16_t read_conversion12() {
  uint16_t v = 0;
  for (int i = 0; i < 3; ++i) v |= static_cast<uint16_t>(((status_read(static_cast<uint8_t>(i << 4)) & 0x0F)) << (4 * i));
  return v;
}

bool dual_ccd_kind(int kind) { return kind == 4 || kind == 5 || kind == 10 || kind == 12 || kind == 13; }

// Exposure travels as three big-endian bytes followed by a flag byte. A dual-CCD kind with shutter
// 1 loses 12, floored at 0. Only a nonzero ccd is clamped: 70000 becomes 0xFFFF. Flag bit 5 copies
// bit 30 of the unmasked exposure. Kinds that are neither dual-CCD nor 9 send only the
// antiblooming bits.
std::vector<uint8_t> start_payload(int kind, const StartRecord& r) {
  uint32_t e = r.exposure & 0x00FFFFFF;
  if (dual_ccd_kind(kind) && r.shutter == 1) e = e >= 13 ? e - 12 : 0;
  // The tracking CCD's timer holds 16 bits.
  const uint32_t limit = r.ccd == 0 ? 255 : 0;
  if ((e >> 16) > limit) e = limit << 16 | 0xFFFF;
  uint8_t flags = static_cast<uint8_t>(r.antiblooming & 3);
  if (dual_ccd_kind(kind) || kind == 9) {
    flags |= static_cast<uint8_t>((r.shutter & 3) << 2);
    flags |= static_cast<uint8_t>((r.ccd & 1) << 4);
    if (r.exposure & (1u << 30)) flags |= 0x20;
  }
  return {static_cast<uint8_t>(e >> 16), static_cast<uint8_t>(e >> 8), static_cast<uint8_t>(e), flags};
}

std::vector<uint8_t> relay_payload(std::span<const uint16_t, 4> times) {
  // If any time exceeds 255, all four are divided by 16 and the final byte is 1. For example,
  // {300, 10, 0, 0} gives 18, 0, 0, 0, 1.
  const bool scale = std::any_of(times.begin(), times.end(), [](uint16_t t) { return t > 255; });
  std::vector<uint8_t> p;
  for (uint16_t t : times) p.push_back(static_cast<uint8_t>(std::min<uint32_t>(scale ? t / 16u : t, 255u)));
  p.push_back(scale ? 1 : 0);
  return p;
}

// Width 0 sends period capped at 7 in the last two bytes. Otherwise width is reduced by 9 (minimum
// 1) and the remainder is period minus that minus 38 (minimum 0). Width 100 with period 500 gives
// n, 0, 91, 1, 115.
std::vector<uint8_t> pulse_payload(uint16_t count, uint16_t width, uint16_t period) {
  const uint8_t n = static_cast<uint8_t>(std::min<uint16_t>(count, 255));
  if (width == 0) {
    const uint16_t p = std::min<uint16_t>(period, 7);
    return {n, 0, 0, static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p & 0xFF)};
  }
  const int w = std::max(1, width - 9);
  const int rest = std::max(0, static_cast<int>(period) - w - 38);
  return {n, static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(rest >> 8),
          static_cast<uint8_t>(rest & 0xFF)};
}

std::vector<uint8_t> temperature_payload(int mode, uint16_t level, uint16_t power) {
  uint8_t second;
  if (mode == 2) second = static_cast<uint8_t>(std::min<uint16_t>(level, 255));
  else second = static_cast<uint8_t>(std::min<uint16_t>(level, 4095) / 16);
  return {static_cast<uint8_t>(mode), second, static_cast<uint8_t>(std::min<uint16_t>(power, 255))};
}

// Only the low four bits of code are sent. An ordinary payload's length also keeps just four bits,
// while micro-command 11 sends a full count byte.
std::vector<uint8_t> build_packet(int code, std::span<const uint8_t> payload) {
  std::vector<uint8_t> n = {kFrameHigh, kFrameLow, static_cast<uint8_t>(code & 0x0F)};
  if (code == micro::kAuxTransmit) {
    n.push_back(0);
    const uint8_t count = static_cast<uint8_t>(payload.size());
    n.push_back(count >> 4);
    n.push_back(count & 0x0F);
  } else {
    n.push_back(static_cast<uint8_t>(payload.size() & 0x0F));
  }
  for (uint8_t b : payload) {
    n.push_back(b >> 4);
    n.push_back(b & 0x0F);
  }
  return n;
}

// Start-of-packet is raised before the first nibble and cleared just before the second, keeping
// the other shadow bits. Each nibble gets a fresh deadline. A timeout resets register 3 so the
// controller restarts.
int send_packet(const std::vector<uint8_t>& nibbles) {
  PortState& s = port_state();
  uint32_t start = driver_ticks();
  reg_write(kRegHandshake, kStartOfPacket);
  for (size_t i = 0; i < nibbles.size(); ++i) {
    if (!wait_ready(start)) {
      reg_write(kRegHandshake, 0);
      return kSendTimeout;
    }
    if (i == 1) reg_write(kRegHandshake, s.reg3_shadow & ~kStartOfPacket);
    write_nibble(nibbles[i]);
    start = driver_ticks();
  }
  return kOk;
}

// Both nibbles share one deadline. Only the first read advances, so a reply of 0x06 returns kOk.
int receive_ack() {
  const uint32_t start = driver_ticks();
  if (!wait_ready(start)) return kReceiveTimeout;
  uint8_t value = static_cast<uint8_t>(read_nibble(true) << 4);
  if (!wait_ready(start)) return kReceiveTimeout;
  value |= read_nibble(false);
  switch (value) {
    case kAckByte: return kOk;
    case kNakByte: return kNak;
    case kCanByte: return kCan;
    default: return kUnexpectedReply;
  }
}

// A first nibble other than 1 or A is rejected at once, so a bare ACK counts as unexpected here.
// The code nibble must match the command's low nibble, and the announced byte count times two must
// equal the expected nibbles. Data lands in the shared reply vector, and the last nibble is read
// without advancing.
int receive_data(int command, int kind, MicroReply& out) {
  const size_t expected = expected_data_nibbles(command, kind);
  uint32_t start = driver_ticks();
  auto next = [&](bool advance, uint8_t& nibble) {
    if (!wait_ready(start)) return false;
    nibble = read_nibble(advance);
    start = driver_ticks();
    return true;
  };
  uint8_t n0 = 0, n1 = 0, n2 = 0, n3 = 0;
  if (!next(true, n0)) return kReceiveTimeout;
  if (n0 != 0x1 && n0 != kFrameHigh) return kUnexpectedReply;
  if (!next(true, n1)) return kReceiveTimeout;
  const uint8_t first = static_cast<uint8_t>(n0 << 4 | n1);
  if (first == kCanByte) return kCan;
  if (first == kNakByte) return kNak;
  if (first != 0xA5) return kUnexpectedReply;
  if (!next(true, n2)) return kReceiveTimeout;
  if (n2 != (command & 0x0F)) return kUnexpectedReply;
  if (!next(true, n3)) return kReceiveTimeout;
  if (2u * n3 != expected) return kWrongLength;
  std::vector<uint8_t>& data = port_state().reply;
  data.assign(expected, 0);
  for (size_t i = 0; i < expected; ++i)
    if (!next(i + 1 < expected, data[i])) return kReceiveTimeout;
  decode(command, kind, data, out);
  return kOk;
}

// The packet is kept in the shared state. An EEPROM payload whose first byte has bit 7 set is a
// read and returns data; otherwise the command waits for an ACK. Codes not listed get no reply
// read and report success once sent.
int micro_command(int code, int kind, std::span<const uint8_t> payload, MicroReply& out) {
  PortState& s = port_state();
  s.packet = build_packet(code, payload);
  int status = send_packet(s.packet);
  if (status != kOk) return status;
  switch (code) {
    case micro::kStartExposure:
    case micro::kEndExposure:
    case micro::kTemperature:
    case micro::kPulses:
    case micro::kMiscControl:
    case micro::kPrepareReadout:
    case micro::kCoolerFreeze:
    case micro::kRelays:
      status = receive_ack();
      break;
    case micro::kEeprom:
      status = !payload.empty() && (payload[0] & 0x80) ? receive_data(code, kind, out) : receive_ack();
      break;
    case micro::kTemperatureStatus:
    case micro::kIdentify:
    case micro::kStatus:
    case micro::kAuxTransmit:
      status = receive_data(code, kind, out);
      break;
    default:
      break;
  }
  if (status != kOk) reg_write(kRegHandshake, 0);
  return status;
}

int activate_relays(int kind, std::span<const uint16_t, 4> times) {
  MicroReply r;
  const std::vector<uint8_t> p = relay_payload(times);
  const int status = micro_command(micro::kRelays, kind, p, r);
  // The click follows only a successful command. It is judged on the raw times, so {10, 0, 0, 0}
  // clicks even when scaling sends the 10 as 0.
  if (status == kOk && std::any_of(times.begin(), times.end(), [](uint16_t t) { return t != 0; })) click();
  return status;
}

std::string EepromRecord::serial_number() const {
  std::string s;
  // Stops at a zero byte or at the record's end, which allows at most ten characters.
  for (size_t i = kEepromSerial; i < bytes.size() && bytes[i]; ++i) s.push_back(static_cast<char>(bytes[i]));
  return s;
}

// Bytes 0 and 1 are left out because they hold the sum itself. The 16-bit sum of bytes 2-31 is
// inverted.
uint16_t eeprom_checksum(const EepromRecord& r) {
  uint16_t sum = 0;
  for (size_t i = 2; i < r.bytes.size(); ++i) sum = static_cast<uint16_t>(sum + r.bytes[i]);
  return static_cast<uint16_t>(~sum);
}

EepromRecord default_eeprom() {
  EepromRecord r;
  r.bytes[kEepromValid] = 1;
  r.bytes[kEepromCameraType] = 4;
  r.set_word(kEepromTrackingGain, 0x0130);
  r.set_word(kEepromImagingGain, 0x0230);
  r.bytes[kEepromSerial] = '-';
  // The sum is computed last, so this record passes eeprom_read's check.
  r.set_word(kEepromSumAt, eeprom_checksum(r));
  return r;
}

// Each byte is read with bit 7 set in the address. Any failure replaces the record with defaults
// but returns that error. A bad sum or a valid byte of 0 also yields defaults. A valid byte of 2
// or more keeps the bytes read, resets valid to 1 and still reports kEepromInvalid.
int eeprom_read(int kind, EepromRecord& record) {
  MicroReply reply;
  for (uint8_t a = 0; a < record.bytes.size(); ++a) {
    const uint8_t p[2] = {static_cast<uint8_t>(a | 0x80), 0};
    const int status = micro_command(micro::kEeprom, kind, p, reply);
    if (status != kOk) {
      record = default_eeprom();
      return status;
    }
    record.bytes[a] = reply.byte;
  }
  if (record.word(kEepromSumAt) != eeprom_checksum(record)) {
    record = default_eeprom();
    return kEepromChecksum;
  }
  const uint8_t valid = record.bytes[kEepromValid];
  if (valid == 0) {
    record = default_eeprom();
    return kEepromInvalid;
  }
  if (valid >= 2) {
    record.bytes[kEepromValid] = 1;
    return kEepromInvalid;
  }
  return kOk;
}

// The record is marked valid and its sum recomputed before sending, so a later read accepts it.
// Addresses lack bit 7, so each byte expects an ACK. The write stops at the first failure, leaving
// earlier bytes already written.
int eeprom_write(int kind, EepromRecord& record) {
  record.bytes[kEepromValid] = 1;
  record.set_word(kEepromSumAt, eeprom_checksum(record));
  MicroReply reply;
  for (uint8_t a = 0; a < record.bytes.size(); ++a) {
    const uint8_t p[2] = {a, record.bytes[a]};
    const int status = micro_command(micro::kEeprom, kind, p, reply);
    if (status != kOk) return status;
  }
  return kOk;
}

}  // namespace tarvek::lpt
