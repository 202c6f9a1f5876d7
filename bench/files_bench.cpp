// Native image files: save and load of a sky-like frame of 2184 x 1472 (the
// widest CCD) and 4096 x 4096 pixels, compressed and uncompressed; saves both
// to a new file and over an existing one. Every iteration also copies the
// image's bytes with memcpy just before the file operation, so that the
// ratios compare two things timed side by side in the same run:
//   memcpy_pct  memcpy time / operation time x 100: the operation's bandwidth
//               as a percentage of memcpy's (the figure the goals speak of)
//   x_memcpy    operation time / memcpy time
// Files live in the system's temporary folder and stay in the page cache; no
// fsync. The goals and the last figures are in bench/README.md.
//   build/tarvek_bench --benchmark_filter='BM_Native' --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include "memcpy_baseline.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/image_buffer.h"
#include "core/program.h"
#include "core/settings.h"
#include "files/header_block.h"
#include "files/native_file.h"
#include "pc/dosfs.h"
#include "pc/memory.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Frame {
  int width = 0, height = 0;
  bench::MemcpyBaseline base;
  size_t bytes() const { return static_cast<size_t>(width) * height * 2; }
};

std::filesystem::path bench_folder() {
  static const auto dir = [] {
    auto d = std::filesystem::temp_directory_path() / "tarvek_files_bench";
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// The current image becomes a sky-like frame of the given size: a smooth
// background with noise and a few bright stars.
Frame& frame(int width, int height) {
  static Frame f;
  if (f.width == width && f.height == height) return f;
  static bool machine_ready = false;
  if (!machine_ready) {
    pc::memory().configure(pc::Memory::kDefaultConventionalFree, true, pc::Memory::kDefaultXmsKb);
    tarvek::image_buffer() = tarvek::ImageBuffer{};
    tarvek::scratch_lines() = tarvek::ScratchLines{};
    tarvek::init_image_memory();
    pc::map_drive('B', bench_folder().string());
    tarvek::settings().Path = "B:\\";
    machine_ready = true;
  }
  tarvek::alloc_image_size(height, width);
  auto& h = tarvek::image_header();
  tarvek::clear_header(h);
  h.height = static_cast<int16_t>(height);
  h.width = static_cast<int16_t>(width);
  f.width = width;
  f.height = height;
  f.base.from.assign(static_cast<size_t>(width) * height, 0);
  f.base.to.assign(f.base.from.size(), 1);
  uint32_t seed = 12345;
  for (int r = 0; r < height; ++r) {
    uint16_t* row = f.base.from.data() + static_cast<size_t>(r) * width;
    for (int c = 0; c < width; ++c) {
      seed = seed * 1103515245u + 12345u;
      int v = 1000 + (r + c) / 64 + static_cast<int>((seed >> 16) % 40);
      if ((seed >> 8) % 5000 == 0) v = 60000;
      row[c] = static_cast<uint16_t>(v);
    }
    tarvek::write_image_row(r, row);
  }
  tarvek::image_state().image_present = 1;
  return f;
}

// Runs op once per iteration beside a memcpy of the image's bytes; before
// each, prepare runs untimed.
template <typename Prepare, typename Op>
void side_by_side(benchmark::State& state, Frame& f, Prepare&& prepare, Op&& op) {
  bench::side_by_side(state, f.base, prepare, op);
}

constexpr int kSizes[][2] = {{2184, 1472}, {4096, 4096}};

// Args: size (0: 2184 x 1472, 1: 4096 x 4096), uncompressed (0/1), replace (0/1).
void BM_NativeSave(benchmark::State& state) {
  Frame& f = frame(kSizes[state.range(0)][0], kSizes[state.range(0)][1]);
  const auto type = state.range(1) ? tarvek::SaveType::Uncompressed : tarvek::SaveType::Compressed;
  const bool replace = state.range(2) != 0;
  const auto target = bench_folder() / "SAVE.QM4";
  std::filesystem::remove(target);
  if (replace) tarvek::save_image("SAVE.QM4", type, false, true, false);
  side_by_side(
      state, f, [&] { if (!replace) std::filesystem::remove(target); },
      [&] { return tarvek::save_image("SAVE.QM4", type, false, true, false); });
  std::filesystem::remove(target);
}

// Args: size, uncompressed.
void BM_NativeLoad(benchmark::State& state) {
  Frame& f = frame(kSizes[state.range(0)][0], kSizes[state.range(0)][1]);
  const auto type = state.range(1) ? tarvek::SaveType::Uncompressed : tarvek::SaveType::Compressed;
  if (!tarvek::save_image("LOAD.QM4", type, false, true, false)) state.SkipWithError("the file was not saved");
  tarvek::choose_path("B:\\LOAD.QM4");
  side_by_side(state, f, [] {}, [] { return tarvek::load_image(false); });
  std::filesystem::remove(bench_folder() / "LOAD.QM4");
}

BENCHMARK(BM_NativeSave)
    ->ArgNames({"size4096", "uncompressed", "replace"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeLoad)
    ->ArgNames({"size4096", "uncompressed"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
