/*
 * Simulates a serial-port camera byte by byte. `from_host` passes each byte through the line model
 * (rate mismatch, drop and bit flip faults) into a RequestParser. Complete requests go to the
 * Firmware, and each reply is queued as bytes stamped with the time they are ready. `to_host`
 * hands over the bytes whose time has come, again through the line model. Both entry points first
 * call `update`, which advances the firmware to camera time, counted from the first clock reading,
 * and falls back to the start rate when a rate change goes unconfirmed for kRateFallbackMs.
 */
#include "sim/serial_camera.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "sim/models.h"
#include "sim/rng.h"

namespace sim {

namespace {

constexpr double kBitsPerByte = 10.0;         // start, 8 data, stop
// The chance that each byte of line data has one bit flipped when the rate is above
// `corrupt_above_baud`.
constexpr double kLineNoisePerByte = 1.0 / 150.0;
constexpr double kMismatchDropChance = 0.3;   // a wrong-rate byte often yields no byte at all
// The ROM version used when old firmware is asked for and no version is given.
constexpr uint16_t kOldRom = 0x0206;

// Noise from a wrong rate: never a byte the other side would take for a
// frame start or an acknowledgement.
uint8_t noise_byte(Rng& rng) {
  for (;;) {
    const auto b = static_cast<uint8_t>(rng.below(256));
    // Redraws until the byte is none of the four protocol bytes; 252 of the 256 values pass.
    if (b != kFrameStart && b != kAck && b != kNak && b != kCan) return b;
  }
}

}  // namespace

struct SerialCamera::Impl {
  // The rate is stored per byte, so a reply queued before a rate change still goes out at the old
  // rate, and a host already at the new rate receives noise.
  struct OutByte {
    uint8_t byte;
    double ready_ms;
    int rate;
  };

  SerialCameraOptions options;
  const SimModel* model;
  std::unique_ptr<Firmware> firmware;
  FaultSpec faults;
  bool faults_ok = true;
  std::string faults_error;
  RequestParser parser;
  std::deque<OutByte> out;
  Rng line_rng, fault_rng;
  int camera_rate = kStartBaud;
  int host_rate = kStartBaud;
  // False from a rate change until the next complete request; if it is still false after
  // kRateFallbackMs, `update` puts the camera back at kStartBaud.
  bool rate_confirmed = true;
  uint64_t rate_switched_ms = 0;
  bool started = false;
  uint64_t origin_ms = 0;
  uint64_t requests = 0, bad_packets = 0;
  double last_ready_ms = 0.0;
  double babble_next_ms = -1.0;  // when the next babbled byte is due (-1: not babbling)

  explicit Impl(const SerialCameraOptions& o)
      : options(o), line_rng(o.seed ^ 0x4c494e45ull), fault_rng(o.seed ^ 0x464c54ull) {
    model = find_model(o.model);
    if (!model) model = find_model("QM-3");
    // An explicit nonzero `rom_version` wins, then kOldRom if `old_firmware` is set, then the
    // model's usual ROM.
    const uint16_t rom = o.rom_version ? o.rom_version : (o.old_firmware ? kOldRom : model->usual_rom);
    firmware = std::make_unique<Firmware>(*model, rom, o.old_firmware, o.seed, o.world);
    faults_ok = parse_faults(o.faults, faults, &faults_error);
    // Fault text that fails to parse leaves no faults active; the reason stays in `faults_error`.
    if (!faults_ok) faults = FaultSpec{};
    if (faults.seed) fault_rng.reseed(*faults.seed);
  }

  // Milliseconds since the camera first saw the caller's clock.
  uint64_t since_start(uint64_t now_ms) {
    if (!started) {
      started = true;
      origin_ms = now_ms;
    }
    // A clock reading before the origin gives 0 instead of wrapping around.
    return now_ms - std::min(now_ms, origin_ms);
  }
  double seconds(uint64_t now_ms) { return static_cast<double>(since_start(now_ms)) / 1000.0; }
  bool unplugged(uint64_t now_ms) { return faults.unplugged(since_start(now_ms)); }
  bool babbling(uint64_t now_ms) { return faults.babbling(since_start(now_ms)); }

  // The babble fault: noise at the line rate, as long as the window lasts.
  size_t babble(uint8_t* out, size_t max, uint64_t now_ms) {
    if (!babbling(now_ms)) {
      babble_next_ms = -1.0;
      return 0;
    }
    const double now = static_cast<double>(now_ms);
    const double byte_ms = kBitsPerByte * 1000.0 / camera_rate;
    // Babble starts at the first call inside the window, then comes one byte per byte time. At
    // 9600 baud that is 10 × 1000 / 9600 ≈ 1.04 ms, so a call 10 ms later gets about 10 bytes. If
    // `max` cuts it short, the schedule stays behind and the next call catches up.
    if (babble_next_ms < 0.0) babble_next_ms = now;
    size_t n = 0;
    while (n < max && babble_next_ms <= now) {
      out[n++] = noise_byte(line_rng);
      babble_next_ms += byte_ms;
    }
    return n;
  }

  void update(uint64_t now_ms) {
    const double t = seconds(now_ms);
    // The supply only sags when the power_low fault is set.
    if (faults.power_low) firmware->cooler().set_power_low(faults.supply_low(since_start(now_ms)));
    firmware->advance(t);
    if (!rate_confirmed && now_ms >= rate_switched_ms + kRateFallbackMs) {
      camera_rate = kStartBaud;
      rate_confirmed = true;
    }
  }

  bool line_works(int rate) const { return rate <= options.max_working_baud; }

  // A byte on the wire either way: lost, flipped, or through.
  std::optional<uint8_t> wire_fault(uint8_t b) {
    if (fault_rng.chance(faults.drop)) return std::nullopt;
    if (fault_rng.chance(faults.corrupt)) b ^= static_cast<uint8_t>(1u << fault_rng.below(8));
    return b;
  }

  void send(const Reply& reply, uint64_t now_ms, int command) {
    std::vector<uint8_t> bytes = reply.bytes;
    double start = static_cast<double>(now_ms);
    if (faults.applies_to(command)) {
      // Appends a zero to the data between the first four and the last two bytes, and rebuilds the
      // frame with the same command byte.
      if (reply.kind == Reply::Kind::Frame && bytes.size() >= 6 && fault_rng.chance(faults.badlen)) {
        // One stray byte inside the frame, counted in the length and the sum.
        std::vector<uint8_t> data(bytes.begin() + 4, bytes.end() - 2);
        data.push_back(0);
        bytes = build_frame(bytes[1], data);
      }
      if (fault_rng.chance(faults.delay)) start += faults.delay_ms;
    }
    // Only replies marked as line data pick up line noise; a `corrupt_above_baud` of 0 turns it
    // off.
    const bool noisy_line = reply.line_data && options.corrupt_above_baud > 0 && camera_rate > options.corrupt_above_baud;
    const double byte_ms = kBitsPerByte * 1000.0 / camera_rate;
    // With pacing, bytes queue after the last byte of the previous reply, one byte time apart. A
    // 6-byte reply at 9600 baud queued at 100 ms is ready from about 101.04 to 106.25 ms. Without
    // pacing, every byte is ready at the start time.
    double t = std::max(start, options.pace_at_baud ? last_ready_ms : start);
    for (uint8_t b : bytes) {
      if (noisy_line && line_rng.chance(kLineNoisePerByte)) b ^= static_cast<uint8_t>(1u << line_rng.below(8));
      if (options.pace_at_baud) t += byte_ms;
      out.push_back({b, t, camera_rate});
    }
    last_ready_ms = t;
  }

  void on_request(const Request& r, uint64_t now_ms) {
    ++requests;
    // Any complete request confirms a pending rate change.
    if (!rate_confirmed) rate_confirmed = true;
    if (faults.applies_to(r.command)) {
      // Silence, NAK and CAN are drawn in that order, each only if the one before did not fire;
      // the firmware never sees a request answered this way.
      if (fault_rng.chance(faults.silent)) return;
      if (fault_rng.chance(faults.nak)) return send({Reply::Kind::Nak, {kNak}, false, 0}, now_ms, r.command);
      if (fault_rng.chance(faults.can)) return send({Reply::Kind::Can, {kCan}, false, 0}, now_ms, r.command);
    }
    const Reply reply = firmware->handle(r, seconds(now_ms));
    if (reply.kind == Reply::Kind::None) return;
    send(reply, now_ms, r.command);
    if (reply.new_baud) {
      // The acknowledgement still leaves at the old rate.
      camera_rate = reply.new_baud;
      rate_confirmed = false;
      rate_switched_ms = now_ms;
    }
  }

  void receive(uint8_t b, uint64_t now_ms) {
    // At a mismatched or unsupported rate, 30% of the bytes vanish and the rest become noise that
    // can start no frame.
    if (host_rate != camera_rate || !line_works(camera_rate)) {
      if (line_rng.chance(kMismatchDropChance)) return;
      b = noise_byte(line_rng);
    }
    const auto through = wire_fault(b);
    if (!through) return;
    switch (parser.feed(*through, static_cast<double>(now_ms))) {
      case RequestParser::Event::Complete:
        on_request(parser.request(), now_ms);
        break;
      case RequestParser::Event::BadChecksum:
        ++bad_packets;
        // The NAK is tied to whatever command the parser holds, so command-specific faults still
        // apply to it.
        send({Reply::Kind::Nak, {kNak}, false, 0}, now_ms, parser.request().command);
        break;
      case RequestParser::Event::TooLong:
      case RequestParser::Event::None:
        break;
    }
  }
};

SerialCamera::SerialCamera(const SerialCameraOptions& o) : impl_(std::make_unique<Impl>(o)) {}
SerialCamera::~SerialCamera() = default;

void SerialCamera::from_host(const uint8_t* data, size_t n, uint64_t now_ms) {
  impl_->update(now_ms);
  // While the camera is unplugged or babbling, host bytes are thrown away, but the camera's time
  // still advances.
  if (impl_->unplugged(now_ms) || impl_->babbling(now_ms)) return;
  for (size_t i = 0; i < n; ++i) impl_->receive(data[i], now_ms);
}

size_t SerialCamera::to_host(uint8_t* out, size_t max, uint64_t now_ms) {
  Impl& m = *impl_;
  m.update(now_ms);
  size_t n = 0;
  // Stops at the first byte that is not yet ready, so a delayed reply also holds back the bytes
  // queued after it.
  while (n < max && !m.out.empty() && m.out.front().ready_ms <= static_cast<double>(now_ms)) {
    const Impl::OutByte ob = m.out.front();
    m.out.pop_front();
    // While unplugged, ready bytes are taken off the queue without being delivered, so they are
    // lost rather than held.
    if (m.unplugged(now_ms)) continue;
    uint8_t b = ob.byte;
    if (ob.rate != m.host_rate || !m.line_works(ob.rate)) {
      if (m.line_rng.chance(kMismatchDropChance)) continue;
      b = noise_byte(m.line_rng);
    }
    const auto through = m.wire_fault(b);
    if (!through) continue;
    out[n++] = *through;
  }
  // Babble fills whatever room the queued bytes left.
  if (m.faults.babble) n += m.babble(out + n, max - n, now_ms);
  return n;
}

void SerialCamera::host_line_rate(int baud) { impl_->host_rate = baud; }

void SerialCamera::advance(uint64_t now_ms) { impl_->update(now_ms); }

std::optional<uint64_t> SerialCamera::next_ready_ms() const {
  const Impl& m = *impl_;
  std::optional<double> t;
  if (!m.out.empty()) t = m.out.front().ready_ms;
  // Only after the first clock reading, since `origin_ms` has no meaning before it.
  if (m.faults.babble && m.started) {
    // Babbling goes on (or starts) without being asked.
    const double from = static_cast<double>(m.origin_ms + m.faults.babble_from_ms);
    const double to = static_cast<double>(m.origin_ms) + static_cast<double>(m.faults.babble_to_ms);  // far off for good
    double b = m.babble_next_ms >= 0.0 ? m.babble_next_ms : from;
    // The babble time counts only while it lies inside the window and comes before the next queued
    // byte.
    if (b < to && (!t || b < *t)) t = b;
  }
  if (!t) return std::nullopt;
  // The first whole millisecond at which to_host hands the byte over.
  return static_cast<uint64_t>(*t < 0 ? 0 : std::ceil(*t));
}

int SerialCamera::line_rate() const { return impl_->camera_rate; }
Firmware& SerialCamera::firmware() { return *impl_->firmware; }
bool SerialCamera::faults_ok() const { return impl_->faults_ok; }
const std::string& SerialCamera::faults_error() const { return impl_->faults_error; }
uint64_t SerialCamera::requests_seen() const { return impl_->requests; }
uint64_t SerialCamera::bad_packets_seen() const { return impl_->bad_packets; }

bool is_serial_model(const std::string& name) {
  const SimModel* m = find_model(name);
  return m && m->serial;
}

bool known_model(const std::string& name) { return find_model(name) != nullptr; }

}  // namespace sim
