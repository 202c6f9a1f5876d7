// Calibration arithmetic on whole frames of 2184 x 1472 (the widest CCD) and
// 4096 x 4096 pixels: dark subtraction, flat fielding, co-adding and linear
// scaling, each timed beside a memcpy of the frame's bytes in the same
// iteration:
//   memcpy_pct  memcpy time / operation time x 100 (the goal's figure)
//   x_memcpy    operation time / memcpy time
// BM_ProcessKernel works on frames in memory, row by row as the commands do;
// BM_ProcessFile runs the commands' own path, the operand streamed row by
// row from a native file in the page cache into the image buffer (dark
// subtraction and flat field). The goals and the last figures are in
// bench/README.md.
//   build/tarvek_bench --benchmark_filter='BM_Process' --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include "memcpy_baseline.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/image_buffer.h"
#include "core/settings.h"
#include "files/native_file.h"
#include "pc/dosfs.h"
#include "pc/memory.h"
#include "process/calibration.h"
#include "process/calibration_kernels.h"
#include "process/image_ops.h"
#include "process/pixel_ops.h"
#include "ui/unattended.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSizes[][2] = {{2184, 1472}, {4096, 4096}};
enum Op : int { kDark = 0, kFlat = 1, kCoAdd = 2, kScale = 3 };

// A sky-like frame: smooth background, noise of +-20 counts, a star in every
// 5000 pixels; the operand is a dark (or a flat) of the same size.
struct Frames {
  int width = 0, height = 0;
  std::vector<uint16_t> light, operand, work;
  bench::MemcpyBaseline base;
  size_t bytes() const { return light.size() * 2; }
};

Frames& frames(int width, int height) {
  static Frames f;
  if (f.width == width && f.height == height) return f;
  f.width = width, f.height = height;
  const size_t n = static_cast<size_t>(width) * height;
  f.light.resize(n), f.operand.resize(n), f.work.resize(n);
  f.base.to.assign(n, 1);
  uint32_t seed = 12345;
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>(seed >> 27) - 16;
  };
  for (size_t i = 0; i < n; ++i) {
    const int r = static_cast<int>(i / width), c = static_cast<int>(i % width);
    f.light[i] = static_cast<uint16_t>(1800 + (r + c) / 16 + noise() + (i % 5000 == 0 ? 30000 : 0));
    f.operand[i] = static_cast<uint16_t>(4000 + (r * 3 + c) / 32 + noise());
  }
  f.base.from = f.light;
  return f;
}

// Args: size (0: 2184 x 1472, 1: 4096 x 4096), operation.
void BM_ProcessKernel(benchmark::State& state) {
  Frames& f = frames(kSizes[state.range(0)][0], kSizes[state.range(0)][1]);
  const int op = static_cast<int>(state.range(1));
  const int w = f.width;
  const tarvek::FlatScale scale = tarvek::flat_scale(f.operand.data(), w, 0);
  bench::side_by_side(
      state, f.base, [&] { std::memcpy(f.work.data(), f.light.data(), f.bytes()); },
      [&] {
        for (int r = 0; r < f.height; ++r) {
          uint16_t* row = f.work.data() + static_cast<size_t>(r) * w;
          const uint16_t* other = f.operand.data() + static_cast<size_t>(r) * w;
          switch (op) {
            case kDark: tarvek::dark_subtract_row(row, other, w, 65535); break;
            case kFlat: tarvek::flat_field_row(row, other, w, 0, 0, scale); break;
            case kCoAdd: tarvek::co_add_row(row, w, other, w, 0, 0); break;
            default: break;
          }
        }
        // Scaling maps the whole frame through one table.
        if (op == kScale) tarvek::scale_pixels({f.work.data(), w, f.height}, {1500, 6000, false});
        return true;
      });
}

std::filesystem::path bench_folder() {
  static const auto dir = [] {
    auto d = std::filesystem::temp_directory_path() / "tarvek_process_bench";
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// The image buffer holds the light frame; the operand file is written once
// (uncompressed) from the operand frame.
void prepare_machine(Frames& f) {
  static bool ready = false;
  if (!ready) {
    pc::memory().configure(pc::Memory::kDefaultConventionalFree, true, pc::Memory::kDefaultXmsKb);
    tarvek::image_buffer() = tarvek::ImageBuffer{};
    tarvek::scratch_lines() = tarvek::ScratchLines{};
    tarvek::init_image_memory();
    pc::map_drive('B', bench_folder().string());
    tarvek::settings().Path = "B:\\";
    tarvek::set_unattended(true);
    ready = true;
  }
  tarvek::alloc_image_size(f.height, f.width);
  auto& h = tarvek::image_header();
  tarvek::clear_header(h);
  h.height = static_cast<int16_t>(f.height);
  h.width = static_cast<int16_t>(f.width);
  h.camera = 6;
  h.sat_level = 65535;
  tarvek::image_state().image_present = 1;
  std::memcpy(tarvek::current_pixels().pixels, f.operand.data(), f.bytes());
  tarvek::save_image("OPERAND.QM4", tarvek::SaveType::Uncompressed, false, true, false);
}

// Args: size, operation (dark or flat).
void BM_ProcessFile(benchmark::State& state) {
  Frames& f = frames(kSizes[state.range(0)][0], kSizes[state.range(0)][1]);
  prepare_machine(f);
  const bool flat = state.range(1) == kFlat;
  tarvek::Operand op;
  bench::side_by_side(
      state, f.base,
      [&] {
        std::memcpy(tarvek::current_pixels().pixels, f.light.data(), f.bytes());
        tarvek::open_operation_operand(op, "B:\\OPERAND.QM4", true, true, flat ? "flat fielding" : "subtraction");
      },
      [&] { return flat ? tarvek::flat_field_file(op) : tarvek::subtract_dark_file(op, false); });
  std::filesystem::remove(bench_folder() / "OPERAND.QM4");
}

// The whole calibration of one frame, dark and flat, as Siril's comparison
// script (bench/process_siril.sh) runs it on the same frames: with file I/O
// (the light loaded, the dark and the flat streamed from their files, the
// result saved; native files, uncompressed) and without (the arithmetic on
// frames in memory). The frames are also written as 16-bit FITS for Siril,
// into $TARVEK_BENCH_OUT when it is set.
struct Calibration {
  int width = 0, height = 0;
  std::vector<uint16_t> light, dark, flat, work;
  std::filesystem::path folder;
};

void write_frame(const std::vector<uint16_t>& px, const char* name, tarvek::SaveType type) {
  std::memcpy(tarvek::current_pixels().pixels, px.data(), px.size() * 2);
  tarvek::save_image(name, type, false, true, false);
}

Calibration& calibration(int width, int height) {
  static Calibration k;
  if (k.width == width && k.height == height) return k;
  Frames& f = frames(width, height);
  prepare_machine(f);
  k.width = width, k.height = height;
  k.light = f.light;
  k.dark = k.flat = k.work = f.light;
  uint32_t seed = 777;
  for (size_t i = 0; i < k.light.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    const int r = static_cast<int>(i / width), c = static_cast<int>(i % width);
    const double dx = (c - width / 2.0) / width, dy = (r - height / 2.0) / height;
    const double vignette = 1.0 - 0.8 * (dx * dx + dy * dy);
    k.dark[i] = static_cast<uint16_t>(1780 + (seed >> 28) + (i % 7919 == 0 ? 3000 : 0));
    k.flat[i] = static_cast<uint16_t>(1800 + 20000 * vignette + static_cast<int>(seed >> 25) - 64);
    k.light[i] = static_cast<uint16_t>(k.dark[i] + (f.light[i] - 1700) * vignette);
  }
  const char* out = std::getenv("TARVEK_BENCH_OUT");
  k.folder = out ? std::filesystem::path(out) : bench_folder();
  pc::map_drive('B', k.folder.string());
  tarvek::settings().Fits_bits = 1;  // 16 bits
  const std::string size = std::to_string(width);
  write_frame(k.light, ("L" + size + ".QM4").c_str(), tarvek::SaveType::Uncompressed);
  write_frame(k.dark, ("D" + size + ".QM4").c_str(), tarvek::SaveType::Uncompressed);
  write_frame(k.flat, ("F" + size + ".QM4").c_str(), tarvek::SaveType::Uncompressed);
  write_frame(k.light, ("L" + size + ".FIT").c_str(), tarvek::SaveType::Fits);
  write_frame(k.dark, ("D" + size + ".FIT").c_str(), tarvek::SaveType::Fits);
  write_frame(k.flat, ("F" + size + ".FIT").c_str(), tarvek::SaveType::Fits);
  return k;
}

// Args: size, io (0 in memory, 1 from and to files).
void BM_Calibrate(benchmark::State& state) {
  const int width = kSizes[state.range(0)][0], height = kSizes[state.range(0)][1];
  Calibration& k = calibration(width, height);
  Frames& f = frames(width, height);
  const bool io = state.range(1) != 0;
  const std::string size = std::to_string(width);
  const std::string light = "B:\\L" + size + ".QM4", dark = "B:\\D" + size + ".QM4", flat = "B:\\F" + size + ".QM4";
  // The flat's level comes from its first row after the dark, as the command computes it.
  std::vector<uint16_t> flat_first(k.flat.begin(), k.flat.begin() + width);
  tarvek::dark_subtract_row(flat_first.data(), k.dark.data(), width, 65535);
  const tarvek::FlatScale scale = tarvek::flat_scale(flat_first.data(), width, 0);
  bench::side_by_side(
      state, f.base, [&] { if (!io) std::memcpy(k.work.data(), k.light.data(), k.light.size() * 2); },
      [&] {
        if (!io) {
          for (int r = 0; r < height; ++r) {
            uint16_t* row = k.work.data() + static_cast<size_t>(r) * width;
            tarvek::dark_subtract_row(row, k.dark.data() + static_cast<size_t>(r) * width, width, 65535);
            tarvek::flat_field_row(row, k.flat.data() + static_cast<size_t>(r) * width, width, 0, 0, scale);
          }
          return true;
        }
        tarvek::choose_path(light);
        if (!tarvek::load_image(false)) return false;
        tarvek::Operand d, fl;
        if (!tarvek::open_operation_operand(d, dark, true, true, "subtraction") || !tarvek::subtract_dark_file(d, false))
          return false;
        if (!tarvek::open_operation_operand(fl, flat, true, true, "flat fielding") || !tarvek::flat_field_file(fl))
          return false;
        return tarvek::save_image("R" + size + ".QM4", tarvek::SaveType::Uncompressed, false, true, false);
      });
}

BENCHMARK(BM_Calibrate)
    ->ArgNames({"size4096", "io"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessKernel)
    ->ArgNames({"size4096", "op"})
    ->ArgsProduct({{0, 1}, {kDark, kFlat, kCoAdd, kScale}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessFile)
    ->ArgNames({"size4096", "op"})
    ->ArgsProduct({{0, 1}, {kDark, kFlat}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
