// The serial link's speed, on pseudo-terminals (the figures and goals are in
// bench/README.md, "Serial link"):
//
// - BM_SerialPacedFrame: a full QM-3 frame (241 Get Line requests, 375-pixel
//   rows) through a relay that paces every byte at 115200 baud, both ways, and
//   time-stamps it. What the program adds is the time from the last byte of
//   one reply to the first byte of the next request, as a share of the time
//   the wire itself takes.
// - BM_SerialStream: compressed 768-pixel lines back to back on an unpaced
//   terminal, received and decoded: MB/s, times the 115200 wire, and the
//   program's CPU time per line.
// - BM_SerialRoundTrip: Get Line request and reply on an unpaced terminal;
//   beside it, in the same run, a bare request/reply over a terminal pair
//   with no program at all, so that what the terminal itself costs is seen.
//
// The program's CPU time is the process's less the CPU of the thread that
// plays the camera.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "link/camera_command.h"
#include "link/serial_link.h"
#include "pc/uart.h"

namespace {

constexpr double kWireBytesPerSecond = 115200.0 / 10.0;  // 8N1: ten bits a byte
constexpr double kByteNs = 1e9 / kWireBytesPerSecond;
constexpr size_t kRequestBytes = 14;  // a Get Line request: 6 + 8 parameter bytes

int64_t now_ns(clockid_t id = CLOCK_MONOTONIC) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A Get Line reply around a compressed row of pixels.
std::vector<uint8_t> line_reply(const std::vector<uint16_t>& px) {
  std::vector<uint8_t> data(2 + 2 * px.size());
  size_t n = tarvek::encode_line(data.data() + 2, px.data(), px.size());
  data.resize(2 + n);
  std::vector<uint8_t> reply = {0xA5, 7, static_cast<uint8_t>(data.size() & 0xFF),
                                static_cast<uint8_t>(data.size() >> 8)};
  reply.insert(reply.end(), data.begin(), data.end());
  uint16_t sum = 0;
  for (uint8_t b : reply) sum = static_cast<uint16_t>(sum + b);
  reply.push_back(static_cast<uint8_t>(sum & 0xFF));
  reply.push_back(static_cast<uint8_t>(sum >> 8));
  return reply;
}

// A sky background with a little noise: neighbours differ by less than 64
// counts, so a row compresses to about a byte a pixel, as a camera's do.
std::vector<uint16_t> sky_row(int row, size_t width) {
  std::vector<uint16_t> px(width);
  uint32_t seed = 2463534242u ^ static_cast<uint32_t>(row * 7919);
  for (size_t i = 0; i < width; ++i) {
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
    px[i] = static_cast<uint16_t>(1000 + 40 * std::sin(static_cast<double>(i) * 0.37 + row) + (seed % 21));
  }
  return px;
}

void raw(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
}

void write_all(int fd, const uint8_t* p, size_t n) {
  size_t off = 0;
  while (off < n) {
    ssize_t w = write(fd, p + off, n - off);
    if (w > 0) {
      off += static_cast<size_t>(w);
    } else {
      pollfd q{fd, POLLOUT, 0};
      poll(&q, 1, 10);
    }
  }
}

// The program's serial link on COM1, opened on a pseudo-terminal's far end.
struct LinkOnPty {
  int master = -1, slave = -1;
  bool ok = false;
  LinkOnPty() {
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    raw(master);
    tarvek::LinkState& ls = tarvek::link_state();
    ls = tarvek::LinkState{};
    ls.type = tarvek::LinkType::Serial;
    ls.baud_choice = 1;
    ls.baud_index = 1;
    pc::com_port(0).attach(pc::make_tty_backend(name));
    tarvek::open_link(0);
    ok = true;
  }
  ~LinkOnPty() {
    tarvek::close_link();
    pc::com_port(0).detach();
    tarvek::link_state() = tarvek::LinkState{};
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
};

tarvek::CameraError get_line(uint16_t row, std::vector<uint16_t>& px) {
  std::array<uint16_t, 4> params = {0, row, 0, static_cast<uint16_t>(px.size())};
  return tarvek::send_command(tarvek::CameraCommand::GetLine, params,
                              {reinterpret_cast<uint8_t*>(px.data()), px.size() * 2});
}

// ---- paced: a full QM-3 frame at 115200 baud ----

void BM_SerialPacedFrame(benchmark::State& state) {
  constexpr int kRows = 241;
  constexpr size_t kWidth = 375;
  std::vector<std::vector<uint8_t>> replies;
  double wire_bytes = 0;
  for (int r = 0; r < kRows; ++r) {
    replies.push_back(line_reply(sky_row(r, kWidth)));
    wire_bytes += static_cast<double>(kRequestBytes + replies.back().size());
  }
  const double wire_s = wire_bytes / kWireBytesPerSecond;

  for (auto _ : state) {
    LinkOnPty link;
    if (!link.ok) {
      state.SkipWithError("no pseudo-terminal");
      return;
    }
    std::atomic<bool> stop{false};
    std::vector<int64_t> gaps;  // last reply byte out -> next request byte in
    int64_t relay_cpu = 0;
    // The relay: hears a request at the wire's pace, answers it byte by byte
    // at the wire's pace, and notes when each reply ended and the next
    // request began.
    std::thread relay([&] {
      prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
      std::vector<uint8_t> in;
      int64_t reply_end = -1;
      uint8_t buf[256];
      while (!stop) {
        pollfd p{link.master, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        int64_t arrived = now_ns();
        ssize_t n = read(link.master, buf, sizeof buf);
        if (n <= 0) continue;
        if (in.empty() && reply_end >= 0) gaps.push_back(arrived - reply_end);
        in.insert(in.end(), buf, buf + n);
        if (in.size() < kRequestBytes) continue;
        uint16_t row = static_cast<uint16_t>(in[6] | (in[7] << 8));
        in.clear();
        const std::vector<uint8_t>& reply = replies[row % kRows];
        // The request takes its own time on the wire; the first reply byte
        // is complete one byte time after that.
        int64_t start = arrived + static_cast<int64_t>(kRequestBytes * kByteNs);
        size_t sent = 0;
        while (sent < reply.size()) {
          int64_t now = now_ns();
          size_t due = static_cast<size_t>(std::max<int64_t>(0, now - start) / kByteNs);
          due = std::min(due, reply.size());
          if (due > sent) {
            write_all(link.master, reply.data() + sent, due - sent);
            sent = due;
            continue;
          }
          int64_t next = start + static_cast<int64_t>((sent + 1) * kByteNs);
          timespec ts{static_cast<time_t>(next / 1000000000), static_cast<long>(next % 1000000000)};
          clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
        }
        reply_end = now_ns();
      }
      relay_cpu = now_ns(CLOCK_THREAD_CPUTIME_ID);
    });

    std::vector<uint16_t> px(kWidth);
    int64_t cpu0 = now_ns(CLOCK_PROCESS_CPUTIME_ID);
    int64_t t0 = now_ns();
    for (int r = 0; r < kRows; ++r) {
      if (get_line(static_cast<uint16_t>(r), px) != tarvek::err::kNoError) {
        state.SkipWithError("line not received");
        break;
      }
    }
    double elapsed_s = static_cast<double>(now_ns() - t0) / 1e9;
    int64_t cpu = now_ns(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    stop = true;
    relay.join();
    double gap_s = 0;
    for (int64_t g : gaps) gap_s += static_cast<double>(g) / 1e9;
    state.counters["wire_s"] = wire_s;
    state.counters["elapsed_s"] = elapsed_s;
    state.counters["program_share_pct"] = 100.0 * gap_s / wire_s;
    state.counters["gap_us_per_line"] = gaps.empty() ? 0 : 1e6 * gap_s / static_cast<double>(gaps.size());
    state.counters["elapsed_over_wire_pct"] = 100.0 * (elapsed_s - wire_s) / wire_s;
    state.counters["program_cpu_us_per_line"] = static_cast<double>(cpu - relay_cpu) / 1e3 / kRows;
  }
}
BENCHMARK(BM_SerialPacedFrame)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// ---- unpaced: lines back to back ----

void BM_SerialStream(benchmark::State& state) {
  constexpr size_t kWidth = 768;
  const std::vector<uint8_t> reply = line_reply(sky_row(0, kWidth));
  LinkOnPty link;
  if (!link.ok) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::atomic<bool> stop{false};
  int64_t writer_cpu = 0;
  // Writes replies back to back for as long as the terminal takes them.
  std::thread writer([&] {
    std::vector<uint8_t> block;
    for (int i = 0; i < 16; ++i) block.insert(block.end(), reply.begin(), reply.end());
    int fl = fcntl(link.master, F_GETFL);
    fcntl(link.master, F_SETFL, fl | O_NONBLOCK);
    size_t off = 0;
    while (!stop) {
      ssize_t w = write(link.master, block.data() + off, block.size() - off);
      if (w > 0) {
        off = (off + static_cast<size_t>(w)) % block.size();
      } else {
        pollfd q{link.master, POLLOUT, 0};
        poll(&q, 1, 20);
      }
    }
    writer_cpu = now_ns(CLOCK_THREAD_CPUTIME_ID);
  });

  std::vector<uint16_t> px(kWidth);
  std::array<uint16_t, 4> params = {0, 0, 0, static_cast<uint16_t>(kWidth)};
  tarvek::build_packet(tarvek::CameraCommand::GetLine, params, {});  // the pixel count the receiver expects
  tarvek::rx_reset();
  std::span<uint8_t> out{reinterpret_cast<uint8_t*>(px.data()), px.size() * 2};
  // The reset may cut a reply, and a cut one may seem to start anywhere:
  // the stream counts as found after a few whole lines in a row.
  for (int whole = 0, tries = 0; whole < 4 && tries < 1000; ++tries)
    whole = tarvek::receive_reply(tarvek::CameraCommand::GetLine, out) == tarvek::err::kNoError ? whole + 1 : 0;
  size_t bytes = 0, lines = 0;
  int64_t cpu0 = now_ns(CLOCK_PROCESS_CPUTIME_ID);
  for (auto _ : state) {
    if (tarvek::CameraError e = tarvek::receive_reply(tarvek::CameraCommand::GetLine, out); e != tarvek::err::kNoError) {
      state.SkipWithError(("line not received: error " + std::to_string(e) + " after " + std::to_string(lines) + " lines").c_str());
      break;
    }
    bytes += reply.size();
    ++lines;
    benchmark::DoNotOptimize(px.data());
  }
  int64_t cpu = now_ns(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
  stop = true;
  writer.join();
  state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
  state.counters["x_115200_wire"] =
      benchmark::Counter(static_cast<double>(bytes) / kWireBytesPerSecond, benchmark::Counter::kIsRate);
  // The writer's CPU is counted from its start; the little before the timed
  // loop makes the program's share look smaller by that much at most.
  state.counters["program_cpu_us_per_line"] = lines ? static_cast<double>(cpu - writer_cpu) / 1e3 / lines : 0;
}
BENCHMARK(BM_SerialStream)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// ---- unpaced: request and reply ----

// Answers every 14-byte request on fd with the reply, until stop.
void respond(int fd, const std::vector<uint8_t>& reply, std::atomic<bool>& stop, int64_t& cpu) {
  size_t pending = 0;
  uint8_t buf[256];
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) continue;
    pending += static_cast<size_t>(n);
    while (pending >= kRequestBytes) {
      pending -= kRequestBytes;
      write_all(fd, reply.data(), reply.size());
    }
  }
  cpu = now_ns(CLOCK_THREAD_CPUTIME_ID);
}

// The same exchange with no program: a thread writes the request to the
// terminal and reads the reply back. Microseconds per round trip.
double bare_round_trip_us(const std::vector<uint8_t>& reply, int rounds) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return 0;
  raw(master);
  raw(slave);
  std::atomic<bool> stop{false};
  int64_t cpu = 0;
  std::thread responder([&] { respond(master, reply, stop, cpu); });
  std::vector<uint8_t> request(kRequestBytes, 0), buf(65536);
  int64_t t0 = now_ns();
  for (int i = 0; i < rounds; ++i) {
    write_all(slave, request.data(), request.size());
    size_t got = 0;
    while (got < reply.size()) {
      pollfd p{slave, POLLIN, 0};
      poll(&p, 1, 1000);
      ssize_t n = read(slave, buf.data(), buf.size());
      if (n > 0) got += static_cast<size_t>(n);
    }
  }
  double us = static_cast<double>(now_ns() - t0) / 1e3 / rounds;
  stop = true;
  responder.join();
  close(slave);
  close(master);
  return us;
}

void BM_SerialRoundTrip(benchmark::State& state) {
  constexpr size_t kWidth = 768;
  const std::vector<uint8_t> reply = line_reply(sky_row(0, kWidth));
  double floor_before = bare_round_trip_us(reply, 2000);
  LinkOnPty link;
  if (!link.ok) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::atomic<bool> stop{false};
  int64_t responder_cpu = 0;
  std::thread responder([&] { respond(link.master, reply, stop, responder_cpu); });
  std::vector<uint16_t> px(kWidth);
  size_t bytes = 0, lines = 0;
  int64_t cpu0 = now_ns(CLOCK_PROCESS_CPUTIME_ID);
  int64_t t0 = now_ns();
  for (auto _ : state) {
    if (get_line(0, px) != tarvek::err::kNoError) {
      state.SkipWithError("line not received");
      break;
    }
    bytes += reply.size();
    ++lines;
    benchmark::DoNotOptimize(px.data());
  }
  double per_line_us = lines ? static_cast<double>(now_ns() - t0) / 1e3 / lines : 0;
  int64_t cpu = now_ns(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
  stop = true;
  responder.join();
  double floor_after = bare_round_trip_us(reply, 2000);
  double floor_us = (floor_before + floor_after) / 2;
  state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
  state.counters["x_115200_wire"] =
      benchmark::Counter(static_cast<double>(bytes) / kWireBytesPerSecond, benchmark::Counter::kIsRate);
  state.counters["program_cpu_us_per_line"] = lines ? static_cast<double>(cpu - responder_cpu) / 1e3 / lines : 0;
  state.counters["pty_floor_us_per_line"] = floor_us;
  state.counters["program_added_us_per_line"] = per_line_us - floor_us;
}
BENCHMARK(BM_SerialRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace
