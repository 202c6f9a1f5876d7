// Graphics screens as pictures for a terminal: the sixel and the kitty (PNG)
// encodings of a sky-like 640 x 480 and 1280 x 1024 screen of 256 grey
// levels, against a memcpy of the same RGBA picture timed in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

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

}  // namespace
