// A parallel camera's full frame through the simulated printer port (the
// figures and goals are in bench/README.md, "Parallel link"):
//
// - BM_ParallelFrameQM7: a QM-7 full frame (2184 x 1472, 16-bit conversions)
//   read row by row through the driver, the CCD clocked register by register
//   by the program and served by the simulated camera. Counters: port
//   accesses per pixel, pixels per second, and the seconds the same accesses
//   would take on a real ISA printer port (about 1 us each).
// - BM_FrameMemcpy: copying the same frame's bytes, the baseline of the run.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstring>
#include <vector>

#include "frontend/sim_backend.h"
#include "link/camera_command.h"
#include "link/lpt_protocol.h"
#include "link/parallel_driver.h"
#include "pc/parallel_port.h"

namespace {

using namespace tarvek;

constexpr int kWidth = 2184, kHeight = 1472;
constexpr double kIsaAccessSeconds = 1e-6;

uint16_t word(const std::vector<uint8_t>& b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }

bool expose_frame() {
  const std::array<uint16_t, 5> start = {0, 1, 0, 0, 1};
  if (driver_command(dcmd::kStartExposure, start, {}) != 0) return false;
  std::vector<uint8_t> w(2);
  const std::array<uint16_t, 1> q = {1};
  for (int i = 0; i < 1000; ++i) {
    if (driver_command(dcmd::kCommandStatus, q, w) != 0) return false;
    if ((word(w) & 3) == 3) break;
  }
  const std::array<uint16_t, 1> end = {0x8000};
  return driver_command(dcmd::kEndExposure, end, {}) == 0;
}

void BM_ParallelFrameQM7(benchmark::State& state) {
  reset_driver_state();
  sim::ParallelCameraOptions o;
  o.model = "QM-7";
  pc::lpt_port(0).attach(pc::make_parallel_simulator_backend(o));
  const std::array<uint16_t, 2> link = {0, pc::lpt_bios_address(0)};
  if (driver_command(dcmd::kEstablishLink, link, {}) != 0) {
    state.SkipWithError("no link");
    return;
  }
  std::vector<uint8_t> row(kWidth * 2);
  uint64_t accesses = 0, pixels = 0;
  double seconds = 0;
  for (auto _ : state) {
    if (!expose_frame()) {
      state.SkipWithError("exposure failed");
      return;
    }
    const uint64_t before = lpt::port_state().accesses;
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < kHeight; ++r) {
      const std::array<uint16_t, 4> read = {0, 0, 0, kWidth};
      if (driver_command(dcmd::kReadRow, read, row) != 0) {
        state.SkipWithError("row failed");
        return;
      }
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    seconds += s;
    accesses += lpt::port_state().accesses - before;
    pixels += static_cast<uint64_t>(kWidth) * kHeight;
    benchmark::DoNotOptimize(row.data());
  }
  state.counters["accesses_per_pixel"] = static_cast<double>(accesses) / static_cast<double>(pixels);
  state.counters["pixels_per_s"] = static_cast<double>(pixels) / seconds;
  state.counters["isa_s_per_frame"] =
      static_cast<double>(accesses) / static_cast<double>(state.iterations()) * kIsaAccessSeconds;
  state.counters["frame_s"] = seconds / static_cast<double>(state.iterations());
  pc::release_lpt_ports();
}
BENCHMARK(BM_ParallelFrameQM7)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FrameMemcpy(benchmark::State& state) {
  std::vector<uint16_t> a(static_cast<size_t>(kWidth) * kHeight, 7), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 2);
    benchmark::DoNotOptimize(b.data());
  }
  state.counters["frame_s"] = 0;  // see the time column
}
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace
