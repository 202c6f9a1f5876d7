// libFuzzer target: the whole load path of native image files. The fuzzed
// bytes are a file; load_image reads it as the Open command does (identify,
// header, palette, image buffer, compressed or uncompressed rows, the
// damaged-tail recovery, repair and colour conversion). Whatever loads is
// saved again (compressed or uncompressed, as the last input byte says) and
// loaded back, which must give the same image: the same size and the same
// pixels. Seeds: corpus/fuzz_load_image.
// Build the whole library instrumented so that coverage reaches the readers:
//   CC=clang-14 CXX=clang++-14 cmake -B build-fuzz -DTARVEK_FUZZ=ON \
//     -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined
//   build-fuzz/fuzz_load_image -max_total_time=60 -max_len=16384 tests/fuzz/corpus/fuzz_load_image
// tests/scripts/files_fuzz.sh builds it from the load path's own sources.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/image_buffer.h"
#include "core/settings.h"
#include "files/file_error.h"
#include "files/native_file.h"
#include "pc/dosfs.h"
#include "pc/memory.h"
#include "ui/unattended.h"

namespace {

// Extended memory of the fuzzing machine: enough for any image a small input
// can fill, little enough that a header claiming a huge image is refused
// (the buffer's insufficient-memory path) rather than given gigabytes.
constexpr uint32_t kFuzzXmsKb = 64 * 1024;

struct Machine {
  std::filesystem::path dir;
  Machine() {
    dir = std::filesystem::temp_directory_path() / ("tarvek_fuzz_load_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    pc::map_drive('F', dir.string());
    tarvek::settings().Path = "F:\\";
    pc::memory().configure(pc::Memory::kDefaultConventionalFree, true, kFuzzXmsKb);
    tarvek::image_buffer() = tarvek::ImageBuffer{};
    tarvek::scratch_lines() = tarvek::ScratchLines{};
    if (!tarvek::init_image_memory()) __builtin_trap();
    tarvek::set_alert_sink([](const std::string&) {});
    tarvek::set_unattended(true);
  }
  ~Machine() {
    tarvek::free_image_memory();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void put(const char* name, const uint8_t* data, size_t size) const {
    FILE* f = std::fopen((dir / name).c_str(), "wb");
    if (!f) __builtin_trap();
    if (size && std::fwrite(data, 1, size, f) != size) __builtin_trap();
    std::fclose(f);
  }
};

struct Image {
  int height = 0, width = 0;
  std::vector<uint16_t> pixels;
};

Image current_image() {
  Image im;
  im.height = tarvek::image_header().height;
  im.width = tarvek::image_header().width;
  const tarvek::MemBlock& b = tarvek::current_image_block();
  if (b.lines != im.height || b.width != im.width) __builtin_trap();  // the buffer's invariant
  im.pixels.resize(static_cast<size_t>(im.height) * static_cast<size_t>(im.width));
  for (int r = 0; r < im.height; ++r)
    if (!tarvek::read_image_row(r, im.pixels.data() + static_cast<size_t>(r) * im.width)) __builtin_trap();
  return im;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Machine machine;
  machine.put("IN.QM4", data, size);
  tarvek::choose_path("F:\\IN.QM4");
  if (!tarvek::load_image(true)) {
    if (tarvek::image_state().image_present) __builtin_trap();
    return 0;
  }
  if (!tarvek::image_state().image_present) __builtin_trap();
  const Image first = current_image();
  if (first.height <= 0 || first.width <= 0) __builtin_trap();

  const auto type = size && (data[size - 1] & 1) ? tarvek::SaveType::Uncompressed : tarvek::SaveType::Compressed;
  if (!tarvek::save_image("OUT.QM4", type, false, true, false)) __builtin_trap();
  tarvek::free_image_memory();
  tarvek::choose_path("F:\\OUT.QM4");
  if (!tarvek::load_image(false)) __builtin_trap();
  const Image second = current_image();
  if (second.height != first.height || second.width != first.width || second.pixels != first.pixels) __builtin_trap();
  tarvek::free_image_memory();
  return 0;
}
