// A serial camera on the end of a line: the firmware behind a UART that runs
// at the camera's own rate. Bytes sent at a rate the other end is not set to
// arrive as noise, rates above what the cable carries never work, and faults
// can be injected on demand. Time moves only with the now_ms values given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sim/faults.h"
#include "sim/firmware.h"

namespace sim {

struct SerialCameraOptions {
  std::string model = "QM-3";      // "QM-1X", "QM-2", "QM-3", "QM-X", "UNSUPPORTED" (reports code 7)
  uint16_t rom_version = 0;        // 0 = the model's usual ROM (0x0206 with old_firmware)
  bool old_firmware = false;       // answers Get CPU Info with CAN
  uint64_t seed = 1;
  int max_working_baud = 115200;   // highest rate that works at all
  int corrupt_above_baud = 0;      // rates above this garble line data (0 = never)
  std::string faults;              // see faults.h
  bool pace_at_baud = false;       // deliver bytes no faster than the line rate
  WorldOptions world;              // sky, optics, mount and room
};

class SerialCamera {
 public:
  // The rate a camera listens at after power-up, and falls back to when a
  // new rate never carried a valid packet.
  static constexpr int kStartBaud = 9600;
  static constexpr uint64_t kRateFallbackMs = 1500;

  // An unknown model name gives a QM-3 (check known_model first); a fault
  // fault list that does not parse injects nothing (see faults_ok).
  explicit SerialCamera(const SerialCameraOptions& o);
  ~SerialCamera();
  SerialCamera(const SerialCamera&) = delete;
  SerialCamera& operator=(const SerialCamera&) = delete;

  // Bytes the PC sent, at now_ms (milliseconds on the caller's monotonic clock).
  void from_host(const uint8_t* data, size_t n, uint64_t now_ms);
  // Bytes the camera has ready for the PC by now_ms; returns how many it wrote to out (at most max).
  size_t to_host(uint8_t* out, size_t max, uint64_t now_ms);
  // The PC's UART rate; when it differs from the camera's own rate the bytes are garbled both ways.
  void host_line_rate(int baud);

  // Lets the camera's own clock run to now_ms with no bytes exchanged.
  void advance(uint64_t now_ms);
  // When the next byte for the PC becomes ready, if one is queued.
  std::optional<uint64_t> next_ready_ms() const;

  // Ground truth and controls.
  int line_rate() const;                 // the camera's own rate now
  Firmware& firmware();                  // stars, relays, cooler, wheel, frames
  bool faults_ok() const;                // the fault list parsed
  const std::string& faults_error() const;
  uint64_t requests_seen() const;        // complete, checksum-valid packets
  uint64_t bad_packets_seen() const;     // packets NAKed for their checksum

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

bool is_serial_model(const std::string& name);
bool known_model(const std::string& name);

}  // namespace sim
