/*
 * Turns the emulated PC screen into files and byte strings: the text cells become UTF-8 lines, and
 * a pixel picture becomes PNG bytes built by libpng into a std::string. encode_png and
 * encode_png_quick both go through encode. For the quick form, encode first tries to reduce the
 * picture to a palette with to_palette, then hands everything to write_rows inside a setjmp guard.
 * write_png and dump_screen add file output through write_file; dump_screen reads the live text
 * screen and, only while graphics are active, the rendered picture.
 */
#include "frontend/screen_image.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "pc/cp437.h"
#include "pc/video_output.h"

namespace frontend {

// Cells are row-major, kCols per row. Each code-page-437 byte becomes its Unicode character in
// UTF-8, so a line can hold more bytes than it has cells.
std::string screen_text(const pc::TextScreen::Cells& cells) {
  std::string out;
  for (int y = 0; y < pc::TextScreen::kRows; ++y) {
    for (int x = 0; x < pc::TextScreen::kCols; ++x)
      pc::append_utf8(out, pc::cp437_to_unicode(cells[y * pc::TextScreen::kCols + x].ch));
    out += '\n';
  }
  return out;
}

namespace {
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

bool write_file(const std::string& path, const std::string& data, std::string& error) {
  // The deleter closes the file on every return path, including after a short write.
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
  if (!f) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  if (std::fwrite(data.data(), 1, data.size(), f.get()) != data.size()) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}
}  // namespace

namespace {
// This is libpng's write callback. The io pointer set in write_rows is the output string, so each
// chunk of encoded bytes is appended to it.
void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
// Output goes to memory, so there is nothing to flush.
void no_flush(png_structp) {}
}  // namespace

namespace {
// The picture's colours as a palette and one index a pixel; false when it has
// more than a palette holds.
bool to_palette(const std::vector<uint32_t>& pixels, size_t n, std::vector<png_color>& palette,
                std::vector<uint8_t>& indexed) {
  constexpr size_t kPaletteSize = 256;
  std::unordered_map<uint32_t, uint8_t> index;
  palette.clear();
  indexed.resize(n);
  uint32_t last = 0xFFFFFFFF;  // neighbours mostly share a colour: skip the lookup
  uint8_t last_index = 0;
  for (size_t i = 0; i < n; ++i) {
    // Alpha is dropped, so two pixels differing only in alpha share a palette entry. Because last
    // starts at 0xFFFFFFFF, which no masked value equals, the first pixel always goes through the
    // lookup.
    const uint32_t rgb = pixels[i] & 0xFFFFFF;
    if (rgb != last) {
      auto it = index.find(rgb);
      if (it == index.end()) {
        // A 257th distinct colour gives up; indexed is then only partly filled and the caller
        // falls back to RGB. Example: red, red, blue gives palette [red, blue] and indexed [0, 0,
        // 1].
        if (palette.size() == kPaletteSize) return false;
        it = index.emplace(rgb, static_cast<uint8_t>(palette.size())).first;
        palette.push_back({static_cast<png_byte>(rgb >> 16), static_cast<png_byte>(rgb >> 8), static_cast<png_byte>(rgb)});
      }
      last = rgb;
      last_index = it->second;
    }
    indexed[i] = last_index;
  }
  return true;
}

// The picture written through libpng, which reports its errors by longjmp.
struct PngPicture {
  // The reference members point into encode's locals, so a PngPicture is only valid inside the
  // encode call that builds it.
  int width, height;
  const std::vector<uint32_t>& pixels;
  bool quick;
  const std::vector<png_color>& palette;  // empty: RGB
  const std::vector<uint8_t>& indexed;
};

void write_rows(png_structp png, png_infop info, const PngPicture& p, std::string& out) {
  const bool paletted = !p.palette.empty();
  // This must come before png_write_info, the first call that emits bytes.
  png_set_write_fn(png, &out, append_png_bytes, no_flush);
  if (p.quick) {
    // Sent, not kept: the fastest compression; a palette image gains
    // nothing from the row filters.
    png_set_compression_level(png, Z_BEST_SPEED);
    if (paletted) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  }
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8,
               paletted ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // PLTE has to be set before png_write_info writes the header chunks.
  if (paletted) png_set_PLTE(png, info, p.palette.data(), static_cast<int>(p.palette.size()));
  png_write_info(png, info);
  // The scratch row is only needed for RGB; palette rows are taken straight from indexed, width
  // bytes per row.
  std::vector<uint8_t> row(paletted ? 0 : static_cast<size_t>(p.width) * 3);
  for (int y = 0; y < p.height; ++y) {
    if (paletted) {
      png_write_row(png, &p.indexed[static_cast<size_t>(y) * p.width]);
      continue;
    }
    const uint32_t* src = &p.pixels[static_cast<size_t>(y) * p.width];
    for (int x = 0; x < p.width; ++x) {
      // Each 0xAARRGGBB pixel becomes the three bytes R, G, B; the alpha byte is not written.
      row[x * 3 + 0] = static_cast<uint8_t>(src[x] >> 16);
      row[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(src[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
}

bool encode(int width, int height, const std::vector<uint32_t>& pixels, bool quick, std::string& out) {
  out.clear();
  const size_t n = static_cast<size_t>(width) * height;
  // Rejects empty sizes and a pixel vector shorter than width x height before any libpng work.
  if (width <= 0 || height <= 0 || pixels.size() < n) return false;
  std::vector<png_color> palette;
  std::vector<uint8_t> indexed;
  // Only the quick form tries a palette. If the picture has too many colours the palette is
  // cleared, and write_rows takes the RGB path.
  if (quick && !to_palette(pixels, n, palette, indexed)) palette.clear();
  const PngPicture picture{width, height, pixels, quick, palette, indexed};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  // libpng reports an error by longjmp back to this point; the structs are then destroyed and
  // false is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  write_rows(png, info, picture, out);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace

bool encode_png(int width, int height, const std::vector<uint32_t>& pixels, std::string& out) {
  return encode(width, height, pixels, false, out);
}

bool encode_png_quick(int width, int height, const std::vector<uint32_t>& pixels, std::string& out) {
  return encode(width, height, pixels, true, out);
}

bool write_png(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels,
               std::string& error) {
  // The size is checked here as well, so a bad size gets its own message rather than the generic
  // PNG failure.
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height) {
    error = path + ": no picture to write";
    return false;
  }
  std::string png;
  if (!encode_png(width, height, pixels, png)) {
    error = path + ": PNG write failed";
    return false;
  }
  return write_file(path, png, error);
}

bool dump_screen(const std::string& dir, const std::string& name, std::string& error) {
  std::string base = dir.empty() ? name : dir + "/" + name;
  // The text file is written first; if that fails, no PNG is attempted.
  if (!write_file(base + ".txt", screen_text(pc::text_screen().snapshot()), error)) return false;
  const pc::VideoOutput& video = pc::video_output();
  // In text mode only the .txt file is written, and the call succeeds.
  if (!video.graphics_active()) return true;
  std::vector<uint32_t> pixels;
  video.render_rgba(pixels);
  return write_png(base + ".png", video.width(), video.height(), pixels, error);
}

}  // namespace frontend
