// Receive-and-decode throughput of the serial link: Get Line requests
// answered by a responder on the far side of an unpaced pseudo-terminal, as
// a ratio to what a 115200-baud wire carries.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "link/camera_command.h"
#include "link/serial_link.h"
#include "pc/uart.h"

namespace {

constexpr double kWireBytesPerSecond = 115200.0 / 10.0;  // 8N1: ten bits a byte
constexpr uint16_t kPixels = 768;

std::vector<uint8_t> line_reply() {
  std::vector<uint16_t> px(kPixels);
  for (size_t i = 0; i < px.size(); ++i)
    px[i] = static_cast<uint16_t>(1000 + 40 * std::sin(static_cast<double>(i) * 0.37) + (i % 7) * 30);
  std::vector<uint8_t> data(2 + 2 * px.size());
  size_t n = tarvek::encode_line(data.data() + 2, px.data(), px.size());
  data.resize(2 + n);
  std::vector<uint8_t> reply = {0xA5, 7, static_cast<uint8_t>(data.size() & 0xFF), static_cast<uint8_t>(data.size() >> 8)};
  reply.insert(reply.end(), data.begin(), data.end());
  uint16_t sum = 0;
  for (uint8_t b : reply) sum = static_cast<uint16_t>(sum + b);
  reply.push_back(static_cast<uint8_t>(sum & 0xFF));
  reply.push_back(static_cast<uint8_t>(sum >> 8));
  return reply;
}

void BM_ReceiveAndDecodeLine(benchmark::State& state) {
  int master = -1, slave = -1;
  char name[128];
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  termios t{};
  tcgetattr(master, &t);
  cfmakeraw(&t);
  tcsetattr(master, TCSANOW, &t);
  const std::vector<uint8_t> reply = line_reply();
  std::atomic<bool> stop{false};
  // Answers every 14-byte Get Line request with the same compressed line.
  std::thread responder([&] {
    size_t pending = 0;
    uint8_t buf[256];
    while (!stop) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) continue;
      pending += static_cast<size_t>(n);
      while (pending >= 14) {
        pending -= 14;
        size_t off = 0;
        while (off < reply.size()) {
          ssize_t w = write(master, reply.data() + off, reply.size() - off);
          if (w > 0) off += static_cast<size_t>(w);
        }
      }
    }
  });

  tarvek::LinkState& ls = tarvek::link_state();
  ls = tarvek::LinkState{};
  ls.type = tarvek::LinkType::Serial;
  ls.baud_choice = 1;
  ls.baud_index = 1;
  pc::com_port(0).attach(pc::make_tty_backend(name));
  tarvek::open_link(0);

  std::vector<uint16_t> px(kPixels);
  std::array<uint16_t, 4> params = {0, 0, 0, kPixels};
  size_t bytes = 0;
  for (auto _ : state) {
    tarvek::CameraError r = tarvek::send_command(tarvek::CameraCommand::GetLine, params,
                                                 {reinterpret_cast<uint8_t*>(px.data()), px.size() * 2});
    if (r != tarvek::err::kNoError) {
      state.SkipWithError("line not received");
      break;
    }
    bytes += reply.size();
    benchmark::DoNotOptimize(px.data());
  }
  state.counters["bytes_per_s"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsRate);
  state.counters["x_115200_wire"] =
      benchmark::Counter(static_cast<double>(bytes) / kWireBytesPerSecond, benchmark::Counter::kIsRate);

  tarvek::close_link();
  pc::com_port(0).detach();
  ls = tarvek::LinkState{};
  stop = true;
  responder.join();
  close(slave);
  close(master);
}
BENCHMARK(BM_ReceiveAndDecodeLine)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
