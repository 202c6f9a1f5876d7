#include "link/serial_link.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/program.h"
#include "pc/idle.h"
#include "pc/uart.h"

namespace tarvek {

namespace {

constexpr std::array<BaudRate, kBaudChoices> kBaudTable = {{
    {"Auto", 9600, 12},
    {"115K", 115200, 1},
    {"57.6K", 57600, 2},
    {"38.4K", 38400, 3},
    {"19.2K", 19200, 6},
    {"9600", 9600, 12},
    {"1200", 1200, 96},
}};

constexpr uint8_t kPacketStart = 0xA5;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;
constexpr uint8_t kCan = 0x18;

enum class Reply : uint8_t { Ack, Data, Line, RawLine };

// Per command: parameter bytes sent, reply kind, expected data length of a
// data reply, and where its data block is when it carries one.
struct CommandWire {
  uint8_t param_bytes;
  Reply reply;
  int16_t data_length;  // -1: Get CPU Info (any length up to its limit); -2: by the fetched command
  bool carries_block;
};

constexpr std::array<CommandWire, kCommandCount> kWire = {{
    {0, Reply::Ack, 0, false},      // 0 None (never sent)
    {28, Reply::Ack, 0, false},     // 1 Take Image
    {2, Reply::Ack, 0, false},      // 2 End Exposure
    {0, Reply::Data, 6, false},     // 3 Get Readout Peak
    {2, Reply::Ack, 0, false},      // 4 Shutter Control
    {2, Reply::Data, 4, false},     // 5 Get Activity Status
    {2, Reply::Ack, 0, false},      // 6 Clr Buf
    {8, Reply::Line, 0, false},     // 7 Get Line
    {10, Reply::Ack, 0, false},     // 8 Cal Cent
    {2, Reply::Ack, 0, false},      // 9 Reduce Image
    {4, Reply::Ack, 0, false},      // 10 Accum Image
    {6, Reply::Ack, 0, false},      // 11 Sub Offset
    {10, Reply::Ack, 0, false},     // 12 Get MinMax
    {10, Reply::Ack, 0, false},     // 13 Activate Relay
    {12, Reply::Ack, 0, false},     // 14 Regulate Temp
    {2, Reply::Ack, 0, false},      // 15 Set Head Offset
    {2, Reply::Ack, 0, false},      // 16 Output Temp
    {0, Reply::Ack, 0, true},       // 17 Tx To Aux
    {4, Reply::Data, 2, false},     // 18 Read Blank Video
    {6, Reply::Ack, 0, false},      // 19 Set Aux Control
    {0, Reply::Data, 2, false},     // 20 Get Aux Status
    {0, Reply::Data, -2, false},    // 21 Get Result Buf
    {4, Reply::Ack, 0, false},      // 22 Call Remote
    {4, Reply::Ack, 0, true},       // 23 Write Block
    {6, Reply::Ack, 0, false},      // 24 Read Block
    {0, Reply::Data, 2, false},     // 25 Get ROM Version
    {4, Reply::Ack, 0, false},      // 26 Set COM Baud
    {0, Reply::Ack, 0, false},      // 27 Reset
    {0, Reply::Ack, 0, false},      // 28 Sub Dark
    {0, Reply::Data, 2, false},     // 29 Read Thermistor
    {10, Reply::Ack, 0, false},     // 30 Cal Width
    {8, Reply::RawLine, 0, false},  // 31 Get Uncompressed Line
    {0, Reply::Data, 14, false},    // 32 Get Temp Status
    {4, Reply::Ack, 0, false},      // 33 Loopback AUX Test
    {8, Reply::Ack, 0, true},       // 34 Put Line
    {8, Reply::Ack, 0, true},       // 35 Put Uncompressed Line
    {2, Reply::Ack, 0, false},      // 36 Shrink Image
    {0, Reply::Data, -1, false},    // 37 Get CPU Info
    {8, Reply::Ack, 0, false},      // 38 Pulse Out
    {2, Reply::Ack, 0, false},      // 39 Flush CCD
}};

// Length of the result fetched by Get Result Buf, by the command that made it.
int result_buf_length(int fetched) {
  switch (fetched) {
    case 8: return 14;             // Cal Cent
    case 12: return 18;            // Get MinMax
    case 30: case 33: return 6;    // Cal Width, Loopback AUX Test
    default: return -1;
  }
}

// The receiver state the interrupt handler shares with the program: the
// handler alone writes head and the ring, the program alone writes tail.
struct Receiver {
  int com = 0;
  int irq = 4;
  bool installed = false;
  pc::UartHandler old_vector = nullptr;
  std::array<uint8_t, kRingSize> ring{};
  std::atomic<uint16_t> head{0};
  std::atomic<uint16_t> tail{0};
  std::atomic<uint8_t> rx_errors{0};
};
Receiver g_rx;

// Values a request leaves for the receive side.
struct Expectation {
  uint16_t pixels = 0;       // Get Line, Get Uncompressed Line
  int16_t fetched_code = 0;  // Get Result Buf
};
Expectation g_expect;

uint32_t g_last_transmit = 0;
bool g_transmitted = false;

pc::Uart& port() { return pc::com_port(g_rx.com); }

void rx_interrupt() {
  pc::Uart& u = port();
  do {
    uint8_t status = u.read(pc::uart_reg::kLineStatus);
    uint8_t e = status & pc::lsr::kErrors;
    uint8_t byte = u.read(pc::uart_reg::kData);
    g_rx.rx_errors.fetch_or(e);
    if (e == 0) {
      std::lock_guard<std::mutex> cli(pc::interrupt_lock());
      uint16_t h = g_rx.head.load(std::memory_order_relaxed);
      g_rx.ring[h] = byte;
      h = static_cast<uint16_t>((h + 1) % kRingSize);
      g_rx.head.store(h, std::memory_order_release);
      // The ring has overrun: its contents are lost.
      if (h == g_rx.tail.load(std::memory_order_acquire)) g_rx.rx_errors.fetch_or(kRingOverflow);
    }
  } while (u.read(pc::uart_reg::kLineStatus) & pc::lsr::kDataReady);
}

void put_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The time-out of a reply: it passes a number of ticks after the wait
// began, and, where the reply kind says so, after the latest byte received.
// The clock is read only while the ring is empty: reading an unchanged tick
// count rests the machine, which must not happen once per byte.
struct ReplyTimer {
  uint32_t ticks;
  bool renew_per_byte;
  bool inclusive;  // the deadline counts as passed once it is reached
  uint32_t deadline = 0;
  bool byte_seen = false;

  ReplyTimer(uint32_t t, bool renew, bool incl) : ticks(t), renew_per_byte(renew), inclusive(incl) {
    deadline = read_ticks() + ticks;
  }
};

bool next_byte(ReplyTimer& timer, uint8_t& byte) {
  for (;;) {
    if (rx_available()) {
      byte = rx_get();
      timer.byte_seen = true;
      return true;
    }
    uint32_t now = read_ticks();  // rests the machine while the count stands still
    if (timer.byte_seen && timer.renew_per_byte) {
      pc::note_activity();
      timer.deadline = now + timer.ticks;
      timer.byte_seen = false;
    }
    if (timer.inclusive ? now >= timer.deadline : now > timer.deadline) return false;
  }
}

CameraError receive_ack() {
  // The deadline stays where it is whatever noise arrives.
  ReplyTimer timer(kReplyTicks, false, false);
  auto& pkt = link_state().rx_packet;
  uint8_t b;
  CameraError result;
  for (;;) {
    if (!next_byte(timer, b)) return err::kTimeOut;
    pkt[0] = b;
    if (b == kAck) { result = err::kNoError; break; }
    if (b == kNak) return err::kNakResponse;
    if (b == kCan) return err::kCanResponse;
  }
  return result == err::kNoError ? line_error_check() : result;
}

// Data replies and uncompressed lines share one state machine.
CameraError receive_framed(CameraCommand command, std::span<uint8_t> results, bool raw_line) {
  const int code = static_cast<int>(command);
  int expected = kWire[static_cast<size_t>(code)].data_length;
  if (expected == -2) expected = result_buf_length(g_expect.fetched_code);
  const bool any_length = expected == -1;
  auto& pkt = link_state().rx_packet;
  uint32_t ticks = (command == CameraCommand::GetActivityStatus) ? kActivityReplyTicks : kReplyTicks;
  ReplyTimer timer(ticks, true, false);
  int state = 0;
  size_t n = 0;
  uint16_t sum = 0;
  uint16_t length = 0;
  uint16_t data_seen = 0;
  uint16_t checksum = 0;
  int checksum_bytes = 0;
  size_t out = 0;
  uint8_t b;
  for (;;) {
    if (!next_byte(timer, b)) return err::kTimeOut;
    timer.ticks = kReplyTicks;
    auto store = [&](bool add) {
      if (n < pkt.size()) pkt[n] = b;
      ++n;
      if (add) sum = static_cast<uint16_t>(sum + b);
    };
    switch (state) {
      case 0:
        if (b == kPacketStart) {
          n = 0;
          sum = 0;
          store(true);
          out = 0;
          state = 1;
        } else if (!raw_line && b == kCan) {
          return err::kCanResponse;
        } else if (!raw_line && b == kNak) {
          return err::kNakResponse;
        }
        break;
      case 1:
        store(true);
        state = (b == code) ? 2 : 0;
        if (state == 2) length = 0, data_seen = 0;
        break;
      case 2:
        store(true);
        if (n == 3) {
          length = b;
        } else {
          length = static_cast<uint16_t>(length | (b << 8));
          if (!raw_line) {
            if (any_length ? length > kCpuInfoMax : length != expected) return err::kBadPacketLength;
          } else if (length + 6u > pkt.size()) {
            return err::kBadPacketLength;  // longer than a reply packet can be
          }
          state = length == 0 ? 4 : 3;
          checksum_bytes = 0;
        }
        break;
      case 3:
        store(true);
        // An uncompressed line's first two data bytes are not pixels.
        if ((!raw_line || data_seen >= 2) && out < results.size()) results[out++] = b;
        if (++data_seen == length) state = 4;
        break;
      default:
        store(false);
        if (checksum_bytes++ == 0) {
          checksum = b;
        } else {
          checksum = static_cast<uint16_t>(checksum | (b << 8));
          if (checksum != sum) return err::kBadChecksum;
          return line_error_check();
        }
        break;
    }
  }
}

CameraError receive_line(std::span<uint8_t> results) {
  auto& pkt = link_state().rx_packet;
  ReplyTimer timer(kReplyTicks, true, true);
  uint8_t b;
  auto get = [&](uint8_t& v) { return next_byte(timer, v); };
  for (;;) {
    if (!get(b)) return err::kTimeOut;
    if (b != kPacketStart) continue;
    if (!get(b)) return err::kTimeOut;
    if (b == static_cast<uint8_t>(CameraCommand::GetLine)) break;
  }
  pkt[0] = kPacketStart;
  pkt[1] = static_cast<uint8_t>(CameraCommand::GetLine);
  uint8_t lo, hi;
  if (!get(lo) || !get(hi)) return err::kTimeOut;
  pkt[2] = lo;
  pkt[3] = hi;
  uint16_t length = static_cast<uint16_t>(lo | (hi << 8));
  if (length + 6u > pkt.size()) return err::kBadPacketLength;  // cannot be held
  uint16_t sum = static_cast<uint16_t>(kPacketStart + static_cast<uint8_t>(CameraCommand::GetLine) + lo + hi);
  for (uint16_t i = 0; i < length; ++i) {
    if (!get(b)) return err::kTimeOut;
    pkt[4 + i] = b;
    sum = static_cast<uint16_t>(sum + b);
  }
  if (!get(lo) || !get(hi)) return err::kTimeOut;
  pkt[4 + length] = lo;
  pkt[5 + length] = hi;
  if (static_cast<uint16_t>(lo | (hi << 8)) != sum) return err::kBadChecksum;
  // The first two data bytes are not part of the compressed line.
  size_t bytes = length >= 2 ? length - 2u : 0u;
  size_t decoded;
  if (reinterpret_cast<uintptr_t>(results.data()) % alignof(uint16_t) == 0) {
    std::span<uint16_t> pixels(reinterpret_cast<uint16_t*>(results.data()), results.size() / 2);
    decoded = decode_line(pixels, pkt.data() + 6, bytes);
  } else {
    std::vector<uint16_t> pixels(results.size() / 2);
    decoded = decode_line(pixels, pkt.data() + 6, bytes);
    std::memcpy(results.data(), pixels.data(), pixels.size() * 2);
  }
  return decoded == g_expect.pixels ? err::kNoError : err::kBadPacketLength;
}

}  // namespace

const BaudRate& baud_rate(int index) {
  if (index < 0 || index >= kBaudChoices) index = 0;
  return kBaudTable[static_cast<size_t>(index)];
}

void uart_install(int com_index, int irq) {
  g_rx.com = com_index;
  g_rx.irq = irq;
  rx_reset();
  pc::Uart& u = port();
  g_rx.old_vector = u.set_handler(rx_interrupt);
  u.write(pc::uart_reg::kModemControl, 0x0B);  // DTR, RTS and OUT2
  u.write(pc::uart_reg::kIntEnable, pc::kIerReceive);
  u.set_irq_masked(false);
  g_rx.installed = true;
}

void uart_remove() {
  if (!g_rx.installed) return;
  pc::Uart& u = port();
  u.set_irq_masked(true);
  u.write(pc::uart_reg::kIntEnable, 0);
  u.set_handler(g_rx.old_vector);
  g_rx.installed = false;
}

bool rx_available() {
  if (g_rx.head.load(std::memory_order_acquire) != g_rx.tail.load(std::memory_order_relaxed)) return true;
  // A device that runs on the program's thread sends when the port is polled.
  port().service();
  return g_rx.head.load(std::memory_order_acquire) != g_rx.tail.load(std::memory_order_relaxed);
}

uint8_t rx_get() {
  uint16_t t = g_rx.tail.load(std::memory_order_relaxed);
  if (t == g_rx.head.load(std::memory_order_acquire)) return 0;
  uint8_t b = g_rx.ring[t];
  g_rx.tail.store(static_cast<uint16_t>((t + 1) % kRingSize), std::memory_order_release);
  return b;
}

void tx_put(uint8_t byte) {
  pc::Uart& u = port();
  while (!(u.read(pc::uart_reg::kLineStatus) & pc::lsr::kTxHoldingEmpty)) pc::idle();
  u.write(pc::uart_reg::kData, byte);
}

void rx_reset() {
  std::lock_guard<std::mutex> cli(pc::interrupt_lock());
  g_rx.head.store(0);
  g_rx.tail.store(0);
  g_rx.rx_errors.store(0);
}

uint8_t take_errors() {
  std::lock_guard<std::mutex> cli(pc::interrupt_lock());
  return g_rx.rx_errors.exchange(0);
}

void set_baud(int com_index) {
  pc::Uart& u = pc::com_port(com_index);
  uint8_t lcr = u.read(pc::uart_reg::kLineControl);
  u.write(pc::uart_reg::kLineControl, lcr | pc::kLcrDivisorLatch);
  u.write(pc::uart_reg::kData, baud_rate(link_state().baud_index).divisor);
  u.write(pc::uart_reg::kIntEnable, 0);
  u.write(pc::uart_reg::kLineControl, lcr & static_cast<uint8_t>(~pc::kLcrDivisorLatch));
  u.write(pc::uart_reg::kFifoControl, 0x07);  // enable the FIFO and clear both
}

size_t build_packet(CameraCommand command, std::span<const uint16_t> params, DataBlock block) {
  const int code = static_cast<int>(command);
  if (code < 1 || code >= kCommandCount) return 0;
  const CommandWire& w = kWire[static_cast<size_t>(code)];
  auto& tx = link_state().tx_packet;
  size_t data = w.carries_block && block.data ? block.count : 0;
  size_t length = w.param_bytes + data;
  // A packet longer than the buffer is not sent (the camera would refuse it anyway).
  if (length + 6 > tx.size()) return 0;

  if (command == CameraCommand::GetLine || command == CameraCommand::GetUncompressedLine) {
    g_expect.pixels = params.size() > 3 ? params[3] : 0;
  } else if (command == CameraCommand::GetResultBuf) {
    g_expect.fetched_code = params.empty() ? 0 : static_cast<int16_t>(params[0]);
  }

  tx[0] = kPacketStart;
  tx[1] = static_cast<uint8_t>(code);
  put_le16(&tx[2], static_cast<uint16_t>(length));
  for (size_t i = 0; i < w.param_bytes; i += 2) {
    size_t word = i / 2;
    put_le16(&tx[4 + i], word < params.size() ? params[word] : 0);
  }
  if (data) std::memcpy(&tx[4 + w.param_bytes], block.data, data);
  uint16_t sum = 0;
  for (size_t i = 0; i < 4 + length; ++i) sum = static_cast<uint16_t>(sum + tx[i]);
  put_le16(&tx[4 + length], sum);
  return length + 6;
}

void transmit(size_t length, bool is_retry) {
  if (is_retry && g_transmitted) {
    while (read_ticks() - g_last_transmit < kRetrySpacingTicks) pc::idle();
  }
  g_last_transmit = read_ticks();
  g_transmitted = true;
  auto& tx = link_state().tx_packet;
  for (size_t i = 0; i < length && i < tx.size(); ++i) tx_put(tx[i]);
}

CameraError receive_reply(CameraCommand command, std::span<uint8_t> results) {
  const int code = static_cast<int>(command);
  if (code < 1 || code >= kCommandCount) return err::kUnknownCommand;
  CameraError result;
  const CommandWire& w = kWire[static_cast<size_t>(code)];
  if (command == CameraCommand::GetResultBuf && result_buf_length(g_expect.fetched_code) < 0) {
    result = err::kUnknownResponse;
  } else {
    switch (w.reply) {
      case Reply::Ack: result = receive_ack(); break;
      case Reply::Data: result = receive_framed(command, results, false); break;
      case Reply::RawLine: result = receive_framed(command, results, true); break;
      default: result = receive_line(results); break;
    }
  }
  if (esc_pending()) result = err::kUserAbort;
  return result;
}

CameraError serial_transact(CameraCommand command, size_t length, std::span<uint8_t> results) {
  rx_reset();
  transmit(length, command_counters().attempt != 0);
  return receive_reply(command, results);
}

CameraError line_error_check() {
  uint8_t e = take_errors();
  if (e & kRingOverflow) return err::kOverRun;
  if (e & kFramingBit) return err::kFramingError;
  if (e & kParityBit) return err::kParityError;
  return err::kNoError;
}

size_t decode_line(std::span<uint16_t> dest, const uint8_t* src, size_t bytes) {
  if (bytes < 2) return 0;
  uint16_t prev = static_cast<uint16_t>((src[0] << 8) | src[1]);
  size_t n = 0;
  auto emit = [&](uint16_t v) {
    if (n < dest.size()) dest[n] = v;
    ++n;
  };
  emit(prev);
  size_t i = 2;
  while (i < bytes) {
    uint8_t b = src[i];
    if (!(b & 0x80)) {
      int d = b & 0x7F;
      if (d & 0x40) d -= 0x80;
      prev = static_cast<uint16_t>(prev + d);
      i += 1;
    } else {
      if (i + 1 >= bytes) break;  // a two-byte code cut short
      int v = ((b & 0x3F) << 8) | src[i + 1];
      if (b & 0x40) {
        prev = static_cast<uint16_t>(v * 4);  // absolute; the low two bits are lost
      } else {
        if (v & 0x2000) v -= 0x4000;
        prev = static_cast<uint16_t>(prev + v);
      }
      i += 2;
    }
    emit(prev);
  }
  return n;
}

size_t encode_line(uint8_t* dest, const uint16_t* src, size_t pixels) {
  if (pixels == 0) return 0;
  size_t n = 0;
  uint16_t prev = src[0];
  dest[n++] = static_cast<uint8_t>(prev >> 8);
  dest[n++] = static_cast<uint8_t>(prev & 0xFF);
  for (size_t i = 1; i < pixels; ++i) {
    uint16_t p = src[i];
    int d = static_cast<int16_t>(static_cast<uint16_t>(p - prev));
    if (d >= -64 && d <= 63) {
      dest[n++] = static_cast<uint8_t>(d & 0x7F);
      prev = p;
    } else if (d >= -8192 && d <= 8191) {
      dest[n++] = static_cast<uint8_t>(0x80 | ((d >> 8) & 0x3F));
      dest[n++] = static_cast<uint8_t>(d & 0xFF);
      prev = p;
    } else {
      dest[n++] = static_cast<uint8_t>(0xC0 | (p >> 10));
      dest[n++] = static_cast<uint8_t>((p >> 2) & 0xFF);
      prev = static_cast<uint16_t>(p & ~3u);
    }
  }
  return n;
}

}  // namespace tarvek
