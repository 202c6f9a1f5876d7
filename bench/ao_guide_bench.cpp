// The AO self-guide loop's work per correction (figures and goals in
// bench/README.md, "AO self-guide"): one pass reads the 8 x 8 quad-cell box
// of the simulated QM-4's tracking CCD through the parallel driver with its
// dark taken off, measures the star, computes the correction and moves the
// unit, through the parallel driver's AO position command or a D/A card.
// The machine's clock is a fake one, so the track time costs nothing and
// the figure is the program's own CPU time per correction.
//
// - BM_AoGuidePassParallel, BM_AoGuidePassDaCard: passes per second of CPU.
// - BM_AoGuideMemcpy: copying the 8 x 8 box 1 000 times, the reference timed
//   in the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "ao/ao_loop.h"
#include "ao/ao_output.h"
#include "ao/ao_run.h"
#include "core/settings.h"
#include "frontend/sim_backend.h"
#include "guide/guide_state.h"
#include "guide/relays.h"
#include "link/lpt_protocol.h"
#include "link/parallel_driver.h"
#include "pc/clock.h"
#include "pc/da_card.h"
#include "pc/parallel_port.h"

namespace {

using namespace tarvek;

constexpr int kBox = 8;
constexpr int kQuadMode = 1;

void run_passes(benchmark::State& state, uint16_t da_address) {
  pc::FakeClock clock;
  pc::install_clock(&clock);
  reset_driver_state();
  sim::ParallelCameraOptions o;
  o.model = "QM-4";
  pc::lpt_port(0).attach(pc::make_parallel_simulator_backend(o));
  const std::array<uint16_t, 2> link = {0, pc::lpt_bios_address(0)};
  if (driver_command(dcmd::kEstablishLink, link, {}) != 0) {
    state.SkipWithError("no link");
    pc::install_clock(nullptr);
    return;
  }
  Settings& s = settings();
  s.DA_address = static_cast<int16_t>(da_address);
  s.AO_exp = 25;
  s.Active_set = kAoSet;
  connect_ao_drive();
  ao_set(kAoCentre, kAoCentre);
  start_guide_run();
  GuideState& g = guide_state();
  // The box round the middle of the binned frame, where the bright star is.
  g.box_left = 44;
  g.box_top = 37;
  std::vector<uint16_t> dark(kBox * kBox, 100), box;
  uint64_t passes = 0;
  for (auto _ : state) {
    if (ao_read_box(kQuadMode, kBox, &dark, box) != err::kNoError) {
      state.SkipWithError("box read failed");
      break;
    }
    ++g.sample;
    if (ao_measure(box, kBox, true, 1.0) == 0) {
      compute_correction(2.0, false, false, false, 1.0);
      const int dx = g.relay_x == 0 ? 1 : -1, dy = g.relay_y == 2 ? 1 : -1;
      ao_move(dx * pulse_hundredths(g.move_x), dy * pulse_hundredths(g.move_y));
    }
    ++passes;
  }
  state.counters["corrections_per_cpu_s"] =
      benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kIsRate);
  s.DA_address = 0;
  s.Active_set = 0;
  pc::release_lpt_ports();
  pc::release_da_card();
  pc::install_clock(nullptr);
}

void BM_AoGuidePassParallel(benchmark::State& state) { run_passes(state, 0); }
BENCHMARK(BM_AoGuidePassParallel)->Unit(benchmark::kMicrosecond);

void BM_AoGuidePassDaCard(benchmark::State& state) { run_passes(state, 0x300); }
BENCHMARK(BM_AoGuidePassDaCard)->Unit(benchmark::kMicrosecond);

void BM_AoGuideMemcpy(benchmark::State& state) {
  std::vector<uint16_t> a(kBox * kBox, 7), b(a.size());
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      std::memcpy(b.data(), a.data(), a.size() * 2);
      benchmark::DoNotOptimize(b.data());
    }
  }
}
BENCHMARK(BM_AoGuideMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
