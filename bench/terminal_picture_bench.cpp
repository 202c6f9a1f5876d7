// Graphics screens as pictures for a terminal: the sixel and the kitty (PNG)
// encodings of a sky-like 640 x 480 and 1280 x 1024 screen of 256 grey
// levels, against a memcpy of the same RGBA picture timed in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/image_buffer.h"
#include "focus_screen.h"
#include "frontend/screen_image.h"
#include "frontend/term_graphics.h"

namespace {

frontend::Picture sky(int w, int h) {
  frontend::Picture p;
  p.width = w;
  p.height = h;
  p.pixels.resize(static_cast<size_t>(w) * h);
  uint32_t seed = 12345;
  for (size_t i = 0; i < p.pixels.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    uint32_t level = 20 + ((seed >> 16) % 12);  // background with noise
    if ((seed >> 8) % 5000 == 0) level = 255;    // a star
    p.pixels[i] = 0xFF000000u | level << 16 | level << 8 | level;
  }
  return p;
}

double memcpy_seconds(const frontend::Picture& p) {
  std::vector<uint32_t> to(p.pixels.size());
  double best = 1e9;
  for (int i = 0; i < 20; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    std::memcpy(to.data(), p.pixels.data(), p.pixels.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(to.data());
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

void report(benchmark::State& state, const frontend::Picture& p, double seconds_each, size_t bytes) {
  double base = memcpy_seconds(p);
  state.counters["x_memcpy"] = seconds_each / base;
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_SixelPicture(benchmark::State& state) {
  frontend::Picture p = sky(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  size_t bytes = 0;
  double total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    std::string s = frontend::sixel_image(p);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    bytes = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  report(state, p, total / static_cast<double>(state.iterations()), bytes);
}
BENCHMARK(BM_SixelPicture)->Args({640, 480})->Args({1280, 1024})->Unit(benchmark::kMillisecond);

void BM_KittyPicture(benchmark::State& state) {
  frontend::Picture p = sky(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  size_t bytes = 0;
  double total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    std::string s = frontend::kitty_image(p, 80, 25, 1);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    bytes = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  report(state, p, total / static_cast<double>(state.iterations()), bytes);
}
BENCHMARK(BM_KittyPicture)->Args({640, 480})->Args({1280, 1024})->Unit(benchmark::kMillisecond);


// ---- a changing focus screen, as the terminal sends it ----

namespace focus_screen {

using namespace tarvek;

constexpr double kIntervalMs = 200.0;  // the terminal sends a changing picture at most this often
constexpr int kWidth = 384, kHeight = 256;  // a focus window of the chip

// A sky with read noise and one star that moves a little from frame to frame.
void load_sky(uint32_t frame) {
  std::vector<uint16_t> row(kWidth);
  uint32_t seed = 7919u * (frame + 1);
  const int sx = 100 + static_cast<int>(frame % 50), sy = 80 + static_cast<int>(frame % 30);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1103515245u + 12345u;
      int level = 1000 + static_cast<int>((seed >> 16) % 40);
      const int d2 = (x - sx) * (x - sx) + (y - sy) * (y - sy);
      if (d2 < 64) level += 20000 / (1 + d2);
      row[static_cast<size_t>(x)] = static_cast<uint16_t>(level);
    }
    put_lines(kPrimaryBlock, y, 1, row.data());
  }
  focus_state().peak = 21000 + frame % 1000;
  image_data_changed();
}

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Each iteration: a new frame drawn, then the screen taken and encoded for
// the terminal; only the taking and encoding are timed.
template <typename Encode>
void run(benchmark::State& state, Encode encode) {
  bench::open_focus_screen(5, kWidth, kHeight);  // VESA 640 x 480, 256 colours
  frontend::Picture p;
  p.width = pc::video_output().width();
  p.height = pc::video_output().height();
  double cpu = 0, wall = 0;
  size_t bytes = 0;
  uint32_t frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    load_sky(frame++);
    focus_show_frame();
    focus_draw_peak();
    state.ResumeTiming();
    const double c0 = cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    pc::video_output().render_rgba(p.pixels);
    std::string s = encode(p);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += cpu_seconds() - c0;
    bytes += s.size();
    benchmark::DoNotOptimize(s.data());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = cpu / n * 1e3;
  state.counters["wall_ms"] = wall / n * 1e3;
  state.counters["interval_ms"] = kIntervalMs;
  state.counters["cpu_pct_of_interval"] = cpu / n * 1e3 / kIntervalMs * 100.0;
  state.counters["wall_pct_of_interval"] = wall / n * 1e3 / kIntervalMs * 100.0;
  state.counters["KB"] = static_cast<double>(bytes) / n / 1024.0;
  state.counters["x_memcpy"] = wall / n / memcpy_seconds(p);
  bench::close_focus_screen();
}

}  // namespace focus_screen

void BM_FocusScreenKitty(benchmark::State& state) {
  focus_screen::run(state, [](const frontend::Picture& p) { return frontend::kitty_image(p, 80, 30, 1); });
}
BENCHMARK(BM_FocusScreenKitty)->Unit(benchmark::kMillisecond)->Iterations(20);

// The reference: the PNG the dumps keep (RGB, default compression), which is
// what a kitty picture used to be.
void BM_FocusScreenPngKept(benchmark::State& state) {
  focus_screen::run(state, [](const frontend::Picture& p) {
    std::string png;
    frontend::encode_png(p.width, p.height, p.pixels, png);
    return png;
  });
}
BENCHMARK(BM_FocusScreenPngKept)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FocusScreenSixel(benchmark::State& state) {
  focus_screen::run(state, [](const frontend::Picture& p) { return frontend::sixel_image(p); });
}
BENCHMARK(BM_FocusScreenSixel)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
