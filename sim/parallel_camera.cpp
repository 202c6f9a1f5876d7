/*
 * Simulates a parallel-port camera at the register level: each rising strobe in a host data byte
 * latches a nibble into one of eight registers, and the host reads back a status byte. Register 6
 * bit 0 enables the rest; writes to registers 0 and 1 move rows on the CCDs, while register 3
 * starts conversions, frames command packets nibble by nibble and shifts reply nibbles out by
 * toggling. A finished packet goes to process(), which runs exposures through the Ccd physics into
 * the ClockedCcd that the host then clocks out, and also handles the cooler, relays, filter
 * pulses, EEPROM and status. Time is the injected millisecond clock measured from its first
 * reading, and each reading advances the mount and the cooler.
 */
#include "sim/parallel_camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sim {

namespace {

// The reply bytes kAck, kNak and kCan are those of the serial line (wire.h).
constexpr uint8_t kStrobe = 0x80;
// The three low status bits read as 1 in every status byte the enabled camera returns.
constexpr uint8_t kLowStatusBits = 0x07;  // unused status lines read high
// Returned when the camera is absent or register 6 bit 0 is clear.
constexpr uint8_t kFloating = 0x7F;

// Register 3 bits.
constexpr uint8_t kToggle = 0x01, kReadRequest = 0x02, kStartOfPacket = 0x04, kConvert = 0x08;
// Register 3 bit 2 also selects the tracking CCD for clocking.
constexpr uint8_t kTrackingSelect = 0x04;

// Controller families (bits 12-15 of the identity word).
constexpr int kFamilyDual = 0, kFamilyQM2C = 1, kFamilyQM420 = 3, kFamilyQMK = 4;

// The status byte while the shutter works after a start.
constexpr uint8_t kShutterWorking = 9;

// Counts and bias of the tracking CCD, used both for its ClockedCcd and for tracking_model.
constexpr double kTrackingGain = 1.3;
constexpr double kTrackingBias = 100.0;

// Code 13 counts as dual but is left out of has_tracking, so it never gets a tracking CCD.
bool dual(int code) { return code == 4 || code == 5 || code == 10 || code == 12 || code == 13; }
bool has_tracking(int code) { return code == 4 || code == 5 || code == 10 || code == 12; }

// The QM-420A shares code 8 and is picked out by name; code 13 and any unlisted code take the
// default geometry.
CcdGeometry imaging_geometry(const SimModel& m) {
  const bool variant_a = m.name == "QM-420A";
  switch (m.code) {
    case 4: return {765, 510, 5, 6, 15, 15};
    case 5: return {1530, 1020, 5, 6, 15, 15};
    case 6: return {320, 240, 2, 0, 14, 1};
    case 8: return variant_a ? CcdGeometry{657, 495, 3, 0, 26, -1} : CcdGeometry{640, 480, 17, 0, 26, 16};
    case 9: return {1024, 62, 1, 2, 7, 10};
    case 10: return {512, 512, 4, 4, 12, 10};
    case 12: return {2184, 1472, 34, 4, 46, 37};
    default: return {1024, 1024, 4, 4, 8, 10};  // 13
  }
}

const CcdGeometry kTrackingGeometry{190, 162, 0, 1, 6, 12};

int family(int code) {
  switch (code) {
    case 6: return kFamilyQM2C;
    case 8: return kFamilyQM420;
    case 9: return kFamilyQMK;
    default: return kFamilyDual;
  }
}

// 12-bit converters: the QM-420 and the QM-K read three nibbles.
uint32_t converter_max(const SimModel& m) {
  if ((m.code == 8 && m.name != "QM-420A")) return 4095;
  return 65535;
}

void put16le(std::array<uint8_t, ParallelCamera::kEepromBytes>& e, int at, uint16_t v) {
  e[static_cast<size_t>(at)] = static_cast<uint8_t>(v & 0xFF);
  e[static_cast<size_t>(at) + 1] = static_cast<uint8_t>(v >> 8);
}

// The one's complement of the 16-bit sum of bytes 2 onward, so the two bytes at 0 and 1 that hold
// it are outside the sum.
uint16_t eeprom_checksum(const std::array<uint8_t, ParallelCamera::kEepromBytes>& e) {
  uint16_t sum = 0;
  for (int i = 2; i < ParallelCamera::kEepromBytes; ++i) sum = static_cast<uint16_t>(sum + e[static_cast<size_t>(i)]);
  return static_cast<uint16_t>(~sum);
}

// Per-CCD exposure state, index 0 for the imaging CCD and 1 for the tracking CCD.
struct Exposure {
  bool running = false;
  double start_s = 0.0, duration_s = 0.0;
  bool light = true;
  bool antiblooming = false;
};

}  // namespace

struct ParallelCamera::Impl {
  // Members are built in declaration order, so the copies physics_model and tracking_model exist
  // before the comma expressions adjust them and the two Ccd objects read them; the imaging
  // physics runs without read noise, which the ClockedCcd is given in counts instead.
  Impl(const ParallelCameraOptions& o, std::function<uint64_t()> clock)
      : model(pick(o.model)),
        physics_model(model),
        tracking_model(model),
        world(o.world),
        busy_polls(o.busy_polls),
        now_ms(std::move(clock)),
        sky(o.seed, half_size(), o.world.stars_per_sq_degree),
        mount(o.world.mount),
        cooler(model, o.world.ambient_c),
        imaging_physics((physics_model.read_noise_e = 0.0, physics_model), o.seed),
        tracking_physics((set_tracking(), tracking_model), o.seed ^ 0x545243ull),
        imaging(imaging_geometry(model), false, 65000.0, model.bias_adu, model.read_noise_e / model.modes[0].gain,
                converter_max(model), o.seed),
        rng(o.seed ^ 0x50434dull),
        ao(o.ao),
        builtin(o.filter, model.code),
        jitter(o.seed, o.tilt_jitter_arcsec, o.tilt_jitter_hz) {
    // The lambda captures this, so the mount adds adaptive-optics tilt and jitter to every
    // pointing for as long as Impl lives.
    mount.set_beam([this](double t) {
      const SkyOffset a = ao.tilt(t), j = jitter.at(t);
      return SkyOffset{a.east + j.east, a.north + j.north};
    });
    // Only codes 4, 5, 10 and 12 get a tracking CCD; elsewhere tracking stays null and each
    // tracking path falls back to the imaging CCD.
    if (has_tracking(model.code))
      tracking = std::make_unique<ClockedCcd>(kTrackingGeometry, true, 65000.0, kTrackingBias,
                                              model.read_noise_e / kTrackingGain, 65535, o.seed ^ 0x7472ull);
    default_eeprom();
  }

  // Unknown or serial names fall back to the QM-4.
  static const SimModel& pick(const std::string& name) {
    const SimModel* m = find_model(name);
    if (!m || m->serial) m = find_model("QM-4");
    return *m;
  }
  double half_size() const {
    const auto& m0 = model.modes[0];
    const double w = std::hypot(m0.image_width * m0.pixel_width_mm, m0.image_height * m0.pixel_height_mm);
    // The chip diagonal in mm is turned into arcseconds through the focal length (206264.806
    // arcsec per radian), then halved, with 600 arcsec of margin added.
    return w * 206264.806 / world.optics.focal_length_mm / 2.0 + 600.0;
  }
  void set_tracking() {
    tracking_model.read_noise_e = 0.0;
    tracking_model.bias_adu = kTrackingBias;
    tracking_model.modes = {SimReadoutMode{190, 162, 190, 162, kTrackingGain, 0.01375, 0.016}};
  }
  // The checksum is written last because it covers every other byte; sizeof serial includes the
  // terminating zero, so the text fills bytes 22 to 30.
  void default_eeprom() {
    eeprom.fill(0);
    eeprom[2] = 1;
    eeprom[3] = static_cast<uint8_t>(dual(model.code) ? model.code : 4);
    eeprom[4] = model.code == 12 ? 1 : 0;  // the QM-7's imaging CCD has antiblooming gates
    put16le(eeprom, 8, 0x0130);
    put16le(eeprom, 12, static_cast<uint16_t>(packed_decimal(model.modes[0].gain, 4)));
    const char serial[] = "SIM-0417";
    for (size_t i = 0; i < sizeof serial; ++i) eeprom[22 + i] = static_cast<uint8_t>(serial[i]);
    put16le(eeprom, 0, eeprom_checksum(eeprom));
  }

  // The first reading fixes the epoch, and without a clock every time is 0; advancing here keeps
  // the mount and cooler current before any command uses them.
  double now_s() {
    const uint64_t ms = now_ms ? now_ms() : 0;
    if (!epoch_set) {
      epoch_ms = ms;
      epoch_set = true;
    }
    const double t = static_cast<double>(ms - epoch_ms) / 1000.0;
    mount.advance(t);
    cooler.advance(t);
    return t;
  }

  // --- the register file ---
  void write_data(uint8_t v) {
    // Only a rising bit 7 latches, with bits 4-6 picking the register and bits 0-3 the value: 0x35
    // then 0xB5 latches 5 into register 3. data is updated even while absent so edges stay
    // correct.
    const bool rising = (v & kStrobe) && !(data & kStrobe);
    data = v;
    if (faults.absent) return;
    if (rising) latch((v >> 4) & 7, v & 0x0F);
  }

  // Bit 7 is busy or handshake and bits 3-6 a nibble; with a read request it is the reply nibble,
  // otherwise one nibble of the last conversion picked by data bits 4-5, busy for busy_polls reads
  // after a convert.
  uint8_t read_status() {
    if (faults.absent || !(regs[6] & 1)) return kFloating;
    uint8_t nibble, busy;
    if (regs[3] & kReadRequest) {
      nibble = out_nibble;
      busy = handshake;
    } else {
      const ClockedCcd& c = (last_tracking && tracking) ? *tracking : imaging;
      nibble = static_cast<uint8_t>((c.conversion() >> (4 * ((data >> 4) & 3))) & 0x0F);
      busy = busy_left > 0 ? 1 : 0;
      if (busy_left > 0) --busy_left;
    }
    return static_cast<uint8_t>((busy << 7) | (nibble << 3) | kLowStatusBits);
  }

  // Register 6 is always writable and gates the others; ignored writes still count in
  // register_writes.
  void latch(int reg, uint8_t value) {
    ++register_writes;
    if (reg == 6) {
      regs[6] = value;
      return;
    }
    if (!(regs[6] & 1)) return;
    const uint8_t old = regs[static_cast<size_t>(reg)];
    regs[static_cast<size_t>(reg)] = value;
    switch (reg) {
      case 0: horizontal(old, value); break;
      case 1: vertical(old, value); break;
      case 3: handshake_register(old, value); break;
      default: break;
    }
  }

  // Cells per horizontal clock for the setting in register 0.
  int cells_per_clock(bool on_tracking) const {
    const uint8_t r0 = regs[0];
    if (on_tracking) return r0 == 8 ? 10 : 1;
    if (model.code == 6 || model.code == 8) return r0 == 1 ? 10 : 1;
    switch (r0) {
      case 8: return 10;
      case 4: return 2;
      case 12: return 3;
      default: return 1;
    }
  }

  // A tracking row moves on a 15-to-14 change of register 0 while register 3 selects the tracking
  // CCD.
  void horizontal(uint8_t old, uint8_t value) {
    // The tracking CCD's vertical phases share register 0 while it is selected.
    if (tracking && (regs[3] & kTrackingSelect) && old == 15 && value == 14) tracking->shift_rows(1);
  }

  // Codes 6 and 8 move one row on a 6-to-4 change; the others collect phases until a return to 0:
  // for code 4, writes 1, 2, 1, 0 move a row forward and 2, 1, 2, 0 move it back, with the order
  // swapped on code 12.
  void vertical(uint8_t old, uint8_t value) {
    if (model.code == 6 || model.code == 8) {
      if (old == 6 && value == 4) imaging.shift_rows(1);
      return;
    }
    // Two phases in bits 0 and 1: a row moves on base, A, B, A, base; the
    // same steps in the other order push it back.
    const int phase = value & 3;
    if (phase == last_phase) return;
    last_phase = phase;
    if (phase != 0) {
      // Repeats are skipped above, and at most four steps are kept, so a longer sequence matches
      // nothing and is cleared at base.
      if (phase_steps.size() < 4) phase_steps.push_back(phase);
      return;
    }
    const int a = model.code == 12 ? 2 : 1, b = model.code == 12 ? 1 : 2;
    if (phase_steps == std::vector<int>{a, b, a}) imaging.shift_rows(1);
    else if (phase_steps == std::vector<int>{b, a, b}) imaging.shift_rows(-1);
    phase_steps.clear();
  }

  // A rising convert bit clocks the selected CCD once and starts the busy count. A rising
  // start-of-packet resets the receiver and returns, so its toggle is not taken as a nibble; after
  // that each toggle change takes register 2 as the next nibble or moves the reply along.
  void handshake_register(uint8_t old, uint8_t value) {
    if ((value & kConvert) && !(old & kConvert)) {
      const bool on_tracking = (value & kTrackingSelect) && tracking;
      ClockedCcd& c = on_tracking ? *tracking : imaging;
      c.clock(cells_per_clock(on_tracking));
      last_tracking = on_tracking;
      busy_left = busy_polls;
    }
    if ((value & kStartOfPacket) && !(old & kStartOfPacket)) {
      // A new packet: the receiver starts over, ready at the toggle's level.
      receiving = true;
      packet.clear();
      handshake = value & kToggle;
      return;
    }
    if (((value ^ old) & kToggle) == 0) return;
    const uint8_t toggle = value & kToggle;
    if (receiving) {
      if (faults.no_handshake) return;
      packet.push_back(regs[2]);
      handshake = toggle;
      if (packet_complete()) {
        reply.clear();
        process();
        if (!faults.reply_instead.empty()) reply = faults.reply_instead;
        ++sent_packets;
        receiving = false;
        reply_index = 0;
        out_nibble = reply.empty() ? 0 : reply[0];
      }
    } else {
      if (faults.stop_after_reply_nibbles >= 0 && reply_index + 1 > faults.stop_after_reply_nibbles) return;
      // The index stops at the last nibble, so extra toggles keep presenting it.
      if (reply_index + 1 < static_cast<int>(reply.size())) ++reply_index;
      out_nibble = reply[static_cast<size_t>(reply_index)];
      handshake = toggle;
    }
  }

  // A packet is A, 5, code, byte count, then two nibbles per byte; code 11 carries its count in
  // nibbles 4 and 5. A bad header completes at once and is answered with NAK; code 4 with five
  // bytes completes at 14 nibbles.
  bool packet_complete() const {
    const size_t n = packet.size();
    if (n >= 1 && packet[0] != 0xA) return true;  // answered with NAK
    if (n >= 2 && packet[1] != 0x5) return true;
    if (n < 4) return false;
    if (packet[2] == 11) {
      if (n < 6) return false;
      return n >= 6 + 2 * static_cast<size_t>(packet[4] << 4 | packet[5]);
    }
    return n >= 4 + 2 * static_cast<size_t>(packet[3]);
  }

  // Data byte i is the nibble pair at 4 + 2i, high nibble first; nibbles not yet received read as
  // 0.
  uint8_t byte(size_t i) const {
    const size_t at = 4 + 2 * i;
    return at + 1 < packet.size() ? static_cast<uint8_t>(packet[at] << 4 | packet[at + 1]) : 0;
  }

  void answer(uint8_t b) {
    reply = {static_cast<uint8_t>(b >> 4), static_cast<uint8_t>(b & 0xF)};
  }
  // Only the low nibble of the length is sent in the header.
  void answer_data(int code, const std::vector<uint8_t>& bytes) {
    const size_t m = bytes.size() + (faults.wrong_length ? 1 : 0);
    reply = {0xA, 0x5, static_cast<uint8_t>(code & 0xF), static_cast<uint8_t>(m & 0xF)};
    for (uint8_t b : bytes) {
      reply.push_back(b >> 4);
      reply.push_back(b & 0xF);
    }
    if (faults.wrong_length) {
      reply.push_back(0);
      reply.push_back(0);
    }
  }

  // The auxiliary port: the bytes go out to whatever hangs on it, and the
  // answer is how many it took. The tip/tilt unit takes A5 10, a length, a
  // function, the data and a checksum; function 1 is a position (x, y as
  // big-endian 12-bit words).
  void auxiliary(double t) {
    // The count may exceed the nibbles sent; missing bytes read as 0. Without the unit the reply
    // says no bytes were taken, and with it the count is echoed even when the frame is not
    // recognised.
    const size_t count = static_cast<size_t>(packet[4] << 4 | packet[5]);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i) {
      const size_t at = 6 + 2 * i;
      bytes.push_back(at + 1 < packet.size() ? static_cast<uint8_t>(packet[at] << 4 | packet[at + 1]) : 0);
    }
    if (!ao.options().present) {
      answer_data(11, {0});
      return;
    }
    uint8_t sum = 0;
    // The checksum is the 8-bit sum of every byte but the last.
    for (size_t i = 0; i + 1 < bytes.size(); ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    const bool framed = bytes.size() >= 5 && bytes[0] == 0xA5 && bytes[1] == 0x10 && bytes.back() == sum;
    if (framed && bytes[3] == 1 && bytes.size() >= 9)
      ao.command((bytes[4] << 8 | bytes[5]) & 0x0FFF, (bytes[6] << 8 | bytes[7]) & 0x0FFF, t);
    answer_data(11, {static_cast<uint8_t>(count)});
  }

  // --- the controller ---
  void process() {
    if (packet[0] != 0xA || packet.size() < 2 || packet[1] != 0x5) {
      answer(kNak);
      return;
    }
    const int code = packet[2];
    // The code is a single nibble, so counts has room for every code.
    ++counts[static_cast<size_t>(code)];
    const double t = now_s();
    const int kind = model.code;
    switch (code) {
      case 0: start_exposure(t); answer(kAck); break;
      case 1: {
        // Codes 6 and 8 have one CCD; the others pick it with bit 0 of the first byte.
        const int ccd = (kind == 6 || kind == 8) ? 0 : (byte(0) & 1);
        end_exposure(ccd, t);
        answer(kAck);
        break;
      }
      case 2:
        // On code 9, bit 3 freezes the present drive with regulation off; clearing it restores the
        // regulation state saved by the last regulate.
        if (kind == 9 && byte(0) >= 0x10) {
          frozen = (byte(0) & 0x08) != 0;
          if (frozen) {
            frozen_drive = cooler.drive();
            cooler.regulate(false, cooler.setpoint());
            cooler.set_fixed_drive(frozen_drive);
          } else {
            cooler.regulate(frozen_regulating, cooler.setpoint());
          }
        } else {
          regulate(byte(0), byte(1), byte(2));
        }
        answer(kAck);
        break;
      case 3: {
        const double ccd = thermistor_counts(model, cooler.temperature());
        const double r = 3.0 * std::pow(1.0385, 25.0 - cooler.ambient());
        // A fixed bridge on a 4096 scale: at 25 degC ambient r is 3, giving 4096 / 2.0033, about
        // 2045, sent as 127 after dividing by 16.
        const double ambient = 4096.0 / (3.01 / r + 1.0);
        answer_data(3, {static_cast<uint8_t>(cooler.regulating() ? 1 : 0), setpoint_byte,
                        static_cast<uint8_t>(std::clamp(ccd / 16.0, 0.0, 255.0)),
                        static_cast<uint8_t>(std::clamp(ambient / 16.0, 0.0, 255.0)),
                        static_cast<uint8_t>(std::clamp(cooler.drive(), 0, 255))});
        break;
      }
      case 4: {
        // Relay times are bytes of hundredths, times 16 when byte 4 is set: 10 gives 0.1 s or 1.6
        // s; the auxiliary relay always stays 0.
        const int scale = byte(4) ? 16 : 1;
        mount.activate({byte(0) * scale, byte(1) * scale, byte(2) * scale, byte(3) * scale, 0}, t);
        answer(kAck);
        break;
      }
      case 5: {
        const int count = byte(0);
        // Width is the 16-bit word plus 9 us and the period adds the gap word and 38 us: count 3,
        // width word 1000 and gap 500 give 1547 us, busy for 4.641 ms.
        const int width = (byte(1) << 8 | byte(2)) + 9;
        const int period = width + (byte(3) << 8 | byte(4)) + 38;
        if (count > 0 && (byte(1) | byte(2))) wheel.pulse(count, width, t);
        else builtin.command(count, byte(3) << 8 | byte(4), t);
        pulses_until_s = t + count * period / 1e6;
        answer(kAck);
        break;
      }
      case 6: {
        // Family in bits 12-15 over the low 12 bits of the ROM word: the QM-420 gives 0x3121.
        const uint16_t m = static_cast<uint16_t>(family(kind) << 12 | (model.usual_rom & 0x0FFF));
        answer_data(6, {static_cast<uint8_t>(m >> 8), static_cast<uint8_t>(m & 0xFF)});
        break;
      }
      case 7: {
        const uint8_t address = byte(0);
        // Only the low five address bits are used; bit 7 selects a read, and a write stores byte 1
        // without updating the checksum.
        const size_t at = address & 0x1F;
        if (address & 0x80) {
          uint8_t b = eeprom[at];
          if (faults.bad_eeprom_checksum && at == 0) b ^= 0x5A;
          answer_data(7, {b});
        } else {
          eeprom[at] = byte(1);
          answer(kAck);
        }
        break;
      }
      case 8:
        // Bit 4 is the fan, bits 0-1 the shutter command and bits 2-3 the LED.
        fan = (byte(0) & 0x10) != 0;
        shutter_command = byte(0) & 3;
        // 1 holds the shutter open until 2 or 3 gives it back to the
        // exposures; 0 leaves it as it is.
        if (shutter_command == 1) shutter_held_open = true;
        else if (shutter_command != 0) shutter_held_open = false;
        led = (byte(0) >> 2) & 3;
        answer(kAck);
        break;
      case 9: answer_data(9, status_record(t)); break;
      case 11: auxiliary(t); break;
      case 12: answer(kAck); break;
      default: answer(kCan); break;
    }
  }

  // The level is a setpoint in thermistor counts divided by 16; mode 1 regulates to it, mode 2
  // uses it as a fixed drive and keeps the old setpoint byte, and any other mode turns cooling
  // off. Each call also clears the freeze.
  void regulate(uint8_t mode, uint8_t level, uint8_t power) {
    (void)power;
    setpoint_byte = mode == 2 ? setpoint_byte : level;
    const double setpoint_c = thermistor_celsius(model, level * 16.0);
    frozen = false;
    switch (mode) {
      case 1:
        cooler.regulate(true, setpoint_c);
        frozen_regulating = true;
        break;
      case 2:
        cooler.regulate(false, cooler.setpoint());
        cooler.set_fixed_drive(level);
        frozen_regulating = false;
        break;
      default:
        cooler.regulate(false, setpoint_c);
        cooler.set_fixed_drive(0);
        frozen_regulating = false;
        break;
    }
  }

  void start_exposure(double t) {
    const int kind = model.code;
    // A 24-bit count of hundredths, high byte first: 00 01 F4 is 500, or 5 s.
    const uint32_t hundredths = static_cast<uint32_t>(byte(0)) << 16 | byte(1) << 8 | byte(2);
    const uint8_t flags = byte(3);
    int ccd = 0;
    bool light = !covered;
    // Flags bit 4 picks the CCD, bits 2-3 the shutter action and bits 0-1 antiblooming; action 1
    // exposes to light, while 2 and 3 keep it dark.
    if (dual(kind) || kind == 9) {
      ccd = (flags >> 4) & 1;
      const int action = (flags >> 2) & 3;
      // Without a shutter action the CCD sees light only while the shutter
      // stands open: held open, or open for a light exposure of the other CCD.
      light = action == 1 || (action == 0 && !covered && shutter_open(t));
      shutter_state = light ? 1 : 2;
      status_byte = kShutterWorking;
    } else {
      // These controllers clear their own CCD as the exposure starts.
      imaging.flush();
    }
    if (kind == 9) imaging.flush();
    // With no tracking CCD, an exposure asked for CCD 1 runs on the imaging CCD.
    if (ccd == 1 && !tracking) ccd = 0;
    Exposure& e = exposures[static_cast<size_t>(ccd)];
    e.running = true;
    e.start_s = t;
    e.duration_s = hundredths / 100.0;
    e.light = light;
    e.antiblooming = (flags & 3) != 0 || imaging_abg();
  }

  // Open while held open or while a light imaging exposure is still within its duration.
  bool shutter_open(double t) const {
    if (shutter_held_open) return true;
    const Exposure& e = exposures[0];
    return e.running && e.light && t < e.start_s + e.duration_s;
  }

  bool imaging_abg() const { return eeprom[4] == 1 || model.code == 8; }

  // Nothing happens when this CCD has no exposure running. The light is computed only now, over
  // the time actually exposed, is added to the ClockedCcd charge the host then clocks out, and is
  // kept with its span for tests.
  void end_exposure(int ccd, double t) {
    Exposure& e = exposures[static_cast<size_t>(ccd)];
    if (!e.running) return;
    e.running = false;
    ExposureSetup s;
    const bool on_tracking = ccd == 1 && tracking;
    const SimReadoutMode& m = on_tracking ? tracking_model.modes[0] : model.modes[0];
    s.mode = 0;
    s.width = m.image_width;
    s.height = m.image_height;
    s.start_s = e.start_s;
    // Clamped, so ending late still gives the requested time and ending early gives less.
    s.duration_s = std::clamp(t - e.start_s, 0.0, e.duration_s);
    s.light = e.light;
    s.ccd_temp_c = cooler.temperature();
    s.antiblooming = e.antiblooming;
    s.transmission = mean_cloud_transmission(s.start_s, s.duration_s) * builtin.transmission(s.start_s, s.duration_s);
    s.band = builtin.band();
    frame.assign(static_cast<size_t>(m.image_width) * m.image_height, 0);
    if (on_tracking) {
      tracking_physics.expose(s, sky, mount, world.optics, frame, nullptr);
      tracking->add_image(frame);
    } else {
      imaging_physics.expose(s, sky, mount, world.optics, frame, nullptr);
      imaging.add_image(frame);
    }
    last[static_cast<size_t>(on_tracking ? 1 : 0)] = frame;
    spans[static_cast<size_t>(on_tracking ? 1 : 0)] = {s.start_s, s.duration_s};
    shutter_state = 0;
  }

  // A cloud passing during the exposure dims it by the light it let through.
  double mean_cloud_transmission(double start_s, double duration_s) const {
    constexpr int kSamples = 16;
    double through = 0.0;
    // Samples at midpoints: a 10 s exposure is sampled at 0.3125 s, 0.9375 s and so on.
    for (int k = 0; k < kSamples; ++k)
      through += cloud_transmission(world.optics, start_s + duration_s * (k + 0.5) / kSamples);
    return through / kSamples;
  }

  // Codes 6 and 8 return two bytes; the others return three, with the relays moved to the high
  // nibble in reverse order and 0x06 set while pulses or the wheel run. An exposure shows 2 only
  // until its duration passes, ended or not.
  std::vector<uint8_t> status_record(double t) {
    const int kind = model.code;
    auto state = [&](int ccd) {
      const Exposure& e = exposures[static_cast<size_t>(ccd)];
      return e.running && t < e.start_s + e.duration_s ? 2 : 0;
    };
    const int relays = mount.relay_bits(t);  // +X 8, -X 4, +Y 2, -Y 1: relays 1 to 4
    const bool pulsing = t < pulses_until_s || wheel.moving(t);
    if (kind == 6 || kind == 8) {
      const uint8_t s0 = static_cast<uint8_t>(state(0) | builtin.status_bits(t));
      const uint8_t s1 = static_cast<uint8_t>((relays & 0x0F) | (kind == 8 && fan ? 0x10 : 0));
      return {s0, s1};
    }
    const uint8_t s0 = static_cast<uint8_t>(state(0) | state(1) << 2 | shutter_state << 4 | led << 6);
    uint8_t s1 = static_cast<uint8_t>((relays & 8 ? 0x10 : 0) | (relays & 4 ? 0x20 : 0) | (relays & 2 ? 0x40 : 0) |
                                      (relays & 1 ? 0x80 : 0));
    if (fan) s1 |= 0x01;
    if (pulsing) s1 |= 0x06;
    return {s0, s1, status_byte};
  }

  const SimModel& model;
  SimModel physics_model, tracking_model;
  WorldOptions world;
  int busy_polls;
  std::function<uint64_t()> now_ms;
  uint64_t epoch_ms = 0;
  bool epoch_set = false;
  StarField sky;
  Mount mount;
  Cooler cooler;
  FilterWheel wheel;
  Ccd imaging_physics, tracking_physics;
  ClockedCcd imaging;
  std::unique_ptr<ClockedCcd> tracking;
  Rng rng;
  AoUnit ao;
  ParallelWheel builtin;
  TiltJitter jitter;
  ParallelFaults faults;
  std::array<uint8_t, kEepromBytes> eeprom{};

  uint8_t data = 0, control = 0;
  std::array<uint8_t, 8> regs{};
  std::vector<int> phase_steps;
  int last_phase = 0;
  int busy_left = 0;
  bool last_tracking = false;

  // True until a reply is ready, then false until the next start-of-packet.
  bool receiving = true;
  std::vector<uint8_t> packet, reply;
  int reply_index = 0;
  uint8_t out_nibble = 0, handshake = 0;
  uint64_t sent_packets = 0, register_writes = 0;
  std::array<uint64_t, 16> counts{};

  std::array<Exposure, 2> exposures{};
  std::vector<uint16_t> frame;
  std::array<std::vector<uint16_t>, 2> last;
  std::array<ParallelCamera::ExposureSpan, 2> spans{};
  bool covered = false;
  bool fan = false, frozen = false, frozen_regulating = false;
  bool shutter_held_open = false;
  int frozen_drive = 0;
  int shutter_state = 0, shutter_command = 0, led = 0;
  uint8_t status_byte = 0, setpoint_byte = 0;
  double pulses_until_s = 0.0;
};

ParallelCamera::ParallelCamera(const ParallelCameraOptions& o, std::function<uint64_t()> now_ms)
    : impl_(std::make_unique<Impl>(o, std::move(now_ms))) {}
ParallelCamera::~ParallelCamera() = default;

void ParallelCamera::write_data(uint8_t value) { impl_->write_data(value); }
uint8_t ParallelCamera::read_status() { return impl_->read_status(); }
void ParallelCamera::write_control(uint8_t value) { impl_->control = value; }
ParallelFaults& ParallelCamera::faults() { return impl_->faults; }
const SimModel& ParallelCamera::model() const { return impl_->model; }
ClockedCcd& ParallelCamera::imaging_ccd() { return impl_->imaging; }
ClockedCcd* ParallelCamera::tracking_ccd() { return impl_->tracking.get(); }
std::array<uint8_t, ParallelCamera::kEepromBytes>& ParallelCamera::eeprom() { return impl_->eeprom; }
Cooler& ParallelCamera::cooler() { return impl_->cooler; }
Mount& ParallelCamera::mount() { return impl_->mount; }
AoUnit& ParallelCamera::ao_unit() { return impl_->ao; }
ParallelWheel& ParallelCamera::builtin_filter() { return impl_->builtin; }
double ParallelCamera::now_s() { return impl_->now_s(); }
StarField& ParallelCamera::sky() { return impl_->sky; }
OpticsOptions& ParallelCamera::optics() { return impl_->world.optics; }
Ccd& ParallelCamera::imaging_physics() { return impl_->imaging_physics; }
bool ParallelCamera::fan_on() const { return impl_->fan; }
bool ParallelCamera::cooler_frozen() const { return impl_->frozen; }
uint8_t ParallelCamera::control_register() const { return impl_->control; }
// Only bit 0 of ccd is used, so any value selects one of the two frames.
const std::vector<uint16_t>& ParallelCamera::last_exposure(int ccd) const {
  return impl_->last[static_cast<size_t>(ccd & 1)];
}
ParallelCamera::ExposureSpan ParallelCamera::last_exposure_span(int ccd) const {
  return impl_->spans[static_cast<size_t>(ccd & 1)];
}
double ParallelCamera::bias(int ccd) const { return ccd == 1 ? kTrackingBias : impl_->model.bias_adu; }
uint64_t ParallelCamera::micro_commands(int code) const { return impl_->counts[static_cast<size_t>(code & 0xF)]; }
uint64_t ParallelCamera::register_writes() const { return impl_->register_writes; }
void ParallelCamera::set_covered(bool covered) { impl_->covered = covered; }

// Unlike the constructor's fallback, unknown names give false here.
bool is_parallel_model(const std::string& name) {
  const SimModel* m = find_model(name);
  return m && !m->serial;
}

}  // namespace sim
