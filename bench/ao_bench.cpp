// AO corrections (the figures and goals are in bench/README.md, "AO unit"):
//
// - BM_AoCorrectionsParallel: ao_move through the parallel driver's AO
//   position command to the simulated camera's tip/tilt unit, port access by
//   port access. Counters: corrections per second, port accesses per
//   correction, and the seconds those accesses would take on a real ISA
//   printer port (about 1 us each).
// - BM_AoCorrectionsDaCard: the same through a D/A card (two words out, a
//   byte in) wired to the simulated unit.
// - BM_CorrectionMemcpy: copying a 16 x 16 track box, the baseline.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "ao/ao_output.h"
#include "core/settings.h"
#include "frontend/sim_backend.h"
#include "link/lpt_protocol.h"
#include "link/parallel_driver.h"
#include "pc/parallel_port.h"

namespace {

using namespace tarvek;

constexpr double kIsaAccessSeconds = 1e-6;

bool attach_qm4() {
  reset_driver_state();
  sim::ParallelCameraOptions o;
  o.model = "QM-4";
  pc::lpt_port(0).attach(pc::make_parallel_simulator_backend(o));
  const std::array<uint16_t, 2> link = {0, pc::lpt_bios_address(0)};
  return driver_command(dcmd::kEstablishLink, link, {}) == 0;
}

void run_corrections(benchmark::State& state, uint16_t da_address) {
  if (!attach_qm4()) {
    state.SkipWithError("no link");
    return;
  }
  settings().DA_address = static_cast<int16_t>(da_address);
  ao_set(kAoCentre, kAoCentre);
  const uint64_t before = lpt::port_state().accesses;
  int step = 0;
  for (auto _ : state) {
    const int d = (step++ & 1) ? -7 : 7;
    if (ao_move(d, -d) != err::kNoError) {
      state.SkipWithError("correction failed");
      return;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["corrections_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  const double accesses = static_cast<double>(lpt::port_state().accesses - before) / n;
  state.counters["port_accesses"] = accesses;
  state.counters["isa_s"] = accesses * kIsaAccessSeconds;
  settings().DA_address = 0;
  pc::release_lpt_ports();
}

void BM_AoCorrectionsParallel(benchmark::State& state) { run_corrections(state, 0); }
BENCHMARK(BM_AoCorrectionsParallel)->Unit(benchmark::kMicrosecond);

void BM_AoCorrectionsDaCard(benchmark::State& state) { run_corrections(state, 0x300); }
BENCHMARK(BM_AoCorrectionsDaCard)->Unit(benchmark::kMicrosecond);

void BM_CorrectionMemcpy(benchmark::State& state) {
  std::vector<uint16_t> a(16 * 16, 7), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 2);
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_CorrectionMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
