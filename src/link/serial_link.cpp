#include "link/serial_link.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "core/program.h"
#include "pc/clock.h"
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
// handler alone writes head and the ring, the program alone writes tail
// (rx_reset, which writes both, holds off the interrupt meanwhile).
struct Receiver {
  int com = 0;
  int irq = 4;
  bool installed = false;
  pc::UartHandler old_vector = nullptr;
  std::array<uint8_t, kRingSize> ring{};
  std::atomic<uint16_t> head{0};
  std::atomic<uint16_t> tail{0};
  std::atomic<uint8_t> rx_errors{0};
  // The handler wakes a waiting program once the ring holds this many bytes
  // (the rest of the reply it waits for), not for every byte on its way.
  std::atomic<uint16_t> want{1};
  // The raw BIOS tick count when the latest bytes came: a reply's time-out
  // runs from the last byte received, however late the program looks.
  std::atomic<uint32_t> last_raw_tick{0};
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
// A reply to an earlier transmission may still be on its way (a command
// needed a retry, or a reply was abandoned): the next command first lets
// the link settle, so that no reply is ever taken for another request.
bool g_unsettled = false;

// Bytes of noise a reply may be preceded by before its length is judged.
constexpr size_t kReplySlackBytes = 64;
// After a retried or abandoned command: the link counts as quiet once no byte
// has come for the reply time-out and at least this long has passed since
// the last transmission (a reply held back longer than that is lost anyway).
constexpr uint32_t kLateReplyTicks = 6;
// However much a device talks, settling ends after this long.
constexpr uint32_t kSettleCapTicks = 2 * 18;

pc::Uart& port() { return pc::com_port(g_rx.com); }

// The receive interrupt: every byte of the delivery goes into the ring under
// one hand-over, and the program is woken once.
void rx_interrupt(const pc::RxByte* bytes, size_t n) {
  uint8_t errors = 0;
  uint16_t h = g_rx.head.load(std::memory_order_relaxed);
  for (size_t i = 0; i < n; ++i) {
    uint8_t e = bytes[i].errors & pc::lsr::kErrors;
    errors |= e;
    if (e != 0) continue;  // a byte received with an error is dropped
    g_rx.ring[h] = bytes[i].value;
    h = static_cast<uint16_t>((h + 1) % kRingSize);
    // The ring has overrun: its contents are lost.
    if (h == g_rx.tail.load(std::memory_order_acquire)) errors |= kRingOverflow;
  }
  g_rx.head.store(h, std::memory_order_release);
  g_rx.last_raw_tick.store(pc::clock().bios_ticks(), std::memory_order_relaxed);
  if (errors) g_rx.rx_errors.fetch_or(errors);
  size_t held = (h + kRingSize - g_rx.tail.load(std::memory_order_acquire)) % kRingSize;
  if (errors || held >= g_rx.want.load(std::memory_order_relaxed)) pc::signal_event();
}

// The extended tick count (as read_ticks) at which the latest bytes came,
// given the count now.
uint32_t last_rx_tick(uint32_t now_tick) {
  uint32_t raw_now = pc::clock().bios_ticks();
  uint32_t raw_last = g_rx.last_raw_tick.load(std::memory_order_relaxed);
  uint32_t elapsed = (raw_now + pc::kTicksPerDay - raw_last) % pc::kTicksPerDay;
  return now_tick - std::min(elapsed, now_tick);
}

// Free bytes in the ring: one slot always stays empty.
size_t rx_room() {
  uint16_t used = static_cast<uint16_t>((g_rx.head.load(std::memory_order_relaxed) + kRingSize -
                                         g_rx.tail.load(std::memory_order_acquire)) % kRingSize);
  return static_cast<size_t>(kRingSize - 1 - used);
}

void put_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Ticks (at least 1) the given number of bytes take on the wire at the
// current rate, 10 bits a byte.
uint32_t wire_ticks(size_t bytes) {
  int32_t rate = baud_rate(link_state().baud_index).rate;
  double seconds = static_cast<double>(bytes) * 10.0 / static_cast<double>(rate > 0 ? rate : 9600);
  return static_cast<uint32_t>(seconds * pc::kTicksPerSecond) + 1;
}

// Sleeps until bytes arrive (the receive interrupt signals them), a device
// that runs on the program's thread has bytes ready, a key is typed, or the
// tick count reaches until_tick, whichever comes first.
void wait_for_bytes(uint32_t now_tick, uint32_t until_tick) {
  int32_t d = static_cast<int32_t>(until_tick - now_tick);
  if (d <= 0) return;
  pc::ClockDevice& c = pc::clock();
  uint64_t now = c.monotonic_ms();
  uint64_t deadline = now + c.ms_until_ticks(static_cast<uint32_t>(d));
  // A device on the program's thread says when its next byte is ready; when
  // that is already due the port is polled again at once, but a device that
  // keeps saying so without delivering is polled only each millisecond.
  static int due_without_bytes = 0;
  uint64_t poll = port().next_poll_ms(now);
  if (poll > now) due_without_bytes = 0;
  else if (++due_without_bytes > 2) poll = now + 1;
  pc::wait_event_until(std::min(deadline, poll));
}

enum class Got : uint8_t { Byte, TimedOut, Aborted };

// The bytes of one reply as they arrive. The reply times out `ticks` after
// the wait began and, where its kind says so, after the latest byte. Whatever
// the bytes, one reply takes at most twice its longest packet (and a little
// noise) and the time those bytes need on the wire, so a device that never
// stops talking cannot hold the program; and an Esc typed while the program
// waits for bytes ends the reply at once.
class ReplyReader {
 public:
  ReplyReader(uint32_t ticks, bool renew_per_byte, bool inclusive, size_t longest_packet)
      : ticks_(ticks), renew_(renew_per_byte), inclusive_(inclusive) {
    uint32_t now = read_ticks();
    deadline_ = now + ticks;
    byte_cap_ = longest_packet == kUnbounded ? kUnbounded : 2 * longest_packet + kReplySlackBytes;
    cap_deadline_ = longest_packet == kUnbounded ? now + ticks : now + ticks + wire_ticks(byte_cap_);
  }
  static constexpr size_t kUnbounded = std::numeric_limits<size_t>::max();

  Got next(uint8_t& byte) {
    bool waited = false;
    for (;;) {
      if (count_ >= byte_cap_) return Got::TimedOut;
      if (rx_available()) {
        byte = rx_get();
        byte_seen_ = true;
        if (expected_) --expected_;
        // A ring that never runs empty still lets Esc through now and then.
        if ((++count_ & 0x3FF) == 0 && esc_pending()) return Got::Aborted;
        return Got::Byte;
      }
      uint32_t now = read_ticks();
      if (byte_seen_ && renew_) {
        pc::note_activity();
        deadline_ = last_rx_tick(now) + ticks_;
        byte_seen_ = false;
      }
      if (passed(now, deadline_, inclusive_) || passed(now, cap_deadline_, false)) return Got::TimedOut;
      if (waited && esc_pending()) return Got::Aborted;
      uint32_t wake = inclusive_ ? deadline_ : deadline_ + 1;
      if (static_cast<int32_t>(cap_deadline_ + 1 - wake) < 0) wake = cap_deadline_ + 1;
      g_rx.want.store(static_cast<uint16_t>(std::clamp<size_t>(expected_, 1, kRingSize - 1)));
      wait_for_bytes(now, wake);
      g_rx.want.store(1);
      waited = true;
    }
  }

  // The next n bytes belong to this reply: the program sleeps until they
  // are all there (or a deadline comes) rather than waking for each.
  void expect(size_t n) { expected_ = n; }

  // Reads and drops n bytes (the rest of a reply refused for its length).
  void skip(size_t n) {
    uint8_t b;
    for (size_t i = 0; i < n; ++i)
      if (next(b) != Got::Byte) return;
  }

  void set_ticks(uint32_t t) { ticks_ = t; }

 private:
  static bool passed(uint32_t now, uint32_t deadline, bool inclusive) {
    int32_t d = static_cast<int32_t>(now - deadline);
    return inclusive ? d >= 0 : d > 0;
  }

  uint32_t ticks_;
  bool renew_;
  bool inclusive_;  // the deadline counts as passed once it is reached
  uint32_t deadline_ = 0;
  uint32_t cap_deadline_ = 0;
  size_t byte_cap_ = kUnbounded;
  size_t count_ = 0;
  size_t expected_ = 0;
  bool byte_seen_ = false;
};

CameraError got_error(Got g) { return g == Got::Aborted ? err::kUserAbort : err::kTimeOut; }

CameraError receive_ack() {
  // The deadline stays where it is whatever noise arrives.
  ReplyReader in(kReplyTicks, false, false, ReplyReader::kUnbounded);
  auto& pkt = link_state().rx_packet;
  uint8_t b;
  for (;;) {
    if (Got g = in.next(b); g != Got::Byte) return got_error(g);
    pkt[0] = b;
    if (b == kAck) break;
    if (b == kNak) return err::kNakResponse;
    if (b == kCan) return err::kCanResponse;
  }
  return line_error_check();
}

// The longest data field of a line of the given pixel count: two bytes the
// receiver skips, then at most two bytes a pixel.
size_t longest_line_data(size_t pixels) { return 2 + 2 * std::max<size_t>(pixels, 1); }

// Data replies and uncompressed lines share one state machine.
CameraError receive_framed(CameraCommand command, std::span<uint8_t> results, bool raw_line) {
  const int code = static_cast<int>(command);
  int expected = kWire[static_cast<size_t>(code)].data_length;
  if (expected == -2) expected = result_buf_length(g_expect.fetched_code);
  const bool any_length = expected == -1;
  const size_t longest = raw_line ? longest_line_data(g_expect.pixels) : any_length ? kCpuInfoMax : static_cast<size_t>(std::max(expected, 0));
  auto& pkt = link_state().rx_packet;
  uint32_t ticks = (command == CameraCommand::GetActivityStatus) ? kActivityReplyTicks : kReplyTicks;
  ReplyReader in(ticks, true, false, longest + 6);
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
    if (Got g = in.next(b); g != Got::Byte) return got_error(g);
    in.set_ticks(kReplyTicks);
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
          in.expect(3);  // the echo and the length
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
        else in.expect(0);
        break;
      case 2:
        store(true);
        if (n == 3) {
          length = b;
        } else {
          length = static_cast<uint16_t>(length | (b << 8));
          bool refused = raw_line ? length > longest : any_length ? length > kCpuInfoMax : length != expected;
          if (refused) {
            // The rest of the refused reply is read and dropped, so that it
            // can neither overrun the ring nor be taken for the next reply.
            in.skip(length + 2u);
            return err::kBadPacketLength;
          }
          state = length == 0 ? 4 : 3;
          checksum_bytes = 0;
          in.expect(length + 2u);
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

// The packet of a compressed line: sized for the widest line asked for, which
// is wider than rx_packet when neighbouring pixels differ a lot (a 768-pixel
// row takes up to 1538 data bytes).
std::vector<uint8_t>& line_packet(size_t data_bytes) {
  static std::vector<uint8_t> packet;
  if (packet.size() < data_bytes + 6) packet.resize(std::max<size_t>(data_bytes + 6, kPacketBytes));
  return packet;
}

CameraError receive_line(std::span<uint8_t> results) {
  const size_t longest = longest_line_data(g_expect.pixels);
  ReplyReader in(kReplyTicks, true, true, longest + 6);
  uint8_t b;
  auto get = [&](uint8_t& v) { return in.next(v); };
  in.expect(4);  // the frame start, the echo and the length (a NAK or CAN means nothing here)
  for (;;) {
    if (Got g = get(b); g != Got::Byte) return got_error(g);
    if (b != kPacketStart) continue;
    if (Got g = get(b); g != Got::Byte) return got_error(g);
    if (b == static_cast<uint8_t>(CameraCommand::GetLine)) break;
  }
  uint8_t lo, hi;
  if (Got g = get(lo); g != Got::Byte) return got_error(g);
  if (Got g = get(hi); g != Got::Byte) return got_error(g);
  uint16_t length = static_cast<uint16_t>(lo | (hi << 8));
  in.expect(length + 2u);
  if (length > longest) {
    // No line of the width asked for is this long: drop the rest of it so
    // that it can neither overrun the ring nor be taken for the next reply.
    in.skip(length + 2u);
    return err::kBadPacketLength;
  }
  std::vector<uint8_t>& pkt = line_packet(longest);
  pkt[0] = kPacketStart;
  pkt[1] = static_cast<uint8_t>(CameraCommand::GetLine);
  pkt[2] = lo;
  pkt[3] = hi;
  uint16_t sum = static_cast<uint16_t>(kPacketStart + static_cast<uint8_t>(CameraCommand::GetLine) + lo + hi);
  for (uint16_t i = 0; i < length; ++i) {
    if (Got g = get(b); g != Got::Byte) return got_error(g);
    pkt[4 + i] = b;
    sum = static_cast<uint16_t>(sum + b);
  }
  if (Got g = get(lo); g != Got::Byte) return got_error(g);
  if (Got g = get(hi); g != Got::Byte) return got_error(g);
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

// Lets the link settle after a retried or abandoned command: whatever
// arrives is dropped until no byte has come for the reply time-out and at
// least kLateReplyTicks have passed since the last transmission; a device
// that never stops talking, or an Esc, ends it sooner.
void settle_link() {
  g_unsettled = false;
  uint32_t start = read_ticks();
  uint32_t last_byte = start;
  for (;;) {
    bool got = false;
    while (rx_available()) {
      rx_get();
      got = true;
    }
    uint32_t now = read_ticks();
    if (got) last_byte = now;
    uint32_t quiet_at = last_byte + kReplyTicks + 1;
    uint32_t late_at = g_last_transmit + kLateReplyTicks;
    uint32_t until = static_cast<int32_t>(quiet_at - late_at) > 0 ? quiet_at : late_at;
    if (static_cast<int32_t>(now - until) >= 0) return;
    if (now - start > kSettleCapTicks || esc_pending()) return;
    wait_for_bytes(now, until);
  }
}

}  // namespace

const BaudRate& baud_rate(int index) {
  if (index < 0 || index >= kBaudChoices) index = 0;
  return kBaudTable[static_cast<size_t>(index)];
}

void uart_install(int com_index, int irq) {
  g_rx.com = com_index;
  g_rx.irq = irq;
  g_unsettled = false;  // the port starts afresh (at what may be another rate)
  rx_reset();
  pc::Uart& u = port();
  g_rx.old_vector = u.set_handler(rx_interrupt);
  u.set_room(rx_room);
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
  u.set_room(nullptr);
  g_rx.installed = false;
}

bool rx_available() {
  if (g_rx.head.load(std::memory_order_acquire) != g_rx.tail.load(std::memory_order_relaxed)) return true;
  // The ring is empty: bytes waiting in the FIFO come in, a device that runs
  // on the program's thread sends when polled, and a device held back for
  // want of room may send again.
  pc::Uart& u = port();
  u.service();
  if (g_rx.head.load(std::memory_order_acquire) != g_rx.tail.load(std::memory_order_relaxed)) return true;
  u.receive_room_made();
  return false;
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
  auto cli = port().hold_interrupts();
  g_rx.head.store(0);
  g_rx.tail.store(0);
  g_rx.rx_errors.store(0);
}

uint8_t take_errors() { return g_rx.rx_errors.exchange(0); }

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
    for (uint32_t now; (now = read_ticks()) - g_last_transmit < kRetrySpacingTicks;)
      wait_for_bytes(now, g_last_transmit + kRetrySpacingTicks);
  }
  g_last_transmit = read_ticks();
  g_transmitted = true;
  auto& tx = link_state().tx_packet;
  // The whole packet in one write, back to back as the polled transmitter sends it.
  port().transmit(tx.data(), std::min(length, tx.size()));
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
  const bool retry = command_counters().attempt != 0;
  if (g_unsettled && !retry) settle_link();
  rx_reset();
  transmit(length, retry);
  CameraError result = receive_reply(command, results);
  // Anything but a reply taken whole, or a NAK or CAN in place of one, may
  // leave (the rest of) a reply on its way.
  if (result != err::kNoError && result != err::kNakResponse && result != err::kCanResponse) g_unsettled = true;
  return result;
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
