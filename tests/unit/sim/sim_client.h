// A tiny client for the simulated serial camera: sends request packets and
// collects the reply bytes, moving a fake millisecond clock by hand.
#pragma once
#include <cstdint>
#include <vector>

#include "sim/serial_camera.h"

namespace sim_test {

inline std::vector<uint8_t> request_packet(uint8_t command, const std::vector<uint16_t>& words,
                                           const std::vector<uint8_t>& block = {}) {
  std::vector<uint8_t> p{0xA5, command, 0, 0};
  for (uint16_t w : words) {
    p.push_back(static_cast<uint8_t>(w & 0xFF));
    p.push_back(static_cast<uint8_t>(w >> 8));
  }
  p.insert(p.end(), block.begin(), block.end());
  const size_t len = p.size() - 4;
  p[2] = static_cast<uint8_t>(len & 0xFF);
  p[3] = static_cast<uint8_t>(len >> 8);
  uint16_t sum = 0;
  for (uint8_t b : p) sum = static_cast<uint16_t>(sum + b);
  p.push_back(static_cast<uint8_t>(sum & 0xFF));
  p.push_back(static_cast<uint8_t>(sum >> 8));
  return p;
}

struct Client {
  sim::SerialCamera& cam;
  uint64_t now = 1000;

  std::vector<uint8_t> drain() {
    std::vector<uint8_t> got;
    uint8_t buf[4096];
    size_t n;
    while ((n = cam.to_host(buf, sizeof buf, now)) > 0) got.insert(got.end(), buf, buf + n);
    return got;
  }
  std::vector<uint8_t> exchange(const std::vector<uint8_t>& packet) {
    drain();
    cam.from_host(packet.data(), packet.size(), now);
    return drain();
  }
  std::vector<uint8_t> command(uint8_t code, const std::vector<uint16_t>& words = {},
                               const std::vector<uint8_t>& block = {}) {
    return exchange(request_packet(code, words, block));
  }
  // The data field of a framed reply (empty when it is not one).
  static std::vector<uint8_t> data_of(const std::vector<uint8_t>& r) {
    if (r.size() < 6 || r[0] != 0xA5) return {};
    const size_t len = r[2] | (r[3] << 8);
    if (r.size() != len + 6) return {};
    return {r.begin() + 4, r.begin() + 4 + static_cast<long>(len)};
  }
  static uint16_t word(const std::vector<uint8_t>& d, size_t i) {
    return static_cast<uint16_t>(d[2 * i] | (d[2 * i + 1] << 8));
  }
  void wait_ms(uint64_t ms) {
    now += ms;
    cam.advance(now);
  }
  // Polls Get Activity Status (kind 1) every 100 ms until the camera is idle.
  void wait_idle() {
    for (int i = 0; i < 100000; ++i) {
      const auto d = data_of(command(5, {1}));
      if (d.size() == 4 && word(d, 1) == 0) return;
      wait_ms(100);
    }
  }
};

}  // namespace sim_test
