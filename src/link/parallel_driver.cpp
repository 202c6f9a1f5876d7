// The parallel camera driver: its command set on top of the controller's
// micro-commands and the CCD clocking.
#include "link/parallel_driver.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "link/camera_command.h"
#include "pc/clock.h"
#include "pc/parallel_port.h"

namespace tarvek {

using namespace lpt;

namespace {

constexpr uint16_t kDriverVersion = 818;
constexpr std::string_view kDriverName = "Qlinkr Ver 3.32D";
constexpr std::string_view kNoDll = "No DLL Ver";
constexpr size_t kNameBytes = 64;
constexpr size_t kCcdInfoBytes = 390;
constexpr uint16_t kTrackingPixelWidth = 0x1375, kTrackingPixelHeight = 0x1600;
constexpr uint16_t kQMKTrackingGain = 0x0250;
constexpr uint32_t kLinkSettleTicks = 3;
constexpr uint8_t kControlAtLink = 0x0E;
constexpr uint16_t kVariantOffset = 200;
constexpr uint32_t kShutterCloseTicks = 54;
constexpr uint32_t kShutterOpenUs = 300000, kShutterOtherUs = 423500;
constexpr uint32_t kQMKSettleUs = 10000;
constexpr uint16_t kDeferBit = 0x8000;
constexpr int kStatusCommands = 96;
constexpr int kRawFirst = 90;

// Port selectors of establish link.
constexpr uint16_t kSelectorAddress[4] = {0, 0x3BC, 0x378, 0x278};

// One record per process, filled with the defaults on first use. establish_link refills it from
// the camera for family-0 cameras, and imaging_gain and ccd_info read their gains from it.
EepromRecord& eeprom_copy() {
  static EepromRecord r = default_eeprom();
  return r;
}

// Results are written word by word, never past the caller's buffer.
class Out {
 public:
  // Zeroes the whole result buffer first. Anything a command leaves unwritten therefore reads as
  // 0, and text written with at most max-1 characters always ends in a zero byte.
  explicit Out(std::span<uint8_t> b) : b_(b) { std::fill(b_.begin(), b_.end(), 0); }
  // Little-endian: low byte at `at`, high byte at `at + 1`. If only the low byte fits, it alone is
  // written, and nothing is written past the end of the buffer.
  void word(size_t at, uint16_t v) {
    if (at + 1 < b_.size() + 0 && at + 1 < b_.size()) {
      b_[at] = static_cast<uint8_t>(v & 0xFF);
      b_[at + 1] = static_cast<uint8_t>(v >> 8);
    } else if (at < b_.size()) {
      b_[at] = static_cast<uint8_t>(v & 0xFF);
    }
  }
  // Low word first, so a 32-bit value occupies bytes at..at+3 in little-endian order.
  void dword(size_t at, uint32_t v) {
    word(at, static_cast<uint16_t>(v & 0xFFFF));
    word(at + 2, static_cast<uint16_t>(v >> 16));
  }
  // Stops at the end of the string, at max-1 characters or at the buffer end, whichever comes
  // first. The byte after the text stays zero from the constructor.
  void text(size_t at, std::string_view s, size_t max) {
    for (size_t i = 0; i < s.size() && i + 1 < max && at + i < b_.size(); ++i) b_[at + i] = static_cast<uint8_t>(s[i]);
  }

 private:
  std::span<uint8_t> b_;
};

// Missing parameters read as 0, so a short parameter list behaves like one padded with zeros.
uint16_t param(std::span<const uint16_t> p, size_t i) { return i < p.size() ? p[i] : 0; }

// Packed decimal (four digits) times a small factor, capped at 99.99.
uint16_t packed_times(uint16_t packed, int factor) {
  // Reads the four nibbles from the top as decimal digits, e.g. 0x0900 gives 900.
  int v = 0;
  for (int shift = 12; shift >= 0; shift -= 4) v = v * 10 + ((packed >> shift) & 0xF);
  // Scaled and capped: 900 × 2 = 1800, which is repacked below as 0x1800. A product above 9999
  // becomes 0x9999.
  v = std::min(v * factor, 9999);
  uint16_t out = 0;
  for (int shift = 0; shift < 16; shift += 4) {
    out |= static_cast<uint16_t>((v % 10) << shift);
    v /= 10;
  }
  return out;
}

std::string_view camera_name(int kind, bool variant_a) {
  switch (kind) {
    case 4: return "VARN QM-4 Dual CCD Camera";
    case 5: return "VARN QM-5 Dual CCD Camera";
    case 6: return "VARN Orvo510 Camera";
    case 8: return variant_a ? "VARN Orvo420A Camera" : "VARN Orvo420 Camera";
    case 10: return "VARN QM-6 Dual CCD Camera";
    case 12: return "VARN QM-7 Dual CCD Camera";
    case 13: return "VARN QM-8K CCD Camera";
    default: return "VARN QM-? CCD Camera";
  }
}

// Dual-CCD cameras take the gain from the EEPROM copy; the other kinds use fixed per-kind values,
// and kind 8 depends on variant_a.
uint16_t imaging_gain(const DriverState& d) {
  if (dual_ccd_camera(d.camera_kind)) return eeprom_copy().word(kEepromImagingGain);
  switch (d.camera_kind) {
    case 6: return 0x0125;
    case 8: return d.variant_a ? 0x0072 : 0x0420;
    case 9: return 0x1000;
    default: return 0;
  }
}

// Fills the CCD-info layout: firmware at 0, kind at 2, name from 4 (up to 63 characters), mode
// count at 68, then 16-byte mode entries from 70.
int ccd_info(const DriverState& d, int request, Out& out) {
  out.word(0, d.firmware);
  out.word(2, static_cast<uint16_t>(d.camera_kind));
  out.text(4, camera_name(d.camera_kind, d.variant_a), kNameBytes);
  struct Mode {
    uint16_t number, width, height, gain, pw, ph;
  };
  std::vector<Mode> modes;
  // Request 1 describes the tracking CCD only on kinds that have one; otherwise the imaging CCD is
  // described.
  const bool tracking = request == 1 && has_tracking_ccd(d.camera_kind);
  if (tracking) {
    const CcdGeometry& g = d.ccd[1];
    const uint16_t gain = eeprom_copy().word(kEepromTrackingGain);
    // Tracking modes are binning 1 and 2, numbered 0 and 1. The pixel size is scaled in packed
    // decimal, so the 2×2 mode reports 0x1375 as 0x2750.
    for (int b = 1; b <= 2; ++b)
      modes.push_back({static_cast<uint16_t>(b - 1), static_cast<uint16_t>(g.width / b),
                       static_cast<uint16_t>(g.height / b), gain, packed_times(kTrackingPixelWidth, b),
                       packed_times(kTrackingPixelHeight, b)});
  } else {
    const CcdGeometry& g = d.ccd[0];
    // Kind 9 answers request 1 with the imaging CCD but a fixed gain.
    const uint16_t gain = request == 1 && d.camera_kind == 9 ? kQMKTrackingGain : imaging_gain(d);
    // Three sets of three binnings for kinds 9 and 13, two sets for the rest.
    const int sets = d.camera_kind == 9 || d.camera_kind == 13 ? 3 : 2;
    for (int set = 0; set < sets; ++set)
      for (int b = 1; b <= 3; ++b) {
        // Mode number is set*3 + binning-1; e.g. set 1, binning 2 gives mode 4. Every mode in set
        // 1 reports height 0.
        const uint16_t n = static_cast<uint16_t>(set * 3 + b - 1);
        // For kind 4 (765×510, 0x0900), binning 3 gives 255×170 with pixel size 0x2700.
        modes.push_back({n, static_cast<uint16_t>(g.width / b), static_cast<uint16_t>(set == 1 ? 0 : g.height / b),
                         gain, packed_times(g.pixel_size, b), packed_times(g.pixel_size, b)});
      }
    // Kind 6 keeps only modes 0 and 1.
    if (d.camera_kind == 6) modes.resize(2);
  }
  out.word(68, static_cast<uint16_t>(modes.size()));
  for (size_t i = 0; i < modes.size(); ++i) {
    // Entry i starts at byte 70 + 16i: number, width, height, gain, then pixel width and height as
    // 32-bit words.
    const size_t at = 70 + 16 * i;
    out.word(at, modes[i].number);
    out.word(at + 2, modes[i].width);
    out.word(at + 4, modes[i].height);
    out.word(at + 6, modes[i].gain);
    out.dword(at + 8, modes[i].pw);
    out.dword(at + 12, modes[i].ph);
  }
  return drv::kOk;
}

// On failure, s and last_status are left unchanged; only a successful reply updates both.
int query_status(StatusRecord& s) {
  MicroReply r;
  const int status = micro_command(micro::kStatus, driver_state().camera_kind, {}, r);
  if (status == lpt::kOk) {
    s = r.status;
    driver_state().last_status = s;
  }
  return status;
}

int send_start(const StartRecord& r) {
  DriverState& d = driver_state();
  MicroReply reply;
  // Kinds 6 and 8 get clock register value 4 before the start micro-command.
  if (d.camera_kind == 6 || d.camera_kind == 8) reg_write(kRegClock, 4);
  int status = micro_command(micro::kStartExposure, d.camera_kind, start_payload(d.camera_kind, r), reply);
  if (status != lpt::kOk) return status;
  // The CCD is marked exposing (2) as soon as the start command succeeds, before the dual-CCD
  // shutter check below.
  d.ccd_state[static_cast<size_t>(r.ccd)] = 2;
  if (dual_ccd_camera(d.camera_kind)) {
    StatusRecord s;
    status = query_status(s);
    if (status != lpt::kOk) return status;
    // On dual-CCD cameras, a status byte outside 7..11 after starting is reported as a shutter
    // failure.
    if (s.status_byte < 7 || s.status_byte > 11) return drv::kShutterFailure;
  }
  return lpt::kOk;
}

int start_exposure(std::span<const uint16_t> p) {
  DriverState& d = driver_state();
  const int k = d.camera_kind;
  // max_ccd is recomputed from the camera kind on every start, overriding what establish_link set.
  d.max_ccd = (k == 4 || k == 5 || k == 9 || k == 10 || k == 12) ? 1 : 0;
  StartRecord r;
  r.ccd = param(p, 0);
  // Parameters 1 and 2 are the low and high words of the exposure.
  r.exposure = static_cast<uint32_t>(param(p, 1)) | static_cast<uint32_t>(param(p, 2)) << 16;
  r.antiblooming = param(p, 3) & 3;
  r.shutter = param(p, 4) & 3;
  if (r.ccd > d.max_ccd) return drv::kOutOfRange;
  // Bit 15 of the high exposure word asks for a deferred start, honoured only on cameras with a
  // second CCD.
  const bool defer = d.max_ccd == 1 && (param(p, 2) & kDeferBit);
  d.last_shutter_action = r.shutter;
  // The CCD is cleared before either starting or deferring, so a deferred start begins from a
  // cleared CCD.
  if (int s = clear_ccd(r.ccd)) return s;
  if (defer) {
    d.deferred = true;
    // Held until command_status 1 sees the pulse flag clear and calls send_start.
    d.deferred_start = r;
    return drv::kOk;
  }
  d.deferred = false;
  return send_start(r);
}

int end_exposure(uint16_t word) {
  DriverState& d = driver_state();
  // Bit 0 selects the CCD; bit 15 suppresses the shutter settling wait further down.
  const int ccd = word & 1;
  const int k = d.camera_kind;
  if (ccd > d.max_ccd) return drv::kOutOfRange;
  MicroReply r;
  std::vector<uint8_t> payload;
  // Kinds 6 and 8 send End Exposure with no CCD byte.
  if (k != 6 && k != 8) payload.push_back(static_cast<uint8_t>(ccd));
  if (int s = micro_command(micro::kEndExposure, k, payload, r)) return s;
  if (k == 9) {
    // Kind 9 clears the idle bit and waits 10 ms before the CCD is moved to its first row.
    set_idle_bit(false);
    delay_us(kQMKSettleUs);
  } else if (dual_ccd_camera(k)) {
    // Dual-CCD cameras re-send the remembered fan setting with shutter 0 and LED 1, then wait 300
    // ms after shutter action 1 or 423.5 ms otherwise.
    if (int s = misc_control(d.fan, 0, 1)) return s;
    if (!(word & kDeferBit)) delay_us(d.last_shutter_action == 1 ? kShutterOpenUs : kShutterOtherUs);
  }
  if (int s = to_first_row(ccd)) return s;
  // Back to idle only after the CCD reached its first row; a failure leaves the state as it was.
  d.ccd_state[static_cast<size_t>(ccd)] = 0;
  return drv::kOk;
}

int temperature_status(MicroReply& r) {
  return micro_command(micro::kTemperatureStatus, driver_state().camera_kind, {}, r);
}

int regulate(int mode, uint16_t setpoint) {
  DriverState& d = driver_state();
  MicroReply now;
  if (int s = temperature_status(now)) return s;
  uint16_t power;
  // In mode 1, if regulation is already active and the new setpoint matches the current one in its
  // upper 12 bits, the present power (word 2) is kept.
  if (mode == 1 && now.words[0] && (now.words[1] >> 4) == (setpoint >> 4)) {
    power = now.words[2];
  } else {
    // Otherwise the starting power is estimated from the setpoint and word 4, in 16-bit
    // arithmetic. With setpoint equal to word 4: (1104 × 6 + 16) / 32 = 6640 / 32 = 207.
    const uint16_t t = static_cast<uint16_t>((static_cast<uint16_t>(setpoint - now.words[4] + 1104) * 6 + 16));
    power = static_cast<uint16_t>(t / 32u);
  }
  MicroReply r;
  const int s = micro_command(micro::kTemperature, d.camera_kind, temperature_payload(mode, setpoint, power), r);
  // A successful regulation command ends any freeze, so freeze_cooler(false) will not restore an
  // older setpoint afterwards.
  if (s == lpt::kOk) d.cooler_frozen = false;
  return s;
}

int temperature_command(std::span<const uint16_t> p) {
  DriverState& d = driver_state();
  const int mode = param(p, 0);
  switch (mode) {
    case 3: return freeze_cooler(true);
    case 4: return freeze_cooler(false);
    // Modes 5 and 6 only set the flag; establish_link then unfreezes the cooler when it is set.
    case 5: d.freeze_on_readout = true; return drv::kOk;
    case 6: d.freeze_on_readout = false; return drv::kOk;
    case 0: case 1: case 2: return regulate(mode, param(p, 1));
    default: return drv::kOutOfRange;
  }
}

int command_status(int number, Out& out) {
  DriverState& d = driver_state();
  // Any number 0..95 is accepted. Only the five below query the camera; the rest answer 0 from the
  // zeroed buffer.
  if (number < 0 || number >= kStatusCommands) return drv::kOutOfRange;
  if (number != 1 && number != 7 && number != 8 && number != 13 && number != 22) return drv::kOk;
  StatusRecord s;
  if (int st = query_status(s)) return st;
  uint16_t word = 0;
  switch (number) {
    case 1: {
      for (int c = 0; c < 2; ++c) {
        const int recorded = c == 0 ? s.imaging_state : s.tracking_state;
        // An exposing CCD (2) that the camera reports as idle is marked finished (3).
        if (d.ccd_state[static_cast<size_t>(c)] == 2 && recorded == 0) d.ccd_state[static_cast<size_t>(c)] = 3;
      }
      if (d.deferred) {
        // The held CCD keeps its charge moving until the wheel's pulses end.
        const int ccd = d.deferred_start.ccd;
        // While the start is held, each poll moves the held dual-CCD camera's CCD by one row.
        if (dual_ccd_camera(d.camera_kind))
          if (int st = skip_rows(ccd, 0, 1)) return st;
        // Once the pulse flag drops, the held start is sent. A failed start returns its status
        // with deferred already cleared.
        if (!s.pulse_flag) {
          d.deferred = false;
          if (int st = send_start(d.deferred_start)) return st;
        }
      }
      // Tracking state × 4 + imaging state; e.g. imaging finished (3) and tracking idle gives 3.
      // Bit 15 marks a start still held.
      word = static_cast<uint16_t>(d.ccd_state[1] * 4 + d.ccd_state[0]);
      if (d.deferred) word |= 0x8000;
      break;
    }
    case 7:
      // Relay 0 goes to bit 3 down to relay 3 in bit 0.
      word = static_cast<uint16_t>(s.relay[0] * 8 + s.relay[1] * 4 + s.relay[2] * 2 + s.relay[3]);
      break;
    case 8:
      word = static_cast<uint16_t>(s.pulse_active + 2 * s.wheel_position + (s.pulse_flag ? 0x8000 : 0));
      break;
    case 13:
      // Status byte in the low byte, fan at bit 8, shutter state from bit 9, LED state from bit
      // 11.
      word = static_cast<uint16_t>(s.status_byte + 256 * s.fan + 512 * s.shutter_state + 2048 * s.led_state);
      break;
    case 22:
      // 1 when no pulse is pending.
      word = s.pulse_flag ? 0 : 1;
      break;
  }
  out.word(0, word);
  return drv::kOk;
}

int ao_packet(std::vector<uint8_t> body) {
  uint8_t sum = 0;
  // An 8-bit wrapping sum of the body, appended as the last byte.
  for (uint8_t b : body) sum = static_cast<uint8_t>(sum + b);
  body.push_back(sum);
  MicroReply r;
  if (int s = micro_command(micro::kAuxTransmit, driver_state().camera_kind, body, r)) return s;
  driver_state().aux_status = r.byte;
  // The camera's reply byte must equal the length sent, checksum included (9 for a position
  // packet), else kAuxCount.
  return r.byte == body.size() ? drv::kOk : drv::kAuxCount;
}

int establish_link(std::span<const uint16_t> p, Out& out) {
  DriverState& d = driver_state();
  d.variant_a = false;
  d.call_count = d.error_count = 0;
  // The link stays down until every step below succeeds, so any early return leaves only
  // link-exempt commands usable.
  d.link_up = false;
  const uint16_t selector = param(p, 0);
  // Selector 0 takes the base address from parameter 1; other selectors index the table by their
  // low two bits.
  set_base(selector == 0 ? param(p, 1) : kSelectorAddress[selector & 3]);
  reg_write(kRegEnable, 1);
  reg_write(kRegHandshake, 0);
  const uint32_t start = driver_ticks();
  while (driver_ticks() - start < kLinkSettleTicks) pc::clock().sleep_ms(1);
  write_control(kControlAtLink);
  MicroReply r;
  // Identify is sent with kind 0, since the kind is not known yet. The top 4 bits of the identity
  // give the family and the low 12 bits the firmware.
  if (micro_command(micro::kIdentify, 0, {}, r) != lpt::kOk) return drv::kLinkDown;
  d.firmware = r.identity & 0x0FFF;
  switch (r.identity >> 12) {
    case 0: {
      d.max_ccd = 1;
      EepromRecord& e = eeprom_copy();
      const int s = eeprom_read(4, e);
      // A checksum or invalid-record result still counts as read, and the camera kind is taken
      // from the copy anyway.
      if (s != lpt::kOk && s != kEepromChecksum && s != kEepromInvalid) return drv::kLinkDown;
      d.camera_kind = e.bytes[kEepromCameraType];
      set_idle_bit(true);
      break;
    }
    case 1: d.camera_kind = 6; d.max_ccd = 0; break;
    case 3: d.camera_kind = 8; d.max_ccd = 0; break;
    case 4: d.camera_kind = 9; d.max_ccd = 0; break;
    default: return drv::kUnsupportedCamera;
  }
  d.ccd_state = {};
  d.deferred = false;
  // Geometry is set with variant_a false first, then again once the offset reading decides the
  // kind-8 variant.
  set_ccd_geometry(d);
  if (d.camera_kind == 8) {
    uint16_t mean = 0;
    if (read_offset(0, mean) != lpt::kOk) return drv::kLinkDown;
    // A mean offset above 200 selects variant A, which has its own geometry, name and gain.
    d.variant_a = mean > kVariantOffset;
    set_ccd_geometry(d);
  }
  d.link_up = true;
  // A freeze request left over from before the link is released once the camera is known.
  if (d.freeze_on_readout) freeze_cooler(false);
  out.word(0, static_cast<uint16_t>(d.camera_kind));
  return drv::kOk;
}

int raw_access(int command, std::span<const uint16_t> p, Out& out) {
  switch (command) {
    case 90: {  // a block of bytes: plain, strobed, plain
      // Parameter 0 is the byte count; bytes follow from parameter 1 and stop at the end of the
      // list. Each is written plain, with bit 7 set, and plain again.
      const size_t n = param(p, 0);
      for (size_t i = 0; i < n && i + 1 < p.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(p[i + 1]);
        write_data_plain(b);
        write_data_plain(b | 0x80);
        write_data_plain(b);
      }
      return drv::kOk;
    }
    case 91:
      // Parameter 0 carries the register in bits 4-6 and the value in bits 0-3.
      reg_write(static_cast<uint8_t>(param(p, 0) & 0x70), static_cast<uint8_t>(param(p, 0) & 0x0F));
      return drv::kOk;
    case 92:
      out.word(0, status_read(static_cast<uint8_t>(param(p, 0))));
      return drv::kOk;
    case 93: {  // a word out on control bit 0, clocked by bit 1
      const uint16_t w = param(p, 0);
      // Most significant bit first. Each bit is held on control bit 0 while bit 1 pulses high.
      for (int bit = 15; bit >= 0; --bit) {
        const uint8_t v = static_cast<uint8_t>((w >> bit) & 1);
        write_control(v);
        write_control(v | 2);
        write_control(v);
      }
      return drv::kOk;
    }
    case 94:
      out.word(0, read_conversion());
      return drv::kOk;
    case 95: {  // one raw conversion of the imaging CCD
      if (int s = wait_pixel()) return s;
      // Bit 0 of parameter 0 is passed to pixel_clock.
      pixel_clock(param(p, 0) & 1);
      out.word(0, read_conversion());
      return drv::kOk;
    }
    default:
      return drv::kNoSuchCommand;
  }
}

int run(int command, std::span<const uint16_t> p, std::span<uint8_t> results) {
  DriverState& d = driver_state();
  // The subtract read uses the results buffer as input, so Out is built over an empty span to keep
  // its constructor from zeroing it.
  Out out(command == dcmd::kReadRowSubtract ? std::span<uint8_t>{} : results);
  switch (command) {
    case dcmd::kStartExposure: return start_exposure(p);
    case dcmd::kEndExposure: return end_exposure(param(p, 0));
    case dcmd::kReadRow:
    case dcmd::kReadRowSubtract: {
      // Count is capped at the words the results buffer holds; a negative count becomes an empty
      // row.
      const int count = std::min<int>(param(p, 3), static_cast<int>(results.size() / 2));
      std::vector<uint16_t> row(static_cast<size_t>(std::max(count, 0)), 0);
      // For subtraction, the row values already in the buffer are handed to read_row.
      if (command == dcmd::kReadRowSubtract) std::memcpy(row.data(), results.data(), row.size() * 2);
      const int s = read_row(param(p, 0), param(p, 1), param(p, 2), count, row.data(),
                             command == dcmd::kReadRowSubtract);
      // Copied back even when read_row fails.
      std::memcpy(results.data(), row.data(), row.size() * 2);
      return s;
    }
    case dcmd::kSkipRows: return skip_rows(param(p, 0), param(p, 1), param(p, 2));
    case dcmd::kTemperature: return temperature_command(p);
    case dcmd::kTemperatureStatus: {
      MicroReply r;
      if (int s = temperature_status(r)) return s;
      // Bit 15 of word 0 reports a frozen cooler; words 1 to 4 follow at bytes 2 to 8.
      out.word(0, static_cast<uint16_t>(r.words[0] | (d.cooler_frozen ? 0x8000 : 0)));
      for (size_t i = 1; i < 5; ++i) out.word(2 * i, r.words[i]);
      return drv::kOk;
    }
    case dcmd::kRelays: {
      const std::array<uint16_t, 4> t = {param(p, 0), param(p, 1), param(p, 2), param(p, 3)};
      return activate_relays(d.camera_kind, std::span<const uint16_t, 4>(t));
    }
    case dcmd::kPulses: {
      MicroReply r;
      return micro_command(micro::kPulses, d.camera_kind, pulse_payload(param(p, 0), param(p, 1), param(p, 2)), r);
    }
    case dcmd::kEstablishLink: return establish_link(p, out);
    case dcmd::kDriverInfo:
      out.word(0, kDriverVersion);
      out.text(2, param(p, 0) == 0 ? kDriverName : kNoDll, kNameBytes);
      return drv::kOk;
    case dcmd::kCcdInfo: {
      const int request = param(p, 0);
      // Kinds 6 and 8 accept requests 0 and 3; the others accept 0 to 2.
      const bool small = d.camera_kind == 6 || d.camera_kind == 8;
      if (small ? (request != 0 && request != 3) : request > 2) return drv::kOutOfRange;
      if (request <= 1) return ccd_info(d, request, out);
      if (request == 3) {
        StatusRecord s;
        if (int st = query_status(s)) return st;
        const std::vector<uint8_t>& n = port_state().reply;
        // Request 3 packs the first four bytes of the last micro-command reply as two words, each
        // from a pair of bytes.
        out.word(0, static_cast<uint16_t>(n[0] << 4 | n[1]));
        out.word(2, static_cast<uint16_t>(n[2] << 4 | n[3]));
        return drv::kOk;
      }
      EepromRecord e;
      const int s = eeprom_read(4, e);
      // When the EEPROM cannot be read, success is still returned, with 1 at byte 10 and "-" as
      // the serial number.
      if (s != lpt::kOk && s != kEepromChecksum && s != kEepromInvalid) {
        out.word(10, 1);
        out.text(12, "-", kNameBytes);
        return drv::kOk;
      }
      out.word(0, e.bytes[kEepromOption]);
      for (size_t i = 0; i < 4; ++i) out.word(2 + 2 * i, e.word(kEepromCalibration + 2 * i));
      out.word(10, e.bytes[kEepromAntiblooming]);
      // Serial number at 12, at most 10 characters.
      out.text(12, e.serial_number(), 11);
      return drv::kOk;
    }
    case dcmd::kCommandStatus: return command_status(param(p, 0), out);
    case dcmd::kMiscControl: return misc_control(param(p, 0), param(p, 1), param(p, 2));
    case dcmd::kResyncClock:
      // The machine's tick count is never held back during a readout, so
      // there is nothing to set right.
      return drv::kOk;
    case dcmd::kReadOffset: {
      uint16_t mean = 0;
      if (int s = read_offset(param(p, 0), mean)) return s;
      out.word(0, mean);
      return drv::kOk;
    }
    case dcmd::kAuxTransmit: {
      std::vector<uint8_t> bytes;
      // Parameter 0 is the byte count, bytes from parameter 1. Unlike ao_packet, no checksum is
      // added and the reply byte is returned as it is.
      for (size_t i = 0; i < param(p, 0) && i + 1 < p.size(); ++i) bytes.push_back(static_cast<uint8_t>(p[i + 1]));
      MicroReply r;
      if (int s = micro_command(micro::kAuxTransmit, d.camera_kind, bytes, r)) return s;
      d.aux_status = r.byte;
      out.word(0, r.byte);
      return drv::kOk;
    }
    case dcmd::kAuxStatus:
      out.word(0, static_cast<uint16_t>(d.aux_status));
      return drv::kOk;
    case dcmd::kAoPosition: {
      // Each coordinate is cut to 12 bits and sent high byte first.
      const uint16_t x = param(p, 0) & 0x0FFF, y = param(p, 1) & 0x0FFF;
      return ao_packet({0xA5, 0x10, 5, 1, static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x & 0xFF),
                        static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(y & 0xFF)});
    }
    case dcmd::kAoFocus: {
      static constexpr uint8_t kFocus[4] = {3, 4, 2, 1};
      const uint16_t request = param(p, 0);
      // Requests 0 to 3 map through kFocus; any higher request is rejected.
      if (request > 3) return drv::kOutOfRange;
      return ao_packet({0xA5, 0x10, 2, 2, kFocus[request]});
    }
    case dcmd::kAoDelay:
      // Parameters 0 and 1 are the low and high words of the delay in microseconds.
      delay_us(static_cast<uint32_t>(param(p, 0)) | static_cast<uint32_t>(param(p, 1)) << 16);
      return drv::kOk;
    case dcmd::kEndReadout:
      // Ends a readout: the idle bit is set again and a cooler frozen for the readout is released.
      set_idle_bit(true);
      if (d.cooler_frozen) return freeze_cooler(false);
      return drv::kOk;
    // Accepted and ignored.
    case 26: case 29: case 30:
      return drv::kOk;
    case dcmd::kLinkStatus:
      out.word(0, d.link_up ? 1 : 0);
      out.word(2, port_state().lpt_base);
      out.word(4, static_cast<uint16_t>(d.camera_kind));
      out.dword(6, d.call_count);
      out.dword(10, d.error_count);
      return drv::kOk;
    default:
      // Numbers from 90 reach raw_access even without a link; anything outside 90..95 is unknown
      // there.
      if (command >= kRawFirst) return raw_access(command, p, out);
      return drv::kNoSuchCommand;
  }
}

}  // namespace

DriverState& driver_state() {
  // The single driver state shared by every function in this file and by the glue.
  static DriverState d;
  return d;
}

void reset_driver_state() {
  // Resets the driver state, the EEPROM copy and the port state together, so no command sees a
  // link left over from before.
  driver_state() = DriverState{};
  eeprom_copy() = default_eeprom();
  port_state() = PortState{};
}

bool dual_ccd_camera(int kind) { return dual_ccd_kind(kind); }
// Kinds 4, 5, 10 and 12 have a second (tracking) CCD; ccd_info and set_ccd_geometry use this.
bool has_tracking_ccd(int kind) { return kind == 4 || kind == 5 || kind == 10 || kind == 12; }

void set_ccd_geometry(DriverState& d) {
  // Argument order is width, height, top, leading, bottom, trailing, pixel size. For kind 4, a
  // serial length of 15+765+15 = 795 and 5+510+6 = 521 rows.
  auto g = [](int w, int h, int top, int lead, int bottom, int trail, uint16_t px) {
    return CcdGeometry{w, h, top, lead, bottom, trail, px};
  };
  switch (d.camera_kind) {
    case 4: d.ccd[0] = g(765, 510, 5, 15, 6, 15, 0x0900); break;
    case 5: d.ccd[0] = g(1530, 1020, 5, 15, 6, 15, 0x0900); break;
    case 6: d.ccd[0] = g(320, 240, 2, 14, 0, 1, 0x1000); break;
    case 8:
      d.ccd[0] = d.variant_a ? g(657, 495, 3, 26, 0, -1, 0x0740) : g(640, 480, 17, 26, 0, 16, 0x0740);
      break;
    case 9: d.ccd[0] = g(1024, 62, 1, 7, 2, 10, 0x2400); break;
    case 10: d.ccd[0] = g(512, 512, 4, 12, 4, 10, 0x2000); break;
    case 12: d.ccd[0] = g(2184, 1472, 34, 46, 4, 37, 0x0680); break;
    case 13: d.ccd[0] = g(1024, 1024, 4, 8, 4, 10, 0x2400); break;
    default: d.ccd[0] = {}; break;
  }
  // Only tracking kinds get the second geometry; for the rest it is all zero.
  d.ccd[1] = has_tracking_ccd(d.camera_kind) ? g(190, 162, 0, 6, 1, 12, kTrackingPixelWidth) : CcdGeometry{};
}

int misc_control(int fan, int shutter, int led) {
  DriverState& d = driver_state();
  // Remembered before sending, so end_exposure can re-send the fan setting even if this command
  // fails.
  d.fan = fan;
  d.shutter_command = shutter;
  d.led = led;
  // Fan in bit 4, shutter in bits 0-1, LED in bits 2-3; e.g. fan 1, shutter 2, LED 1 gives 0x16.
  uint8_t b = static_cast<uint8_t>((fan ? 0x10 : 0) | (shutter & 3) | (led & 3) << 2);
  // Kind 8 keeps only the fan bit and kind 6 always sends 0.
  if (d.camera_kind == 8) b &= 0x10;
  if (d.camera_kind == 6) b = 0;
  MicroReply r;
  const uint8_t payload[1] = {b};
  int s = micro_command(micro::kMiscControl, d.camera_kind, payload, r);
  // After a successful shutter action 3, waits 54 driver ticks before returning.
  if (s == lpt::kOk && shutter == 3) {
    const uint32_t start = driver_ticks();
    while (driver_ticks() - start < kShutterCloseTicks) pc::clock().sleep_ms(1);
  }
  return s;
}

int freeze_cooler(bool freeze) {
  DriverState& d = driver_state();
  MicroReply r;
  if (d.camera_kind == 9) {
    // Kind 9 has its own freeze command: 0x18 to freeze, 0x10 to release.
    const uint8_t payload[3] = {static_cast<uint8_t>(0x10 + (freeze ? 8 : 0)), 0, 0};
    const int s = micro_command(micro::kCoolerFreeze, 9, payload, r);
    if (s == lpt::kOk) d.cooler_frozen = freeze;
    return s;
  }
  if (!dual_ccd_camera(d.camera_kind)) return drv::kOk;
  if (freeze) {
    if (d.cooler_frozen) return drv::kOk;
    if (int s = temperature_status(r)) return s;
    // Nothing to freeze while regulation is off (word 0 is 0).
    if (!r.words[0]) return drv::kOk;
    d.frozen_setpoint = r.words[1];
    d.frozen_power = r.words[2];
    MicroReply w;
    // Saves the setpoint and power, then sends mode 2 with the saved power in the setpoint
    // position.
    const int s = micro_command(micro::kTemperature, d.camera_kind, temperature_payload(2, d.frozen_power, 255), w);
    if (s == lpt::kOk) d.cooler_frozen = true;
    return s;
  }
  if (!d.cooler_frozen) return drv::kOk;
  // Releasing restores mode 1 regulation with the saved setpoint and power.
  const int s = micro_command(micro::kTemperature, d.camera_kind,
                              temperature_payload(1, d.frozen_setpoint, d.frozen_power), r);
  if (s == lpt::kOk) d.cooler_frozen = false;
  return s;
}

int driver_command(int command, std::span<const uint16_t> params, std::span<uint8_t> results) {
  DriverState& d = driver_state();
  // Open and Close succeed at once, without the busy check or any counting.
  if (command == dcmd::kOpen || command == dcmd::kClose) return drv::kOk;
  // Without a link, only establish link, driver info, link status and the raw commands from 90 up
  // get through.
  if (!d.link_up && command != dcmd::kEstablishLink && command != dcmd::kDriverInfo &&
      command != dcmd::kLinkStatus && command < kRawFirst)
    return drv::kLinkDown;
  // Refuses a call made while another command is running.
  if (d.busy) return drv::kBusy;
  d.busy = true;
  ++d.call_count;
  // establish_link writes the enable register itself after choosing the port base.
  if (command != dcmd::kEstablishLink) reg_write(kRegEnable, 1);
  const int status = run(command, params, results);
  // Every call past the busy check is counted, and each non-zero status adds an error.
  if (status != drv::kOk) ++d.error_count;
  d.busy = false;
  return status;
}

}  // namespace tarvek
