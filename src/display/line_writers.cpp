// The line writers: one line of display levels into video memory, in each
// adapter's own pixel packing, with the 2 x 2 expansion and ordered dither.
#include <algorithm>
#include <cstring>

#include "display/display.h"
#include "pc/graphics.h"
#include "pc/video.h"

namespace tarvek {

namespace {

using pc::Video;

// CGA 4-colour: level to colour code, so that levels 1 and 2 come out in
// increasing brightness with the cyan/magenta/white palette.
constexpr uint8_t kCgaColour[4] = {0, 2, 1, 3};
constexpr uint16_t kCgaOddBank = 0x2000;
constexpr int kCgaBytesPerLine = 80;
constexpr int kPlanarBytesPerLine = 80;
constexpr int kMcgaBytesPerLine = 320;

// Ordered 2 x 2 dither of the 16-colour classes: bits for top-left,
// top-right, bottom-left, bottom-right added to colour L / 4, by L mod 4.
constexpr uint8_t kDither16[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 1}, {1, 1, 0, 1}};
// 2-colour CGA: levels 0..4 set that many bits of the block.
constexpr uint8_t kDither2[5][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 1}, {1, 1, 0, 1}, {1, 1, 1, 1}};
// On 2-colour CGA the last display row that fits writes only its top row.
constexpr int kCga2LastRow = 82;

uint16_t cga_offset(int row) {
  return static_cast<uint16_t>((row & 1) * kCgaOddBank + (row >> 1) * kCgaBytesPerLine);
}

// Writes pixel values of `bits` bits each from screen pixel x on a CGA row;
// bytes only partly covered keep their other pixels.
void cga_row(int row, int x, const uint8_t* values, int n, int bits) {
  Video& v = pc::video();
  const int per_byte = 8 / bits;
  const uint8_t value_mask = static_cast<uint8_t>((1 << bits) - 1);
  uint16_t off = static_cast<uint16_t>(cga_offset(row) + x / per_byte);
  int pos = x % per_byte;
  int i = 0;
  while (i < n) {
    uint8_t mask = 0, data = 0;
    for (; pos < per_byte && i < n; ++pos, ++i) {
      int shift = 8 - bits * (pos + 1);
      mask |= static_cast<uint8_t>(value_mask << shift);
      data |= static_cast<uint8_t>((values[i] & value_mask) << shift);
    }
    uint8_t old = mask == 0xFF ? 0 : v.read(Video::kSegCga, off);
    v.write(Video::kSegCga, off, static_cast<uint8_t>((old & ~mask) | data));
    ++off;
    pos = 0;
  }
}

void put_cga4(const DisplayView& view, int r, const uint16_t* levels, int n) {
  std::vector<uint8_t> codes(static_cast<size_t>(n) * view.expand_x);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < view.expand_x; ++k) codes[i * view.expand_x + k] = kCgaColour[std::min(levels[i] & 0xFF, 3)];
  int rows = view.expand_y;
  for (int k = 0; k < rows; ++k)
    cga_row(view.top + rows * r + k, view.left, codes.data(), static_cast<int>(codes.size()), 2);
}

void put_cga2(const DisplayView& view, int r, const uint16_t* levels, int n) {
  std::vector<uint8_t> top(2 * static_cast<size_t>(n)), bottom(2 * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const uint8_t* p = kDither2[std::min(levels[i] & 0xFF, 4)];
    top[2 * i] = p[0];
    top[2 * i + 1] = p[1];
    bottom[2 * i] = p[2];
    bottom[2 * i + 1] = p[3];
  }
  cga_row(view.top + 2 * r, view.left, top.data(), 2 * n, 1);
  if (r != kCga2LastRow) cga_row(view.top + 2 * r + 1, view.left, bottom.data(), 2 * n, 1);
}

// One planar row: write mode 2 with a rotating bit mask and a latch read per
// pixel, so that only that pixel's bits change.
void planar_row(int row, int x, const uint8_t* colours, int n) {
  Video& v = pc::video();
  v.gc_write(pc::gc::kMode, 2);
  v.gc_write(pc::gc::kDataRotate, 0);
  uint16_t off = static_cast<uint16_t>(row * kPlanarBytesPerLine + x / 8);
  uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
  for (int i = 0; i < n; ++i) {
    v.gc_write(pc::gc::kBitMask, mask);
    v.read(Video::kSegGraphics, off);
    v.write(Video::kSegGraphics, off, colours[i]);
    mask = static_cast<uint8_t>(mask >> 1);
    if (!mask) {
      mask = 0x80;
      ++off;
    }
  }
  v.gc_write(pc::gc::kBitMask, 0xFF);
  v.gc_write(pc::gc::kMode, 0);
}

// Splits a level line into the two rows of its 2 x 2 dithered blocks.
void dither16(const uint16_t* levels, int n, int max_colour, std::vector<uint8_t>& top, std::vector<uint8_t>& bottom) {
  top.resize(2 * static_cast<size_t>(n));
  bottom.resize(2 * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    int l = levels[i] & 0xFF;
    int c = l / 4;
    const uint8_t* p = kDither16[l % 4];
    top[2 * i] = static_cast<uint8_t>(std::min(c + p[0], max_colour));
    top[2 * i + 1] = static_cast<uint8_t>(std::min(c + p[1], max_colour));
    bottom[2 * i] = static_cast<uint8_t>(std::min(c + p[2], max_colour));
    bottom[2 * i + 1] = static_cast<uint8_t>(std::min(c + p[3], max_colour));
  }
}

void put_planar(const DisplayView& view, int r, const uint16_t* levels, int n) {
  if (view.expand_x == 2) {
    std::vector<uint8_t> top, bottom;
    dither16(levels, n, 15, top, bottom);
    planar_row(view.top + 2 * r, view.left, top.data(), 2 * n);
    planar_row(view.top + 2 * r + 1, view.left, bottom.data(), 2 * n);
    return;
  }
  std::vector<uint8_t> colours(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) colours[i] = static_cast<uint8_t>(levels[i] & 0x0F);
  planar_row(view.top + r, view.left, colours.data(), n);
}

// Byte-per-pixel rows: levels, doubled across when expanded.
void byte_line(const DisplayView& view, const uint16_t* levels, int n, std::vector<uint8_t>& out) {
  out.resize(static_cast<size_t>(n) * view.expand_x);
  if (view.expand_x == 2) {
    for (int i = 0; i < n; ++i) out[2 * i] = out[2 * i + 1] = static_cast<uint8_t>(levels[i]);
  } else {
    for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(levels[i]);
  }
}

void put_mcga(const DisplayView& view, int r, const uint16_t* levels, int n) {
  std::vector<uint8_t> bytes;
  byte_line(view, levels, n, bytes);
  for (int k = 0; k < view.expand_y; ++k) {
    int row = view.top + view.expand_y * r + k;
    pc::video().write_run(Video::kSegGraphics, static_cast<uint16_t>(row * kMcgaBytesPerLine + view.left),
                          bytes.data(), static_cast<int>(bytes.size()));
  }
}

// One VESA row: the bank of its start is mapped into the window, and a row
// that runs past the end of the bank continues in the next one.
void vesa_row(int row, int x, const uint8_t* bytes, int n) {
  const GraphicsState& gs = graphics_state();
  Video& v = pc::video();
  uint32_t address = static_cast<uint32_t>(row) * static_cast<uint32_t>(gs.bytes_per_line) + static_cast<uint32_t>(x);
  int done = 0;
  while (done < n) {
    uint16_t bank = static_cast<uint16_t>(address >> 16);
    uint16_t position = static_cast<uint16_t>(bank * gs.bank_step);
    if (v.vesa_window() != position) v.vesa_set_window(position);
    uint32_t offset = address & 0xFFFF;
    int run = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(n - done), 0x10000 - offset));
    v.write_run(Video::kSegGraphics, static_cast<uint16_t>(offset), bytes + done, run);
    done += run;
    address += static_cast<uint32_t>(run);
  }
}

// The Eyepiece screen's 2x zoom: horizontal and vertical linear interpolation.
struct EyepieceRows {
  std::vector<uint16_t> previous;
  int previous_row = -1;
};
EyepieceRows& eyepiece_rows() {
  static EyepieceRows e;
  return e;
}

void put_vesa_interpolated(const DisplayView& view, int r, const uint16_t* levels, int n) {
  EyepieceRows& e = eyepiece_rows();
  auto next = [](const uint16_t* l, int i, int count) { return i + 1 < count ? l[i + 1] & 0xFF : l[i] & 0xFF; };
  std::vector<uint8_t> even(2 * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    int a = levels[i] & 0xFF;
    even[2 * i] = static_cast<uint8_t>(a);
    even[2 * i + 1] = static_cast<uint8_t>((a + next(levels, i, n) + 1) / 2);
  }
  if (r > 0 && e.previous_row == r - 1 && static_cast<int>(e.previous.size()) == n) {
    std::vector<uint8_t> odd(2 * static_cast<size_t>(n));
    const uint16_t* p = e.previous.data();
    for (int i = 0; i < n; ++i) {
      int a = p[i] & 0xFF, b = levels[i] & 0xFF;
      odd[2 * i] = static_cast<uint8_t>((a + b + 1) / 2);
      odd[2 * i + 1] = static_cast<uint8_t>((a + b + next(p, i, n) + next(levels, i, n) + 2) / 4);
    }
    vesa_row(view.top + 2 * r - 1, view.left, odd.data(), 2 * n);
  }
  vesa_row(view.top + 2 * r, view.left, even.data(), 2 * n);
  e.previous.assign(levels, levels + n);
  e.previous_row = r;
}

void put_vesa(const DisplayView& view, int r, const uint16_t* levels, int n) {
  Video& v = pc::video();
  const uint16_t saved = v.vesa_window();
  if (view.expand_x == 2 && graphics_state().purpose == purpose::kEyepiece) {
    put_vesa_interpolated(view, r, levels, n);
  } else {
    std::vector<uint8_t> bytes;
    byte_line(view, levels, n, bytes);
    for (int k = 0; k < view.expand_y; ++k)
      vesa_row(view.top + view.expand_y * r + k, view.left, bytes.data(), static_cast<int>(bytes.size()));
  }
  if (v.vesa_window() != saved) v.vesa_set_window(saved);
}

}  // namespace

void put_line(int r, int n) {
  const DisplayView& view = current_view();
  const std::vector<uint16_t>& buf = line_buffer();
  n = std::min<int>(n, static_cast<int>(buf.size()));
  if (n <= 0 || r < 0 || view.left < 0 || view.top < 0) return;
  const GraphicsState& gs = graphics_state();
  switch (gs.adapter) {
    case AdapterClass::Cga:
      if (gs.mode == pc::graphics::mode::kCgaHi)
        put_cga2(view, r, buf.data(), n);
      else
        put_cga4(view, r, buf.data(), n);
      break;
    case AdapterClass::Ega:
    case AdapterClass::Vga: put_planar(view, r, buf.data(), n); break;
    case AdapterClass::Mcga: put_mcga(view, r, buf.data(), n); break;
    case AdapterClass::Vesa: put_vesa(view, r, buf.data(), n); break;
    default: break;
  }
}

}  // namespace tarvek
