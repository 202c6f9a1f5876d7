// The camera's side of the serial packet protocol: request framing, reply
// framing, the 16-bit additive checksum and the camera's line compression.
//
// Request and reply packets share one frame:
//   A5 | command | L low | L high | L bytes | sum low | sum high
// where sum is the 16-bit sum of every byte before it (A5 included).
// Acknowledgements are single bytes: 06 ACK, 15 NAK, 18 CAN.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

inline constexpr uint8_t kFrameStart = 0xA5;
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;
inline constexpr uint8_t kCan = 0x18;

// Longest request the firmware accepts; anything longer is line noise.
inline constexpr size_t kMaxRequestData = 4096;

uint16_t frame_checksum(const uint8_t* bytes, size_t n);

// A reply frame around `data`.
std::vector<uint8_t> build_frame(uint8_t command, const std::vector<uint8_t>& data);

// Compressed line as the firmware sends it: first pixel high byte first, then
// a 7-bit delta, a 14-bit delta (10xxxxxx xxxxxxxx) or an absolute value of the
// pixel's top 14 bits (11xxxxxx xxxxxxxx), whichever fits first.
std::vector<uint8_t> compress_line(const uint16_t* pixels, size_t count);
// Expands a compressed line (used by the firmware for uploaded rows). Returns
// the pixels; decoding stops at the first incomplete code.
std::vector<uint16_t> expand_line(const uint8_t* bytes, size_t n);

// A complete request as taken off the line.
struct Request {
  uint8_t command = 0;
  std::vector<uint8_t> data;  // the L bytes: parameters, then any data block
  uint16_t word(size_t i) const {
    return i * 2 + 1 < data.size() ? static_cast<uint16_t>(data[i * 2] | (data[i * 2 + 1] << 8)) : 0;
  }
  uint32_t dword(size_t i) const { return word(i) | (static_cast<uint32_t>(word(i + 1)) << 16); }
};

// Byte-at-a-time request framer. A frame that stalls for longer than the
// inter-byte time-out is dropped, so noise can never wedge the camera.
class RequestParser {
 public:
  enum class Event { None, Complete, BadChecksum, TooLong };
  static constexpr double kInterByteTimeoutMs = 60.0;

  Event feed(uint8_t byte, double now_ms);
  const Request& request() const { return request_; }
  void reset() { state_ = State::Idle; }

 private:
  enum class State { Idle, Command, LenLow, LenHigh, Data, SumLow, SumHigh };
  State state_ = State::Idle;
  Request request_;
  size_t length_ = 0;
  uint16_t sum_ = 0;
  uint16_t received_sum_ = 0;
  double last_byte_ms_ = 0.0;
};

}  // namespace sim
