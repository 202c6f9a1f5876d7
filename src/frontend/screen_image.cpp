#include "frontend/screen_image.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "pc/cp437.h"
#include "pc/video_output.h"

namespace frontend {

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
void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void no_flush(png_structp) {}
}  // namespace

bool encode_png(int width, int height, const std::vector<uint32_t>& pixels, std::string& out) {
  out.clear();
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append_png_bytes, no_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* src = &pixels[static_cast<size_t>(y) * width];
    for (int x = 0; x < width; ++x) {
      row[x * 3 + 0] = static_cast<uint8_t>(src[x] >> 16);
      row[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(src[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool write_png(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels,
               std::string& error) {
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
  if (!write_file(base + ".txt", screen_text(pc::text_screen().snapshot()), error)) return false;
  const pc::VideoOutput& video = pc::video_output();
  if (!video.graphics_active()) return true;
  std::vector<uint32_t> pixels;
  video.render_rgba(pixels);
  return write_png(base + ".png", video.width(), video.height(), pixels, error);
}

}  // namespace frontend
