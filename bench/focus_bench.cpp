// The program's own share of a focus cycle, the download excluded: the frame
// mapped and drawn on the focus screen with its frame, label panel, menu bar,
// labels and peak readouts. Frames of a 640 x 480 window and of a whole
// 2184 x 1472 chip, on VGA and on VESA, as a percentage of a 1 s cycle, with a
// memcpy of the frame timed in the same run beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "core/image_buffer.h"
#include "core/settings.h"
#include "display/display.h"
#include "focus/focus.h"
#include "focus/focus_screen.h"
#include "pc/graphics.h"
#include "pc/memory.h"
#include "pc/video.h"
#include "process/statistics.h"
#include "focus_screen.h"

namespace {

using namespace tarvek;

double memcpy_seconds(int width, int height) {
  std::vector<uint16_t> from(static_cast<size_t>(width) * height, 7), to(from.size());
  double best = 1e9;
  for (int i = 0; i < 20; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    std::memcpy(to.data(), from.data(), from.size() * 2);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

void focus_cycle(benchmark::State& state, int video_card, int width, int height) {
  bench::open_focus_screen(video_card, width, height);
  const double baseline = memcpy_seconds(width, height);
  double best = 1e9;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    image_data_changed();  // a new frame: statistics and contrast are worked out again
    focus_show_frame();
    focus_status("Taking Exposure");
    benchmark::DoNotOptimize(pc::video().linear().data());
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["cycle_pct"] = best * 100.0;  // of a 1 s focus cycle
  state.counters["x_memcpy"] = best / baseline;
  bench::close_focus_screen();
}

void BM_FocusCycleVga640x480(benchmark::State& state) { focus_cycle(state, 4, 640, 480); }
void BM_FocusCycleVgaFullFrame(benchmark::State& state) { focus_cycle(state, 4, 2184, 1472); }
void BM_FocusCycleVesa640x480(benchmark::State& state) { focus_cycle(state, 5, 640, 480); }
void BM_FocusCycleVesaFullFrame(benchmark::State& state) { focus_cycle(state, 5, 2184, 1472); }

BENCHMARK(BM_FocusCycleVga640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FocusCycleVgaFullFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FocusCycleVesa640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FocusCycleVesaFullFrame)->Unit(benchmark::kMillisecond);

}  // namespace
