// Identification of the attached camera, its resolution choices, firmware
// features and thermistor conversions.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "camera/camera_info.h"
#include "camera/camera_ui.h"
#include "core/program.h"
#include "core/settings.h"
#include "link/serial_link.h"

namespace tarvek {

namespace {

// A stored resolution setting equal to this value means "automatic": select_resolution then keeps
// the caller's choice instead of overriding it.
constexpr int kAutoResolution = 3;
// One entry per resolution choice in each table below; select_resolution turns a choice outside
// 0..9 into 0 before indexing.
constexpr int kResolutionChoices = 10;

// QM-3 resolution choice to readout mode number, indexed by choice: choice 7 gives mode 9, choice
// 9 gives mode 4, and choices 0 and 3 both give mode 1.
constexpr std::array<int16_t, kResolutionChoices> kQM3Modes = {1, 2, 3, 1, 5, 6, 7, 9, 8, 4};
// Used for the dual-CCD models and the QM-420; choices 7, 8 and 9 fall back to mode 0.
constexpr std::array<int16_t, kResolutionChoices> kParallelModes = {0, 1, 2, 0, 3, 4, 5, 0, 0, 0};
// Every other model: choice 0 gives mode 0, and any other choice gives mode 1.
constexpr std::array<int16_t, kResolutionChoices> kOtherModes = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// A feature is identified by its index in kFeatures; min_firmware is the lowest firmware word that
// can offer it.
struct Feature {
  std::string_view name;
  uint16_t min_firmware;
};
// Feature 0 needs firmware 0x0200 and feature 1 needs 0x0300; select_resolution asks for feature 1
// on choice 7 and feature 0 on choices 4, 5, 6 and 8.
constexpr std::array<Feature, 2> kFeatures = {{
    {"Spectroscopy", 0x0200},
    {"Spectroscopy-Wide X Mode", 0x0300},
}};

// Get CPU Info reply layout.
constexpr size_t kCpuCodeAt = 2;
constexpr size_t kCpuFirmwareAt = 4;
constexpr size_t kCpuNameAt = 6;
constexpr size_t kCpuNameBytes = 32;
constexpr size_t kCpuModeCountAt = 54;
// Mode records start at byte 56 and take 16 bytes each: four 16-bit words (number, width, height,
// gain), then the two 32-bit pixel sizes. Mode i starts at 56 + 16·i, so mode 2 starts at byte 88.
constexpr size_t kCpuModesAt = 56;
constexpr size_t kCpuModeBytes = 16;

// Little-endian word at offset at. A word that does not fit in the reply reads as 0, so a short
// reply gives zero fields instead of an out-of-range read. Bytes 0x34, 0x12 give 0x1234.
uint16_t le16(std::span<const uint8_t> b, size_t at) {
  return at + 1 < b.size() ? static_cast<uint16_t>(b[at] | (b[at + 1] << 8)) : 0;
}
// Built from two le16 halves, low half first; a half that does not fit counts as 0.
uint32_t le32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(le16(b, at)) | (static_cast<uint32_t>(le16(b, at + 2)) << 16);
}

// Code 7 (QM-R) is treated as no camera. Every other code passes through unchanged, including
// codes outside the model table.
int16_t camera_type_from_code(uint16_t code) {
  int16_t t = static_cast<int16_t>(code);
  return t == cam::kQMR ? cam::kNone : t;
}

}  // namespace

// One shared record, created on the first call and used by every caller.
CameraInfo& camera_info() {
  static CameraInfo info;
  return info;
}

// The name ends at the first zero byte, after 32 bytes, or at the end of the reply. A mode record
// that does not fit completely is dropped, even if the reported count is larger: a 376-byte reply
// holds at most (376 − 56) / 16 = 20 modes.
CpuInfo parse_cpu_info(std::span<const uint8_t> reply) {
  CpuInfo info;
  info.camera_code = le16(reply, kCpuCodeAt);
  info.firmware = le16(reply, kCpuFirmwareAt);
  for (size_t i = 0; i < kCpuNameBytes && kCpuNameAt + i < reply.size(); ++i) {
    char c = static_cast<char>(reply[kCpuNameAt + i]);
    if (c == 0) break;
    info.name.push_back(c);
  }
  size_t count = le16(reply, kCpuModeCountAt);
  for (size_t i = 0; i < count; ++i) {
    size_t at = kCpuModesAt + kCpuModeBytes * i;
    if (at + kCpuModeBytes > reply.size()) break;
    info.modes.push_back({le16(reply, at), le16(reply, at + 2), le16(reply, at + 4), le16(reply, at + 6),
                          le32(reply, at + 8), le32(reply, at + 12)});
  }
  return info;
}

CameraError read_camera_type() {
  std::array<uint8_t, kCpuInfoBytes> reply{};
  CameraError r = send_command(CameraCommand::GetCpuInfo, {}, reply);
  if (r == err::kCanResponse) {
    // Firmware that predates the command: an old QM-3.
    camera_info().camera_type = cam::kQM3;
    return err::kNoError;
  }
  if (r != err::kNoError) return r;
  // The type comes from the same code field that parse_cpu_info reads.
  camera_info().camera_type = camera_type_from_code(le16(reply, kCpuCodeAt));
  return err::kNoError;
}

// Sends Get ROM Version up to tries times and stops early on success or user abort; every failed
// try adds to attempt and retry_total. If tries is 0, nothing is sent and the result stays
// kTimeOut. On a serial link the packet is built once and its length is reused on every try.
CameraError identify_camera(int tries) {
  LinkState& ls = link_state();
  if (ls.type == LinkType::None) return err::kNoLinkType;
  CommandCounters& cc = command_counters();
  uint8_t word[2] = {};
  CameraError r = err::kTimeOut;
  if (ls.type == LinkType::Serial) {
    size_t length = build_packet(CameraCommand::GetRomVersion, {}, {});
    cc.last_command = CameraCommand::GetRomVersion;
    cc.attempt = 0;
    for (int t = 0; t < tries; ++t) {
      r = serial_transact(CameraCommand::GetRomVersion, length, word);
      if (r == err::kNoError) break;
      ++cc.attempt;
      ++cc.retry_total;
      if (r == err::kUserAbort) break;
    }
  } else {
    cc.last_command = CameraCommand::GetRomVersion;
    cc.attempt = 0;
    for (int t = 0; t < tries; ++t) {
      r = send_command(CameraCommand::GetRomVersion, {}, word);
      if (r == err::kNoError) break;
      ++cc.attempt;
      ++cc.retry_total;
      if (r == err::kUserAbort) break;
    }
  }
  if (r == err::kNoError) {
    // The firmware word is assembled little-endian; the camera type is read only after the ROM
    // version answered.
    cc.firmware_word = static_cast<uint16_t>(word[0] | (word[1] << 8));
    r = read_camera_type();
  }
  // The link status follows the final result, including a failure from read_camera_type.
  update_link_ok(r);
  return r;
}

CameraError refresh_camera_modes() {
  std::array<uint8_t, kCpuInfoBytes> reply{};
  CameraError r = camera_command(CameraCommand::GetCpuInfo, {}, reply);
  if (r != err::kNoError) return r;
  int type = camera_info().camera_type;
  // A type outside the table returns kNoError and changes nothing.
  if (type < 0 || type >= kModelCount) return r;
  CpuInfo info = parse_cpu_info(reply);
  CameraModel& m = model_for_update(type);
  // Updates only as many modes as the camera reported, the model's capacity (a negative capacity
  // counts as 0) and the table size all allow: 8 reported modes with capacity 6 update 6.
  size_t n = std::min(info.modes.size(), static_cast<size_t>(std::max<int16_t>(m.mode_capacity, 0)));
  n = std::min(n, m.modes.size());
  for (size_t i = 0; i < n; ++i) {
    ReadoutMode& rm = m.modes[i];
    // The reported gain is packed decimal and is converted to a number.
    rm.gain = bcd_to_value(info.modes[i].gain);
    if (type == cam::kQM420) {
      // The sizes follow the chip the camera reports (the QM-420A's is
      // larger): its full size, binned by i + 1. The camera's own modes are
      // binned already, so dividing them again would shrink them twice.
      auto div = static_cast<uint16_t>(i + 1);
      // For example, a mode 0 of 1530×1020 gives mode i = 2 a size of 510×340.
      rm.image_width = rm.readout_width = static_cast<uint16_t>(info.modes[0].width / div);
      rm.image_height = rm.readout_height = static_cast<uint16_t>(info.modes[0].height / div);
    }
  }
  if (active_ccd() == 0) {
    // The imaging CCD's antiblooming comes from the camera's EEPROM details.
    std::array<uint16_t, 1> request = {2};
    std::array<uint8_t, kCpuInfoBytes> details{};
    // The word at byte 10 of the details reply decides the kind: 1 gives fixed (2), any other
    // value gives none (1). If the command fails, the kind is left unchanged.
    if (driver_command(11, request, details) == 0) {
      m.antiblooming_kind = le16(details, 10) == 1 ? 2 : 1;
    }
  }
  return r;
}

// An unknown feature index returns false without a message. Support needs three things: the
// firmware word at least the feature's minimum, bit 0 set, and a QM-3 attached. So 0x0301 supports
// both features, and 0x0300 supports neither.
bool firmware_supports(int feature, bool announce) {
  if (feature < 0 || feature >= static_cast<int>(kFeatures.size())) return false;
  const Feature& f = kFeatures[static_cast<size_t>(feature)];
  uint16_t v = firmware_word();
  bool firmware_ok = v >= f.min_firmware && (v & 1);
  bool model_lacks = camera_info().camera_type != cam::kQM3;
  bool supported = firmware_ok && !model_lacks;
  if (!supported && announce) {
    char text[200];
    std::snprintf(text, sizeof text, "The %s does not support %s.  The standard mode will be used instead.",
                  model_lacks ? "attached CCD Camera" : "Firmware in your Camera",
                  std::string(f.name).c_str());
    message_box(0, text);
  }
  return supported;
}

// A stored non-automatic setting overrides the caller's choice. An unidentified type is treated as
// automatic. resolution_choice is recorded before the firmware check, so it keeps the requested
// choice even when the readout mode falls back to choice 0.
void select_resolution(int choice, bool announce) {
  CameraInfo& ci = camera_info();
  const int type = ci.camera_type;
  const bool known = type >= 0 && type < kModelCount;
  int stored = known ? settings().Resolution_mode[static_cast<size_t>(type)] : kAutoResolution;
  if (stored != kAutoResolution) choice = stored;
  if (choice < 0 || choice >= kResolutionChoices) choice = 0;
  ci.resolution_choice = static_cast<int16_t>(choice);
  if (type == cam::kQM3 && choice >= 4 && choice <= 8) {
    int feature = choice == 7 ? 1 : 0;
    // The message appears only when a stored setting forced the choice. On refusal the stored
    // setting is reset to 0, so the next call does not ask again.
    if (!firmware_supports(feature, announce && stored != kAutoResolution)) {
      settings().Resolution_mode[static_cast<size_t>(type)] = 0;
      choice = 0;
    }
  }
  int16_t mode;
  if (type == cam::kQM3) {
    mode = kQM3Modes[static_cast<size_t>(choice)];
  } else if (is_dual_ccd(type) || type == cam::kQM420) {
    mode = kParallelModes[static_cast<size_t>(choice)];
    // On the tracking CCD of a dual-CCD camera, any nonzero choice reads in mode 1.
    if (is_dual_ccd(type) && active_ccd() == 1 && choice != 0) mode = 1;
  } else {
    mode = kOtherModes[static_cast<size_t>(choice)];
  }
  ci.readout_mode = mode;
}

// Zero counts give 99.99, and code 14 (just past the table) or no camera gives 0. A setpoint
// conversion adds 8 counts except on the QM-2, QM-3 and QM-X, and counts at full scale or above
// give −99. The bridge formula gives the resistance; it is 25 °C at resistance 3, and each
// therm_span degrees colder multiplies the resistance by therm_ratio. For a QM-2, 2033 counts give
// a resistance of about 3.0, so about 25 °C.
double to_celsius(uint16_t counts, int type, bool for_setpoint) {
  if (counts == 0) return 99.99;
  if (type == 14 || type == cam::kNone) return 0.0;
  const CameraModel& m = model(type);
  double c = (for_setpoint && type != cam::kQM2 && type != cam::kQM3 && type != cam::kQMX) ? 8.0 : 0.0;
  if (counts > m.therm_full_scale - 1) return -99.0;
  double r = m.therm_bridge / (m.therm_full_scale / (counts + c) - 1.0);
  return 25.0 - m.therm_span * std::log(r / 3.0) / std::log(m.therm_ratio);
}

// The inverse of to_celsius without the setpoint offset. The result is clamped to 0..full scale −
// 1; for a QM-2, 25 °C gives 8192 / (9.09 / 3 + 1) ≈ 2032 counts.
uint16_t to_setpoint_counts(double celsius, int type) {
  if (type == cam::kQM1X || type == 14 || type == cam::kNone) return 0;
  const CameraModel& m = model(type);
  // A model without thermistor constants has no setpoint to convert.
  if (m.therm_full_scale <= 0 || m.therm_span == 0 || m.therm_ratio <= 0) return 0;
  double r = 3.0 * std::exp(std::log(m.therm_ratio) * (25.0 - celsius) / m.therm_span);
  double counts = m.therm_full_scale / (m.therm_bridge / r + 1.0);
  counts = std::clamp(counts, 0.0, m.therm_full_scale - 1.0);
  return static_cast<uint16_t>(counts);
}

// Fixed constants: a 12-bit reading (4096 full scale), a 3.01 bridge, and one degree for each
// factor of 1.0385 in resistance. For example, 2048 counts give a resistance of 3.01 and about
// 24.9 °C.
double ambient_to_celsius(uint16_t counts) {
  if (counts > 4095) return -99.0;
  if (counts == 0) return 99.99;  // an open sensor: no resistance to convert
  double r = 3.01 / (4096.0 / counts - 1.0);
  return 25.0 - std::log(r / 3.0) / std::log(1.0385);
}

}  // namespace tarvek
