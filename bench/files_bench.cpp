// Save and load of a 4096 x 4096 image, compressed and uncompressed. Each
// result carries x_memcpy: its time as a multiple of copying the same bytes
// in memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/image_buffer.h"
#include "core/program.h"
#include "core/settings.h"
#include "files/native_file.h"
#include "pc/dosfs.h"
#include "pc/memory.h"

namespace {

constexpr int kSide = 4096;
constexpr size_t kImageBytes = size_t(kSide) * kSide * 2;

double memcpy_seconds() {
  static double best = [] {
    std::vector<uint8_t> a(kImageBytes, 1), b(kImageBytes);
    double t = 1e9;
    for (int i = 0; i < 5; ++i) {
      auto s = std::chrono::steady_clock::now();
      std::memcpy(b.data(), a.data(), a.size());
      benchmark::DoNotOptimize(b.data());
      t = std::min(t, std::chrono::duration<double>(std::chrono::steady_clock::now() - s).count());
    }
    return t;
  }();
  return best;
}

// A sky-like frame: a smooth background with noise and a few bright stars.
void make_frame() {
  static bool ready = false;
  if (ready) return;
  pc::memory().configure(pc::Memory::kDefaultConventionalFree, true, pc::Memory::kDefaultXmsKb);
  tarvek::image_buffer() = tarvek::ImageBuffer{};
  tarvek::scratch_lines() = tarvek::ScratchLines{};
  tarvek::init_image_memory();
  auto dir = std::filesystem::temp_directory_path() / "tarvek_files_bench";
  std::filesystem::create_directories(dir);
  pc::map_drive('B', dir.string());
  tarvek::settings().Path = "B:\\";
  tarvek::alloc_image_size(kSide, kSide);
  auto& h = tarvek::image_header();
  tarvek::clear_header(h);
  h.height = h.width = kSide;
  uint32_t seed = 12345;
  std::vector<uint16_t> row(kSide);
  for (int r = 0; r < kSide; ++r) {
    for (int c = 0; c < kSide; ++c) {
      seed = seed * 1103515245u + 12345u;
      int v = 1000 + (r + c) / 64 + static_cast<int>((seed >> 16) % 40);
      if ((seed >> 8) % 5000 == 0) v = 60000;
      row[c] = static_cast<uint16_t>(v);
    }
    tarvek::write_image_row(r, row.data());
  }
  ready = true;
}

template <typename F>
void timed(benchmark::State& state, F&& step) {
  make_frame();
  double total = 0;
  for (auto _ : state) {
    auto s = std::chrono::steady_clock::now();
    step();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - s).count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
  state.counters["x_memcpy"] = total / static_cast<double>(state.iterations()) / memcpy_seconds();
}

void BM_Save(benchmark::State& state) {
  auto type = static_cast<tarvek::SaveType>(state.range(0));
  timed(state, [&] { tarvek::save_image("BENCH.QM4", type, false, true, false); });
}

void BM_Load(benchmark::State& state) {
  auto type = static_cast<tarvek::SaveType>(state.range(0));
  make_frame();
  tarvek::save_image(type == tarvek::SaveType::Compressed ? "BENCHC.QM4" : "BENCHU.QM4", type, false, true, false);
  tarvek::choose_path(type == tarvek::SaveType::Compressed ? "B:\\BENCHC.QM4" : "B:\\BENCHU.QM4");
  timed(state, [&] { tarvek::load_image(false); });
}

BENCHMARK(BM_Save)->Arg(0)->Arg(1)->ArgName("uncompressed")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(0)->Arg(1)->ArgName("uncompressed")->Unit(benchmark::kMillisecond);

}  // namespace
