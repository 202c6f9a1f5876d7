/*
 * Implements the camera's packet framing and row compression. build_frame wraps reply data in the
 * A5 header, a little-endian length and a 16-bit additive checksum. compress_line and expand_line
 * code a row of 16-bit pixels as deltas; they round-trip exactly except where an absolute code
 * drops a pixel's low two bits. RequestParser is a state machine that takes request bytes one at a
 * time and builds the same checksum as it goes. It keeps its state between calls, so feed must get
 * the bytes in line order with their arrival times.
 */
#include "sim/wire.h"

namespace sim {

// The sum wraps modulo 65536.
uint16_t frame_checksum(const uint8_t* bytes, size_t n) {
  uint16_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint16_t>(sum + bytes[i]);
  return sum;
}

std::vector<uint8_t> build_frame(uint8_t command, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  out.reserve(data.size() + 6);
  out.push_back(kFrameStart);
  out.push_back(command);
  // The length goes out low byte first, the order the parser expects with LenLow and then LenHigh.
  out.push_back(static_cast<uint8_t>(data.size() & 0xFF));
  out.push_back(static_cast<uint8_t>((data.size() >> 8) & 0xFF));
  out.insert(out.end(), data.begin(), data.end());
  // The checksum covers the start byte, command, length and data, but not the two checksum bytes
  // that follow.
  const uint16_t sum = frame_checksum(out.data(), out.size());
  out.push_back(static_cast<uint8_t>(sum & 0xFF));
  out.push_back(static_cast<uint8_t>(sum >> 8));
  return out;
}

std::vector<uint8_t> compress_line(const uint16_t* pixels, size_t count) {
  std::vector<uint8_t> out;
  if (count == 0) return out;
  out.reserve(count + count / 2 + 2);
  uint16_t prev = pixels[0];
  out.push_back(static_cast<uint8_t>(prev >> 8));
  out.push_back(static_cast<uint8_t>(prev & 0xFF));
  for (size_t i = 1; i < count; ++i) {
    const uint16_t p = pixels[i];
    // The difference is taken modulo 65536 and then read as signed, so a step from 65535 to 0 is a
    // delta of +1, and expand_line wraps back to 0.
    const int d = static_cast<int16_t>(static_cast<uint16_t>(p - prev));
    // This is the 7-bit two's-complement range. For example, d = -3 goes out as 0x7D, and
    // expand_line sign-extends it from bit 6.
    if (d >= -64 && d <= 63) {
      out.push_back(static_cast<uint8_t>(d & 0x7F));
      prev = p;
    } else if (d >= -8192 && d <= 8191) {
      // The top six bits of the delta follow the 10 tag and the low eight go in the next byte. For
      // example, d = -200 becomes 0xBF 0x38.
      out.push_back(static_cast<uint8_t>(0x80 | ((d >> 8) & 0x3F)));
      out.push_back(static_cast<uint8_t>(d & 0xFF));
      prev = p;
    } else {
      // The absolute code keeps only the top 14 bits; later deltas continue
      // from what the receiver actually holds.
      out.push_back(static_cast<uint8_t>(0xC0 | (p >> 10)));
      // For example, p = 0x1237 codes as 0xC4 0x8D, and expand_line decodes it as 0x1234.
      out.push_back(static_cast<uint8_t>((p >> 2) & 0xFF));
      prev = static_cast<uint16_t>(p & 0xFFFC);
    }
  }
  return out;
}

std::vector<uint16_t> expand_line(const uint8_t* bytes, size_t n) {
  std::vector<uint16_t> out;
  if (n < 2) return out;
  // The first pixel is big-endian, unlike the frame length.
  uint16_t prev = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
  out.push_back(prev);
  size_t i = 2;
  while (i < n) {
    const uint8_t b = bytes[i];
    if ((b & 0x80) == 0) {
      int d = b & 0x7F;
      if (d & 0x40) d -= 0x80;
      prev = static_cast<uint16_t>(prev + d);
      i += 1;
    } else {
      if (i + 1 >= n) break;
      const int v = ((b & 0x3F) << 8) | bytes[i + 1];
      if ((b & 0x40) == 0) {
        const int d = (v & 0x2000) ? v - 0x4000 : v;
        prev = static_cast<uint16_t>(prev + d);
      } else {
        prev = static_cast<uint16_t>(v << 2);
      }
      i += 2;
    }
    out.push_back(prev);
  }
  return out;
}

RequestParser::Event RequestParser::feed(uint8_t byte, double now_ms) {
  // If more than kInterByteTimeoutMs passes in the middle of a frame, the partial frame is dropped
  // before this byte is handled, so this byte can start a new frame if it is A5.
  if (state_ != State::Idle && now_ms - last_byte_ms_ > kInterByteTimeoutMs) state_ = State::Idle;
  last_byte_ms_ = now_ms;
  switch (state_) {
    case State::Idle:
      // Outside a frame, every byte except A5 is ignored.
      if (byte == kFrameStart) {
        sum_ = byte;
        state_ = State::Command;
      }
      return Event::None;
    case State::Command:
      request_.command = byte;
      sum_ = static_cast<uint16_t>(sum_ + byte);
      state_ = State::LenLow;
      return Event::None;
    case State::LenLow:
      length_ = byte;
      sum_ = static_cast<uint16_t>(sum_ + byte);
      state_ = State::LenHigh;
      return Event::None;
    case State::LenHigh:
      length_ |= static_cast<size_t>(byte) << 8;
      sum_ = static_cast<uint16_t>(sum_ + byte);
      // An over-long length abandons the frame at once, and the bytes that follow are scanned for
      // a fresh A5.
      if (length_ > kMaxRequestData) {
        state_ = State::Idle;
        return Event::TooLong;
      }
      request_.data.clear();
      request_.data.reserve(length_);
      // A zero length skips the Data state.
      state_ = length_ == 0 ? State::SumLow : State::Data;
      return Event::None;
    case State::Data:
      request_.data.push_back(byte);
      sum_ = static_cast<uint16_t>(sum_ + byte);
      if (request_.data.size() == length_) state_ = State::SumLow;
      return Event::None;
    case State::SumLow:
      received_sum_ = byte;
      state_ = State::SumHigh;
      return Event::None;
    case State::SumHigh:
      received_sum_ = static_cast<uint16_t>(received_sum_ | (byte << 8));
      state_ = State::Idle;
      // request() keeps this packet's contents, even after BadChecksum, until the next frame's
      // command byte arrives.
      return received_sum_ == sum_ ? Event::Complete : Event::BadChecksum;
  }
  return Event::None;
}

}  // namespace sim
