// A small serial camera for the link tests: it parses request packets and
// answers through a reply function the test gives, at the pace of the line.
// Bytes sent while host and camera run at different rates are lost.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/program.h"
#include "core/link_state.h"
#include "link/serial_link.h"
#include "pc/uart.h"
#include "ui/unattended.h"
#include "support/fake_machine.h"

namespace link_test {

using Bytes = std::vector<uint8_t>;

inline Bytes ack() { return {0x06}; }

// A framed reply: A5, the command, L, the data and the checksum.
inline Bytes data_reply(int command, const Bytes& data) {
  Bytes p = {0xA5, static_cast<uint8_t>(command), static_cast<uint8_t>(data.size() & 0xFF),
             static_cast<uint8_t>(data.size() >> 8)};
  p.insert(p.end(), data.begin(), data.end());
  uint16_t sum = 0;
  for (uint8_t b : p) sum = static_cast<uint16_t>(sum + b);
  p.push_back(static_cast<uint8_t>(sum & 0xFF));
  p.push_back(static_cast<uint8_t>(sum >> 8));
  return p;
}

inline Bytes words(std::initializer_list<uint16_t> w) {
  Bytes b;
  for (uint16_t v : w) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>(v >> 8));
  }
  return b;
}

struct Request {
  int command = 0;
  Bytes params;  // the data field
  uint16_t word(size_t i) const {
    return 2 * i + 1 < params.size() ? static_cast<uint16_t>(params[2 * i] | (params[2 * i + 1] << 8)) : 0;
  }
};

class WireCamera : public pc::InProcessDevice {
 public:
  std::function<Bytes(const Request&)> respond;
  std::vector<Request> requests;
  int camera_rate = 9600;
  int host_rate = 9600;
  bool silent = false;
  // A rate the camera switches to once its pending reply has gone out.
  int next_rate = 0;

  void from_host(const uint8_t* data, size_t n, uint64_t now_ms) override {
    if (silent || host_rate != camera_rate) return;
    for (size_t i = 0; i < n; ++i) {
      in_.push_back(data[i]);
      while (!in_.empty() && in_[0] != 0xA5) in_.erase(in_.begin());
      if (in_.size() < 4) continue;
      size_t length = in_[2] | (in_[3] << 8);
      if (in_.size() < length + 6) continue;
      Request r{in_[1], Bytes(in_.begin() + 4, in_.begin() + 4 + static_cast<long>(length))};
      in_.clear();
      requests.push_back(r);
      Bytes reply = respond ? respond(r) : Bytes{};
      if (!out_.empty() || now_ms > ready_ms_) ready_ms_ = now_ms;
      for (uint8_t b : reply) out_.push_back(b);
    }
  }

  size_t to_host(uint8_t* out, size_t max, uint64_t now_ms) override {
    if (host_rate != camera_rate) {
      out_.clear();
      return 0;
    }
    // Ten bits a byte at the line rate; at least one millisecond passes first.
    size_t n = 0;
    while (n < max && !out_.empty()) {
      uint64_t due = ready_ms_ + 1 + (sent_ * 10000ull) / static_cast<uint64_t>(camera_rate);
      if (due > now_ms) break;
      out[n++] = out_.front();
      out_.pop_front();
      ++sent_;
    }
    if (out_.empty()) {
      sent_ = 0;
      if (next_rate) camera_rate = std::exchange(next_rate, 0);
    }
    return n;
  }

  void host_line_rate(int baud) override { host_rate = baud; }

  size_t count(int command) const {
    size_t n = 0;
    for (auto& r : requests) n += r.command == command;
    return n;
  }

 private:
  Bytes in_;
  std::deque<uint8_t> out_;
  uint64_t ready_ms_ = 0;
  uint64_t sent_ = 0;
};

// A machine with a serial link on COM1 and a wire camera behind it.
class SerialLinkTest : public testing_support::FakeMachine {
 protected:
  void SetUp() override {
    FakeMachine::SetUp();
    was_unattended_ = tarvek::unattended();
    tarvek::set_unattended(true);  // messages do not wait for a key
    tarvek::reset_tick_state();
    auto cam = std::make_unique<WireCamera>();
    camera = cam.get();
    pc::com_port(0).attach(pc::make_in_process_backend(std::move(cam), "test camera"));
    auto& ls = tarvek::link_state();
    ls = tarvek::LinkState{};
    ls.type = tarvek::LinkType::Serial;
    ls.com_port = 0;
    ls.baud_choice = 5;  // a fixed 9600 baud unless a test asks for Auto
    ls.baud_index = 5;
    tarvek::command_counters() = tarvek::CommandCounters{};
    tarvek::open_link(0);
  }
  void TearDown() override {
    tarvek::close_link();
    pc::com_port(0).detach();
    tarvek::link_state() = tarvek::LinkState{};
    tarvek::set_unattended(was_unattended_);
    FakeMachine::TearDown();
  }
  WireCamera* camera = nullptr;
  bool was_unattended_ = false;
};

}  // namespace link_test
