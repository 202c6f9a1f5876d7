// Display mapping and drawing of a full-size frame: the 2184 x 1472 image
// mapped and drawn to VESA 1280 x 1024 (reduced to fit the framed view, and
// cut to the screen in photo mode) and a 640 x 480 focus window, each against
// a memcpy of the same image as the baseline.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "core/image_buffer.h"
#include "core/settings.h"
#include "display/display.h"
#include "pc/graphics.h"
#include "pc/memory.h"
#include "pc/video.h"
#include "process/statistics.h"
#include "test_frame.h"

namespace {

using namespace tarvek;

constexpr int kWidth = 2184;
constexpr int kHeight = 1472;

using bench::load_frame;

// Enters VESA 1280 x 1024 for the image display.
void enter_vesa(bool photo) {
  pc::video().configure(pc::VideoConfig{});
  settings().Video_card = 5;
  settings().VESA_res = 5;
  settings().Photo_mode = photo ? 1 : 0;
  settings().Auto_contrast = 1;
  register_drivers();
  detect_adapter();
  graphics_state().graphics_on = false;
  init_graphics(purpose::kImage);
}

// Seconds for one memcpy of a width x height 16-bit image, best of several.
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

void map_and_draw(benchmark::State& state, int purpose_code, bool photo, int width, int height) {
  load_frame(width, height);
  enter_vesa(photo);
  const double baseline = memcpy_seconds(width, height);
  double best = 1e9;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    SourceWindow& w = current_window();
    w = SourceWindow{};
    w.width = width;
    w.height = height;
    w.buffer = kPrimaryBlock;
    clip_window(purpose_code);
    prepare_view(purpose_code);
    auto_contrast(16);
    compute_scale();
    draw_all_lines();
    benchmark::DoNotOptimize(pc::video().linear().data());
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  state.SetBytesProcessed(state.iterations() * int64_t{width} * height * 2);
  // How many memcpy's of the whole image one frame costs (best frame).
  state.counters["x_memcpy"] = best / baseline;
  pc::graphics::close();
  graphics_state().graphics_on = false;
  free_image_memory();
}

void BM_DisplayFramedVesa1280(benchmark::State& state) { map_and_draw(state, purpose::kImage, false, kWidth, kHeight); }
void BM_DisplayPhotoVesa1280(benchmark::State& state) { map_and_draw(state, purpose::kImage, true, kWidth, kHeight); }
void BM_DisplayFocusWindow640x480(benchmark::State& state) { map_and_draw(state, purpose::kFocus, false, 640, 480); }

void memcpy_baseline(benchmark::State& state, int width, int height) {
  std::vector<uint16_t> from(static_cast<size_t>(width) * height, 7), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 2);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{width} * height * 2);
}
void BM_DisplayMemcpyBaselineFullFrame(benchmark::State& state) { memcpy_baseline(state, kWidth, kHeight); }
void BM_DisplayMemcpyBaseline640x480(benchmark::State& state) { memcpy_baseline(state, 640, 480); }

BENCHMARK(BM_DisplayMemcpyBaselineFullFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayFramedVesa1280)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayPhotoVesa1280)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayMemcpyBaseline640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayFocusWindow640x480)->Unit(benchmark::kMillisecond);

}  // namespace
