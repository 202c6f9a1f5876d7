// Pixels the processing operations work on: a view of rows of 16-bit pixels
// (the current image in place, or a frame of a test or benchmark), and an
// image that owns its pixels for the operations that change the size.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvek {

struct PixelView {
  uint16_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  uint16_t* row(int r) const { return pixels + static_cast<size_t>(r) * static_cast<size_t>(width); }
  uint16_t& at(int r, int c) const { return row(r)[c]; }
  size_t count() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
};

struct PixelImage {
  int width = 0;
  int height = 0;
  std::vector<uint16_t> pixels;
  PixelImage() = default;
  PixelImage(int h, int w, uint16_t value = 0)
      : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), value) {}
  PixelView view() { return {pixels.data(), width, height}; }
  uint16_t& at(int r, int c) { return pixels[static_cast<size_t>(r) * static_cast<size_t>(width) + c]; }
  uint16_t at(int r, int c) const { return pixels[static_cast<size_t>(r) * static_cast<size_t>(width) + c]; }
};

// Every result is limited to the range of a 16-bit pixel.
constexpr uint16_t clip_pixel(int64_t v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v); }

}  // namespace tarvek
