/*
 * Implements a driver-and-mode graphics library on the emulated video adapter. init maps a driver
 * and mode onto a BIOS or VESA mode, sets it through video(), and resets the shared LibraryState
 * (colours, fill, viewport, text direction). Drawing calls take viewport coordinates and end in
 * raw_put or raw_span, which write the adapter's memory in the layout of the current VideoKind.
 * Lines, rectangles, bars, text and saved images are also reported to text_record, which init,
 * close and clear_device reset.
 */
#include "pc/graphics.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "pc/video.h"

namespace pc::graphics {

namespace {

// Screen coordinates of the viewport corners, both inclusive; drawing coordinates are offsets from
// (x1, y1).
struct Viewport {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool clip = true;
};

// One process-wide state shared by every call. result keeps the last init code until last_result
// reads and clears it.
struct LibraryState {
  // A name's index plus driver::kFirstUserDriver is its driver number; names are never removed.
  std::vector<std::string> user_drivers;
  bool active = false;
  int driver = 0;
  int mode = 0;
  int result = result::kOk;
  int colour = 15;
  int background = 0;
  int fill_pattern = 1;
  int fill_colour = 15;
  int max_colour = 15;
  Viewport view;
  TextDirection direction = TextDirection::Horizontal;
};

LibraryState& lib() {
  static LibraryState s;
  return s;
}

// The 8 x 8 font: the first eight rows of the console's 8 x 9 (or 8 x 8) PC
// font, read once at first use. Without one, glyphs are hollow boxes.
struct Font {
  std::array<uint8_t, 256 * 8> rows{};
  bool loaded = false;
};

// Reads at most 64 KiB of the file, gzipped or plain, and checks a two-byte signature. It takes
// the glyph height from byte 3 and keeps the first eight rows of each of the 256 glyphs, which
// start at byte 4, height bytes apart. A height below 8 or a short file is refused, and rows are
// written only after every check passes.
bool load_psf1(const char* path, Font& f) {
  gzFile g = gzopen(path, "rb");
  if (!g) return false;
  std::vector<uint8_t> data(64 * 1024);
  int n = gzread(g, data.data(), static_cast<unsigned>(data.size()));
  gzclose(g);
  if (n < 4 || data[0] != 0x36 || data[1] != 0x04) return false;
  int height = data[3];
  if (height < 8 || n < 4 + 256 * height) return false;
  for (int c = 0; c < 256; ++c)
    for (int r = 0; r < 8; ++r) f.rows[c * 8 + r] = data[4 + c * height + r];
  f.loaded = true;
  return true;
}

const Font& font() {
  // Built on the first call only. When neither file loads, each glyph except 0 and space gets rows
  // 0 and 6 as 0x7E and rows 1 to 5 as 0x42, a six-pixel outline; row 7 stays blank.
  static Font f = [] {
    Font x;
    if (!load_psf1("/usr/share/consolefonts/default8x8.psf.gz", x) &&
        !load_psf1("/usr/share/consolefonts/default8x9.psf.gz", x)) {
      for (int c = 0; c < 256; ++c) {
        if (c == 0 || c == ' ') continue;
        x.rows[c * 8 + 0] = x.rows[c * 8 + 6] = 0x7E;
        for (int r = 1; r < 6; ++r) x.rows[c * 8 + r] = 0x42;
      }
    }
    return x;
  }();
  return f;
}

// Raw pixel access in screen coordinates, through the adapter's own memory
// layout and registers.
void raw_put(int x, int y, int colour) {
  Video& v = video();
  // Points outside the mode are dropped here, so callers need not clip to the screen.
  if (x < 0 || y < 0 || x >= v.mode_width() || y >= v.mode_height()) return;
  switch (v.kind()) {
    case VideoKind::Cga4: {
      // CGA memory is interleaved: even rows are in the first 8 KiB and odd rows start at 0x2000,
      // 80 bytes a row, four 2-bit pixels a byte, leftmost in the top bits. E.g. (5, 3) is at
      // 0x2000 + 80 + 1 = 0x2051 with shift 4.
      uint16_t off = static_cast<uint16_t>((y & 1) * 0x2000 + (y >> 1) * 80 + x / 4);
      int shift = 6 - 2 * (x & 3);
      uint8_t b = v.read(Video::kSegCga, off);
      b = static_cast<uint8_t>((b & ~(3 << shift)) | ((colour & 3) << shift));
      v.write(Video::kSegCga, off, b);
      break;
    }
    case VideoKind::Cga2: {
      // Same interleave, with eight 1-bit pixels a byte and bit 7 leftmost.
      uint16_t off = static_cast<uint16_t>((y & 1) * 0x2000 + (y >> 1) * 80 + x / 8);
      int bit = 7 - (x & 7);
      uint8_t b = v.read(Video::kSegCga, off);
      b = static_cast<uint8_t>((b & ~(1 << bit)) | ((colour & 1) << bit));
      v.write(Video::kSegCga, off, b);
      break;
    }
    case VideoKind::Planar: {
      // Write mode 2 spreads the colour's four bits over the planes, and the bit mask limits the
      // write to this pixel's bit. The read before the write loads the latches, so the other seven
      // pixels are written back unchanged. Mask and mode are restored afterwards for other
      // writers.
      uint16_t off = static_cast<uint16_t>(y * 80 + x / 8);
      v.gc_write(gc::kMode, 2);
      v.gc_write(gc::kDataRotate, 0);
      v.gc_write(gc::kBitMask, static_cast<uint8_t>(0x80 >> (x & 7)));
      v.read(Video::kSegGraphics, off);  // load the latches
      v.write(Video::kSegGraphics, off, static_cast<uint8_t>(colour & 15));
      v.gc_write(gc::kBitMask, 0xFF);
      v.gc_write(gc::kMode, 0);
      break;
    }
    case VideoKind::Linear256:
      // One byte a pixel, 320 bytes a row.
      v.write(Video::kSegGraphics, static_cast<uint16_t>(y * 320 + x), static_cast<uint8_t>(colour));
      break;
    case VideoKind::Vesa256: {
      // The linear offset is split into a 64 KiB bank and an offset within it. The window moves in
      // granularity units, so with 4 KiB granularity bank 2 is window position 32. The window is
      // set only when it differs.
      uint32_t a = static_cast<uint32_t>(y) * static_cast<uint32_t>(v.bytes_per_line()) + static_cast<uint32_t>(x);
      uint16_t bank = static_cast<uint16_t>(a >> 16);
      int step = v.config().granularity_kb > 0 ? 64 / v.config().granularity_kb : 1;
      if (v.vesa_window() != bank * step) v.vesa_set_window(static_cast<uint16_t>(bank * step));
      v.write(Video::kSegGraphics, static_cast<uint16_t>(a & 0xFFFF), static_cast<uint8_t>(colour));
      break;
    }
    default: break;
  }
}

// A horizontal run of one colour in screen coordinates, whole bytes at a time
// where the memory layout allows.
void raw_span(int y, int x1, int x2, int colour) {
  Video& v = video();
  if (y < 0 || y >= v.mode_height()) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, v.mode_width() - 1);
  if (x1 > x2) return;
  switch (v.kind()) {
    case VideoKind::Planar: {
      while (x1 <= x2 && (x1 & 7)) raw_put(x1++, y, colour);
      while (x1 <= x2 && ((x2 + 1) & 7)) raw_put(x2--, y, colour);
      if (x1 > x2) return;
      v.gc_write(gc::kMode, 2);
      v.gc_write(gc::kDataRotate, 0);
      v.gc_write(gc::kBitMask, 0xFF);
      for (int x = x1; x <= x2; x += 8) {
        uint16_t off = static_cast<uint16_t>(y * 80 + x / 8);
        v.read(Video::kSegGraphics, off);
        v.write(Video::kSegGraphics, off, static_cast<uint8_t>(colour & 15));
      }
      v.gc_write(gc::kMode, 0);
      return;
    }
    case VideoKind::Linear256:
      v.fill_run(Video::kSegGraphics, static_cast<uint16_t>(y * 320 + x1), static_cast<uint8_t>(colour), x2 - x1 + 1);
      return;
    case VideoKind::Vesa256: {
      const int step = v.config().granularity_kb > 0 ? 64 / v.config().granularity_kb : 1;
      uint32_t a = static_cast<uint32_t>(y) * static_cast<uint32_t>(v.bytes_per_line()) + static_cast<uint32_t>(x1);
      int left = x2 - x1 + 1;
      // A run may cross a 64 KiB bank boundary. Each pass fills up to the bank's end and moves the
      // window before the next pass: a = 0xFFF0 with 32 pixels fills 16 in bank 0 and 16 in bank
      // 1.
      while (left > 0) {
        uint16_t bank = static_cast<uint16_t>(a >> 16);
        if (v.vesa_window() != bank * step) v.vesa_set_window(static_cast<uint16_t>(bank * step));
        int run = std::min<int>(left, static_cast<int>(0x10000 - (a & 0xFFFF)));
        v.fill_run(Video::kSegGraphics, static_cast<uint16_t>(a & 0xFFFF), static_cast<uint8_t>(colour), run);
        a += static_cast<uint32_t>(run);
        left -= run;
      }
      return;
    }
    default:
      // The CGA kinds fall back to pixel-by-pixel writes.
      for (int x = x1; x <= x2; ++x) raw_put(x, y, colour);
  }
}

int raw_get(int x, int y) { return video().pixel_colour(x, y); }

// A pixel in viewport coordinates, clipped when the viewport clips.
void vp_put(int x, int y, int colour) {
  const Viewport& vp = lib().view;
  int sx = x + vp.x1, sy = y + vp.y1;
  if (vp.clip && (sx < vp.x1 || sx > vp.x2 || sy < vp.y1 || sy > vp.y2)) return;
  raw_put(sx, sy, colour);
}

// Masks rather than clamps: with max_colour 3, colour 6 becomes 2. This wraps because each value
// init gives max_colour (1, 3, 15, 255) is one less than a power of two.
int clamp_colour(int c) { return c & lib().max_colour; }

}  // namespace

uint16_t svga_vesa_mode(int svga_mode) {
  // Numbers without an entry give 0, which bios_mode_for reads as no mode.
  switch (svga_mode) {
    case 1: return 0x100;
    case 2: return 0x101;
    case 3: return 0x103;
    case 4: return 0x105;
    case 6: return 0x107;
    default: return 0;
  }
}

int install_user_driver(const std::string& name) {
  auto& s = lib();
  // A name already installed keeps its number. Only the two known names are accepted; the first
  // installed gets kFirstUserDriver and a second, different name kFirstUserDriver + 1.
  for (size_t i = 0; i < s.user_drivers.size(); ++i)
    if (s.user_drivers[i] == name) return driver::kFirstUserDriver + static_cast<int>(i);
  if (name != kVga256Name && name != kSvga256Name) return result::kDriverNotFound;
  s.user_drivers.push_back(name);
  return driver::kFirstUserDriver + static_cast<int>(s.user_drivers.size()) - 1;
}

void detect(int& drv, int& md) {
  // An adapter kind not listed leaves drv and md as they were.
  switch (video().config().hardware) {
    case AdapterHardware::Vga: drv = driver::kVga; md = mode::kVgaHi; break;
    case AdapterHardware::Ega: drv = driver::kEga; md = mode::kEgaHi; break;
    case AdapterHardware::Cga: drv = driver::kCga; md = mode::kCgaHi; break;
  }
}

namespace {
// The BIOS (or VESA) mode a driver and mode stand for, 0 with a result code
// when there is none.
int bios_mode_for(int drv, int md, int& code) {
  // Mode 0 is the 256-colour mode for both user drivers; the SVGA name also takes the modes
  // svga_vesa_mode knows. A user number past the installed list gives kDriverNotFound, and an
  // unknown built-in number gives kInvalidDriver. Any other unmatched pair gives kInvalidMode.
  auto& s = lib();
  code = result::kOk;
  if (drv >= driver::kFirstUserDriver) {
    size_t i = static_cast<size_t>(drv - driver::kFirstUserDriver);
    if (i >= s.user_drivers.size()) {
      code = result::kDriverNotFound;
      return 0;
    }
    if (s.user_drivers[i] == kVga256Name) {
      if (md == 0) return bios_mode::kMcga256;
    } else {
      if (md == 0) return bios_mode::kMcga256;
      if (uint16_t vm = svga_vesa_mode(md)) return vm;
    }
    code = result::kInvalidMode;
    return 0;
  }
  switch (drv) {
    case driver::kCga:
      if (md >= mode::kCgaC0 && md <= mode::kCgaC3) return bios_mode::kCga4;
      if (md == mode::kCgaHi) return bios_mode::kCga2;
      break;
    case driver::kEga:
    case driver::kEga64:
      if (md == mode::kEgaHi) return bios_mode::kEga16;
      break;
    case driver::kVga:
      if (md == mode::kVgaMed) return bios_mode::kEga16;
      if (md == mode::kVgaHi) return bios_mode::kVga16;
      break;
    default: code = result::kInvalidDriver; return 0;
  }
  code = result::kInvalidMode;
  return 0;
}
}  // namespace

// The path argument is ignored, and drv and md may be rewritten by detection. On failure only
// result changes, and a failing set_mode reports kNotDetected. On success max_colour follows the
// kind the mode actually produced, and colours, fill, viewport and direction return to their
// defaults.
int init(int& drv, int& md, const std::string&) {
  auto& s = lib();
  if (drv == driver::kDetect) detect(drv, md);
  int code;
  int bm = bios_mode_for(drv, md, code);
  if (code == result::kOk && !video().set_mode(bm)) code = result::kNotDetected;
  s.result = code;
  if (code != result::kOk) return code;
  s.active = true;
  s.driver = drv;
  s.mode = md;
  switch (video().kind()) {
    case VideoKind::Cga4: s.max_colour = 3; break;
    case VideoKind::Cga2: s.max_colour = 1; break;
    case VideoKind::Planar: s.max_colour = 15; break;
    default: s.max_colour = 255;
  }
  s.colour = s.max_colour;
  s.background = 0;
  s.fill_pattern = 1;
  s.fill_colour = s.max_colour;
  s.view = {0, 0, video().mode_width() - 1, video().mode_height() - 1, true};
  s.direction = TextDirection::Horizontal;
  text_record::forget_all();
  return code;
}

int last_result() {
  // Reading clears the code, so a second call returns kOk.
  int r = lib().result;
  lib().result = result::kOk;
  return r;
}

std::string error_message(int code) {
  switch (code) {
    case result::kOk: return "No error";
    case result::kNoInit: return "Graphics not initialized";
    case result::kNotDetected: return "Graphics hardware not detected";
    case result::kDriverNotFound: return "Graphics driver not found";
    case result::kInvalidDriver: return "Invalid graphics driver";
    case result::kInvalidMode: return "Invalid graphics mode for the selected driver";
    default: return "Graphics error (" + std::to_string(code) + ")";
  }
}

void close() {
  video().set_mode(bios_mode::kText);
  lib().active = false;
  text_record::forget_all();
}

// Unlike close, this leaves the active flag and all other settings untouched.
void restore_crt_mode() {
  video().set_mode(bios_mode::kText);
  text_record::forget_all();
}

// Needs both the library's flag and the adapter to be in a graphics mode.
bool active() { return lib().active && video().graphics_active(); }
int max_x() { return video().mode_width() - 1; }
int max_y() { return video().mode_height() - 1; }
int max_color() { return lib().max_colour; }
int driver_number() { return lib().driver; }
int mode_number() { return lib().mode; }

void set_all_palette(const uint8_t* codes, int count) {
  // At most 16 registers are written, whatever count says.
  for (int i = 0; i < count && i < 16; ++i) video().set_palette_register(i, codes[i]);
}

void set_palette(int index, int colour) { video().set_palette_register(index, static_cast<uint8_t>(colour)); }

void set_color(int colour) { lib().colour = clamp_colour(colour); }
int color() { return lib().colour; }
void set_background(int colour) { lib().background = clamp_colour(colour); }
void set_fill_style(int pattern, int colour) {
  lib().fill_pattern = pattern;
  lib().fill_colour = clamp_colour(colour);
}

// Stored as given, in screen coordinates, with no ordering or bounds check; only raw_put and
// raw_span drop what lies off screen.
void set_viewport(int x1, int y1, int x2, int y2, bool clip) { lib().view = {x1, y1, x2, y2, clip}; }

void clear_viewport() {
  const Viewport& vp = lib().view;
  // The whole viewport rectangle is cleared to the background colour even when clipping is off,
  // and text_record clears the same area.
  for (int y = vp.y1; y <= vp.y2; ++y) raw_span(y, vp.x1, vp.x2, lib().background);
  text_record::fill(vp.x1, vp.y1, vp.x2, vp.y2, lib().background);
}

void clear_device() {
  Video& v = video();
  for (int y = 0; y < v.mode_height(); ++y) raw_span(y, 0, v.mode_width() - 1, lib().background);
  text_record::forget_all();
}

void put_pixel(int x, int y, int colour) { vp_put(x, y, clamp_colour(colour)); }

// Not clipped: a point outside the viewport reads whatever the screen holds there.
int get_pixel(int x, int y) { return raw_get(x + lib().view.x1, y + lib().view.y1); }

namespace {
void draw_line(int x1, int y1, int x2, int y2) {
  // Integer Bresenham for every direction: err tracks the distance from the ideal line, and each
  // step moves in x, y or both. Both ends are drawn. From (0,0) to (3,1) it plots (0,0), (1,0),
  // (2,1), (3,1).
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    vp_put(x1, y1, lib().colour);
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}
}  // namespace

void line(int x1, int y1, int x2, int y2) {
  draw_line(x1, y1, x2, y2);
  // Only horizontal lines longer than one point are recorded, as rules in screen coordinates with
  // their ends ordered.
  if (y1 == y2 && x1 != x2) {
    const Viewport& vp = lib().view;
    text_record::rule({std::min(x1, x2) + vp.x1, std::max(x1, x2) + vp.x1, y1 + vp.y1, lib().colour});
  }
}

void rectangle(int x1, int y1, int x2, int y2) {
  draw_line(x1, y1, x2, y1);
  draw_line(x2, y1, x2, y2);
  draw_line(x2, y2, x1, y2);
  draw_line(x1, y2, x1, y1);
  const Viewport& vp = lib().view;
  // The outline is recorded in screen coordinates with ordered corners, whichever corners were
  // passed.
  text_record::outline({std::min(x1, x2) + vp.x1, std::min(y1, y2) + vp.y1, std::max(x1, x2) + vp.x1,
                        std::max(y1, y2) + vp.y1, lib().colour});
}

void bar(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // One solid colour fills the bar: pattern 0 means the background, any other pattern the fill
  // colour. No pattern shapes the fill.
  int c = lib().fill_pattern == 0 ? lib().background : lib().fill_colour;
  const Viewport& vp = lib().view;
  int sx1 = x1 + vp.x1, sx2 = x2 + vp.x1;
  if (vp.clip) {
    sx1 = std::max(sx1, vp.x1);
    sx2 = std::min(sx2, vp.x2);
  }
  int sy1 = y1 + vp.y1, sy2 = y2 + vp.y1;
  if (vp.clip) {
    sy1 = std::max(sy1, vp.y1);
    sy2 = std::min(sy2, vp.y2);
  }
  for (int sy = sy1; sy <= sy2; ++sy) raw_span(sy, sx1, sx2, c);
  // The text record is told only when the clipped area is not empty.
  if (sx1 <= sx2 && sy1 <= sy2) text_record::fill(sx1, sy1, sx2, sy2, c);
}

// Eight rows of one character, with bit 7 as the leftmost pixel.
const uint8_t* glyph(uint8_t ch) { return &font().rows[ch * 8]; }

void set_text_direction(TextDirection d) { lib().direction = d; }

// Horizontal text has its top-left corner at (x, y); vertical text runs
// upward with its bottom-left corner at (x, y).
void out_text_xy(int x, int y, const std::string& text) {
  const bool vertical = lib().direction == TextDirection::Vertical;
  for (size_t k = 0; k < text.size(); ++k) {
    const uint8_t* g = glyph(static_cast<uint8_t>(text[k]));
    for (int gy = 0; gy < 8; ++gy)
      for (int gx = 0; gx < 8; ++gx) {
        if (!(g[gy] & (0x80 >> gx))) continue;
        // Character k is moved 8k along the writing direction. Vertical glyphs are turned a
        // quarter turn anticlockwise: glyph row gy goes right and column gx goes up.
        int off = static_cast<int>(k) * 8;
        if (vertical)
          vp_put(x + gy, y - off - gx, lib().colour);
        else
          vp_put(x + off + gx, y + gy, lib().colour);
      }
  }
  const Viewport& vp = lib().view;
  const Video& v = video();
  // The recorded text carries its clip: the whole screen, narrowed to the viewport when clipping
  // is on.
  int cx1 = 0, cy1 = 0, cx2 = v.mode_width() - 1, cy2 = v.mode_height() - 1;
  if (vp.clip) {
    cx1 = std::max(cx1, vp.x1);
    cy1 = std::max(cy1, vp.y1);
    cx2 = std::min(cx2, vp.x2);
    cy2 = std::min(cy2, vp.y2);
  }
  text_record::text({x + vp.x1, y + vp.y1, 8, 8, vertical, lib().colour, text}, cx1, cy1, cx2, cy2);
}

// Fixed 8-pixel cells in either direction, so the width is 8 times the number of characters.
int text_width(const std::string& text) { return 8 * static_cast<int>(text.size()); }
int text_height(const std::string&) { return 8; }

SavedImage get_image(int x1, int y1, int x2, int y2) {
  // Corners are in viewport coordinates and are reordered. Pixels are read unclipped with
  // get_pixel and stored row by row, with text_record's capture of the same screen area.
  // (10,5)-(12,6) gives a 3 x 2 image of 6 bytes.
  SavedImage img;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  img.width = x2 - x1 + 1;
  img.height = y2 - y1 + 1;
  img.colours.resize(static_cast<size_t>(img.width) * img.height);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      img.colours[static_cast<size_t>(y) * img.width + x] = static_cast<uint8_t>(get_pixel(x1 + x, y1 + y));
  const Viewport& vp = lib().view;
  img.text = text_record::capture(x1 + vp.x1, y1 + vp.y1, x2 + vp.x1, y2 + vp.y1);
  return img;
}

void put_image(int x, int y, const SavedImage& img) {
  // Pixels go through vp_put, so the current viewport clips them; colours are written as saved,
  // without masking by max_colour. The text record is restored only for a non-empty image.
  for (int r = 0; r < img.height; ++r)
    for (int c = 0; c < img.width; ++c) vp_put(x + c, y + r, img.colours[static_cast<size_t>(r) * img.width + c]);
  if (img.width > 0 && img.height > 0) {
    const Viewport& vp = lib().view;
    text_record::restore(x + vp.x1, y + vp.y1, img.width, img.height, img.text);
  }
}

}  // namespace pc::graphics
