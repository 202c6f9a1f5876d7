// libFuzzer target: the readers of untrusted file bytes. The first 2048 bytes
// are a header block (identified and parsed, and its dimensions checked); the
// rest feeds the 16-bit and 8-bit row decoders. Seeds: corpus/fuzz_image_header.
// Build the whole library instrumented so that coverage reaches the readers:
//   CC=clang-14 CXX=clang++-14 cmake -B build-fuzz -DTARVEK_FUZZ=ON \
//     -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined
//   build-fuzz/fuzz_image_header -max_total_time=60 tests/fuzz/corpus/fuzz_image_header
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "files/header_block.h"
#include "files/row_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarvek::HeaderBlock block{};
  std::memcpy(block.data(), data, std::min(size, block.size()));
  auto id = tarvek::identify(block, static_cast<uint32_t>(size));
  tarvek::ImageHeader header;
  tarvek::parse_header(block, id.camera, id.kind, header);
  tarvek::check_dimensions(block, id.kind, header);
  tarvek::repair_header(header);
  std::vector<uint8_t> palette(tarvek::kPaletteBytes, 0);
  tarvek::GreyMap map{};
  tarvek::build_grey_map(header, palette.data(), map);

  if (size <= block.size() + 2) return 0;
  const uint8_t* rows = data + block.size();
  size_t left = size - block.size();
  const int width = 1 + (rows[0] | (rows[1] << 8)) % 4096;
  rows += 2;
  left -= 2;
  // Exact-size copies so that the sanitizer sees any read past a row.
  std::vector<uint8_t> row(rows, rows + left);
  std::vector<uint16_t> out(static_cast<size_t>(width));
  tarvek::decompress_row(row.data(), static_cast<int>(row.size()), width, out.data());
  tarvek::decompress_row8(row.data(), static_cast<int>(row.size()), width, out.data());
  // What the compressor writes always decodes back.
  std::vector<uint16_t> pixels(row.size() / 2);
  if (!pixels.empty()) {
    std::memcpy(pixels.data(), row.data(), pixels.size() * 2);
    std::vector<uint8_t> packed(tarvek::compressed_row_capacity(static_cast<int>(pixels.size())));
    int n = tarvek::compress_row(pixels.data(), static_cast<int>(pixels.size()), packed.data());
    std::vector<uint16_t> back(pixels.size());
    auto d = tarvek::decompress_row(packed.data(), n, static_cast<int>(pixels.size()), back.data());
    if (!tarvek::row_good(d, static_cast<int>(pixels.size())) || back != pixels) __builtin_trap();
  }
  return 0;
}
