/*
 * Keeps one emulated display adapter whose memory the program reads and writes by segment and
 * offset, and turns that memory into RGBA pixels for the front end. set_mode picks a kind, a size
 * and the storage from the configured hardware, then clears the latches, the graphics controller
 * and sequencer registers and the palettes. read and write route each access to the CGA or
 * 256-colour buffer, or through the planar logic to the four planes. render_rgba builds a colour
 * table and maps every pixel through it. render_mutex_ is taken by set_mode and render_rgba, so a
 * frame is never drawn from a half-changed mode; the memory writes do not take it.
 */
#include "pc/video.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

// 16 KB, a power of two, so masking with kCgaMemory - 1 wraps an offset: 0x4005 becomes 0x0005.
constexpr size_t kCgaMemory = 0x4000;
// Odd scan lines live in the second bank: row 3 starts at 0x2000 + 1 * 80.
constexpr uint16_t kCgaOddBank = 0x2000;
// 64 KB per plane, so any 16-bit offset indexes inside it.
constexpr size_t kPlaneSize = 0x10000;
// 640 pixels at one bit per plane byte: 640 / 8 = 80.
constexpr int kPlanarBytesPerLine = 80;

// The BIOS's palette registers after a 16-colour mode set: the CGA colours,
// brown (20) in place of dark yellow, and the bright half at 56..63.
constexpr uint8_t kDefaultPaletteRegs[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// Mode 04h is shown with palette 1 at high intensity (black, cyan, magenta,
// white); mode 06h in black and white.
constexpr uint32_t kCga4Colours[4] = {0xFF000000, 0xFF55FFFF, 0xFFFF55FF, 0xFFFFFFFF};
constexpr uint32_t kCga2Colours[2] = {0xFF000000, 0xFFFFFFFF};

// Scales a 6-bit DAC level to 8 bits: 63 gives 255, 42 gives 170, 21 gives 85.
uint32_t rgb6_to_rgba(const uint8_t* rgb) {
  auto up = [](uint8_t v) { return static_cast<uint32_t>((v & 63) * 255 / 63); };
  return 0xFF000000u | up(rgb[0]) << 16 | up(rgb[1]) << 8 | up(rgb[2]);
}

// Only the low three bits of n count; rotate_right(0x01, 1) gives 0x80.
uint8_t rotate_right(uint8_t v, int n) {
  n &= 7;
  return n == 0 ? v : static_cast<uint8_t>((v >> n) | (v << (8 - n)));
}

// Function bits 3 and 4 of the data rotate register: 0 replaces, 1 ANDs, 2 ORs, 3 XORs with the
// latch.
uint8_t apply_function(uint8_t data, uint8_t latch, int function) {
  switch (function) {
    case 1: return data & latch;
    case 2: return data | latch;
    case 3: return data ^ latch;
    default: return data;
  }
}

// Null when the mode number is not in kVesaModes.
const VesaModeSize* find_vesa(uint16_t mode) {
  for (const auto& m : kVesaModes)
    if (m.mode == mode) return &m;
  return nullptr;
}

// Little-endian 16-bit store.
void put16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

}  // namespace

// Code 20 (binary 010100): bit 2 gives red 42, bit 4 gives green 21, so 42, 21, 0, the brown of
// the default palette.
void ega_code_rgb(uint8_t code, uint8_t rgb[3]) {
  // Primary bits give two thirds of full level, secondary bits one third.
  rgb[0] = static_cast<uint8_t>(((code >> 2) & 1) * 42 + ((code >> 5) & 1) * 21);
  rgb[1] = static_cast<uint8_t>(((code >> 1) & 1) * 42 + ((code >> 4) & 1) * 21);
  rgb[2] = static_cast<uint8_t>((code & 1) * 42 + ((code >> 3) & 1) * 21);
}

// A function-local static, built on first use, whose constructor resets the palettes.
Video& video() {
  static Video v;
  return v;
}

VideoOutput& video_output() { return video(); }

Video::Video() { reset_palettes(); }

// A granularity of zero or less becomes 64 KB; text mode is then set.
void Video::configure(const VideoConfig& config) {
  config_ = config;
  if (config_.granularity_kb <= 0) config_.granularity_kb = 64;
  set_mode(bios_mode::kText);
}

// Reads kind_, so set_mode calls it after storing the new kind.
void Video::reset_palettes() {
  std::copy(std::begin(kDefaultPaletteRegs), std::end(kDefaultPaletteRegs), palette_regs_.begin());
  dac_.fill(0);
  if (kind_ == VideoKind::Linear256 || kind_ == VideoKind::Vesa256) {
    // The 256-colour BIOS default: the sixteen standard colours, then a grey ramp.
    for (int i = 0; i < 16; ++i) ega_code_rgb(kDefaultPaletteRegs[i], &dac_[i * 3]);
    // Entries 16 to 31 ramp from 0 to 63: i = 1 gives 4, i = 15 gives 63.
    for (int i = 0; i < 16; ++i) dac_[(16 + i) * 3] = dac_[(16 + i) * 3 + 1] = dac_[(16 + i) * 3 + 2] = static_cast<uint8_t>(i * 63 / 15);
  } else {
    // Other kinds load all 64 EGA codes at their own index, so a palette register value can index
    // the DAC directly.
    for (int i = 0; i < 64; ++i) ega_code_rgb(static_cast<uint8_t>(i), &dac_[i * 3]);
  }
}

// An unsupported mode returns false before any state changes; ega is true for any hardware but
// CGA. A VESA mode must be in the table, on VGA, with VESA on and listed in the configured modes.
bool Video::set_mode(int m) {
  std::lock_guard<std::mutex> lock(render_mutex_);
  const bool vga = config_.hardware == AdapterHardware::Vga;
  const bool ega = config_.hardware != AdapterHardware::Cga;
  VideoKind kind;
  int w = 0, h = 0, bpl = 0;
  switch (m) {
    case bios_mode::kText: kind = VideoKind::Text; break;
    case bios_mode::kCga4: kind = VideoKind::Cga4; w = 320; h = 200; bpl = 80; break;
    case bios_mode::kCga2: kind = VideoKind::Cga2; w = 640; h = 200; bpl = 80; break;
    case bios_mode::kEga16:
      if (!ega) return false;
      kind = VideoKind::Planar; w = 640; h = 350; bpl = kPlanarBytesPerLine;
      break;
    case bios_mode::kVga16:
      if (!vga) return false;
      kind = VideoKind::Planar; w = 640; h = 480; bpl = kPlanarBytesPerLine;
      break;
    case bios_mode::kMcga256:
      if (!vga) return false;
      kind = VideoKind::Linear256; w = 320; h = 200; bpl = 320;
      break;
    default: {
      const VesaModeSize* v = find_vesa(static_cast<uint16_t>(m));
      if (!v || !vga || !config_.vesa ||
          std::find(config_.vesa_modes.begin(), config_.vesa_modes.end(), v->mode) == config_.vesa_modes.end())
        return false;
      kind = VideoKind::Vesa256; w = v->width; h = v->height; bpl = v->width;
    }
  }
  mode_ = m;
  kind_ = kind;
  width_ = w;
  height_ = h;
  bytes_per_line_ = bpl;
  window_pos_ = 0;
  window_moves_ = 0;
  // Planes get storage only in planar modes and are emptied otherwise.
  for (auto& p : planes_) p.assign(kind == VideoKind::Planar ? kPlaneSize : 0, 0);
  switch (kind) {
    case VideoKind::Cga4:
    case VideoKind::Cga2: linear_.assign(kCgaMemory, 0); break;
    case VideoKind::Linear256: linear_.assign(0x10000, 0); break;
    case VideoKind::Vesa256: {
      // Whole 64 KB banks, so that a window position never reaches past the end.
      size_t bytes = static_cast<size_t>(bpl) * static_cast<size_t>(h);
      // Rounds up to whole banks: 640 x 480 = 307200 bytes becomes 5 x 65536 = 327680.
      linear_.assign((bytes + 0xFFFF) / 0x10000 * 0x10000, 0);
      break;
    }
    default: linear_.clear();
  }
  latch_.fill(0);
  gc_.fill(0);
  // All bits writable and all four planes enabled after a mode set.
  gc_[gc::kBitMask] = 0xFF;
  seq_.fill(0);
  seq_[kSeqMapMask] = 0x0F;
  reset_palettes();
  touch();
  return true;
}

// Returns 1 when VESA is off, the hardware is not VGA or the mode is unknown. A table mode not in
// the configured list still gets its block, with bit 0 of the attributes clear.
int Video::vesa_mode_info(uint16_t mode, uint8_t info[256]) const {
  std::memset(info, 0, 256);
  const VesaModeSize* v = find_vesa(mode);
  if (!config_.vesa || config_.hardware != AdapterHardware::Vga || !v) return 1;
  const bool supported =
      std::find(config_.vesa_modes.begin(), config_.vesa_modes.end(), mode) != config_.vesa_modes.end();
  info[0] = supported ? 0x1B : 0x1A;  // supported, colour, graphics, BIOS output
  info[2] = 0x07;                     // window A: exists, readable, writable
  put16(info + 4, config_.granularity_kb);
  put16(info + 6, 64);
  put16(info + 8, kSegGraphics);
  put16(info + 16, v->width);
  put16(info + 18, v->width);
  put16(info + 20, v->height);
  info[22] = 8;
  info[23] = 16;
  info[24] = 1;
  info[25] = 8;
  info[27] = 4;  // packed pixel
  return 0;
}

int Video::vesa_set_mode(uint16_t mode) { return set_mode(mode) ? 0 : 1; }

int Video::vesa_set_window(uint16_t position) {
  if (kind_ != VideoKind::Vesa256) return 1;
  // Position counts in granularity units: 3 at 64 KB starts at 196608; a start at or past the
  // buffer end is refused.
  size_t start = static_cast<size_t>(position) * static_cast<size_t>(config_.granularity_kb) * 1024;
  if (start >= linear_.size()) return 1;
  window_pos_ = position;
  ++window_moves_;
  return 0;
}

// Mode 1 copies the latches, skipping function and mask. Mode 2 spreads value bit p over plane p.
// Mode 3 narrows the bit mask by the rotated value and writes the set/reset colour. Mode 0 uses
// set/reset on enabled planes, else the rotated value. The bit mask then keeps latch bits where it
// is clear.
void Video::planar_write(uint16_t offset, uint8_t value) {
  const int write_mode = gc_[gc::kMode] & 3;
  const int function = (gc_[gc::kDataRotate] >> 3) & 3;
  uint8_t mask = gc_[gc::kBitMask];
  const uint8_t rotated = rotate_right(value, gc_[gc::kDataRotate] & 7);
  if (write_mode == 3) mask &= rotated;
  for (int p = 0; p < 4; ++p) {
    if (!(seq_[kSeqMapMask] & (1 << p))) continue;
    uint8_t data;
    switch (write_mode) {
      case 1: planes_[p][offset] = latch_[p]; continue;
      case 2: data = (value >> p) & 1 ? 0xFF : 0x00; break;
      case 3: data = (gc_[gc::kSetReset] >> p) & 1 ? 0xFF : 0x00; break;
      default:
        data = (gc_[gc::kEnableSetReset] >> p) & 1 ? ((gc_[gc::kSetReset] >> p) & 1 ? 0xFF : 0x00) : rotated;
    }
    data = apply_function(data, latch_[p], function);
    planes_[p][offset] = static_cast<uint8_t>((data & mask) | (latch_[p] & ~mask));
  }
}

uint8_t Video::planar_read(uint16_t offset) {
  // Every read loads all four latches, which later write-mode-1 writes copy back.
  for (int p = 0; p < 4; ++p) latch_[p] = planes_[p][offset];
  if (gc_[gc::kMode] & 0x08) {
    // Read mode 1: bits whose colour matches the compare colour (cared planes only).
    uint8_t result = 0xFF;
    for (int p = 0; p < 4; ++p) {
      if (!(gc_[gc::kColorDontCare] & (1 << p))) continue;
      uint8_t want = (gc_[gc::kColorCompare] >> p) & 1 ? 0xFF : 0x00;
      result &= static_cast<uint8_t>(~(latch_[p] ^ want));
    }
    return result;
  }
  return latch_[gc_[gc::kReadMapSelect] & 3];
}

uint8_t Video::read(uint16_t segment, uint16_t offset) {
  switch (kind_) {
    case VideoKind::Cga4:
    case VideoKind::Cga2:
      // A read outside the mode's segment returns 0xFF.
      return segment == kSegCga ? linear_[offset & (kCgaMemory - 1)] : 0xFF;
    case VideoKind::Planar: return segment == kSegGraphics ? planar_read(offset) : 0xFF;
    case VideoKind::Linear256: return segment == kSegGraphics ? linear_[offset] : 0xFF;
    case VideoKind::Vesa256: {
      size_t a = vesa_address(offset);
      return segment == kSegGraphics && a < linear_.size() ? linear_[a] : 0xFF;
    }
    default: return 0xFF;
  }
}

void Video::write(uint16_t segment, uint16_t offset, uint8_t value) {
  switch (kind_) {
    case VideoKind::Cga4:
    case VideoKind::Cga2:
      if (segment != kSegCga) return;
      linear_[offset & (kCgaMemory - 1)] = value;
      break;
    case VideoKind::Planar:
      if (segment != kSegGraphics) return;
      planar_write(offset, value);
      break;
    case VideoKind::Linear256:
      if (segment != kSegGraphics) return;
      linear_[offset] = value;
      break;
    case VideoKind::Vesa256: {
      size_t a = vesa_address(offset);
      if (segment != kSegGraphics || a >= linear_.size()) return;
      linear_[a] = value;
      break;
    }
    default: return;
  }
  touch();
}

void Video::write_run(uint16_t segment, uint16_t offset, const uint8_t* bytes, int count) {
  if (count <= 0) return;
  // Falls back to per-byte writes unless the target is a 256-colour buffer in the graphics segment
  // and the run stays within 64 KB.
  if (segment != kSegGraphics || (kind_ != VideoKind::Linear256 && kind_ != VideoKind::Vesa256) ||
      static_cast<int>(offset) + count > 0x10000) {
    for (int i = 0; i < count; ++i) write(segment, static_cast<uint16_t>(offset + i), bytes[i]);
    return;
  }
  size_t a = kind_ == VideoKind::Vesa256 ? vesa_address(offset) : offset;
  // Clamps at the buffer end: with 327680 bytes, a = 327600 and count 200 copy 80 and drop the
  // rest.
  size_t n = std::min(static_cast<size_t>(count), linear_.size() - std::min(a, linear_.size()));
  if (n) std::memcpy(&linear_[a], bytes, n);
  touch();
}

void Video::fill_run(uint16_t segment, uint16_t offset, uint8_t value, int count) {
  if (count <= 0) return;
  // The same routing and clamp as write_run, with one value for every byte.
  if (segment != kSegGraphics || (kind_ != VideoKind::Linear256 && kind_ != VideoKind::Vesa256) ||
      static_cast<int>(offset) + count > 0x10000) {
    for (int i = 0; i < count; ++i) write(segment, static_cast<uint16_t>(offset + i), value);
    return;
  }
  size_t a = kind_ == VideoKind::Vesa256 ? vesa_address(offset) : offset;
  size_t n = std::min(static_cast<size_t>(count), linear_.size() - std::min(a, linear_.size()));
  if (n) std::memset(&linear_[a], value, n);
  touch();
}

void Video::gc_write(uint8_t index, uint8_t value) {
  if (index < gc_.size()) gc_[index] = value;
}
// Out-of-range indexes are ignored on write and read as 0xFF.
uint8_t Video::gc_read(uint8_t index) const { return index < gc_.size() ? gc_[index] : 0xFF; }
void Video::seq_write(uint8_t index, uint8_t value) {
  if (index < seq_.size()) seq_[index] = value;
}
uint8_t Video::seq_read(uint8_t index) const { return index < seq_.size() ? seq_[index] : 0xFF; }

void Video::set_palette_register(int index, uint8_t value) {
  if (index < 0 || index >= 16) return;
  // Kept to 6 bits, the range of a palette register.
  palette_regs_[index] = value & 0x3F;
  touch();
}
uint8_t Video::palette_register(int index) const { return index >= 0 && index < 16 ? palette_regs_[index] : 0; }

void Video::dac_write(int first, int count, const uint8_t* rgb) {
  // Stops at entry 255 and keeps 6 bits per component.
  for (int i = 0; i < count && first + i < 256; ++i)
    for (int c = 0; c < 3; ++c) dac_[(first + i) * 3 + c] = rgb[i * 3 + c] & 63;
  touch();
}

void Video::dac_read(int first, int count, uint8_t* rgb) const {
  for (int i = 0; i < count && first + i < 256; ++i)
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = dac_[(first + i) * 3 + c];
}

int Video::pixel_colour(int x, int y) const {
  // Outside the mode's area the colour is 0.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  switch (kind_) {
    case VideoKind::Cga4: {
      // Four pixels per byte, leftmost in the top bits: x = 5, y = 3 reads byte 0x2000 + 80 + 1
      // and shifts by 4.
      uint8_t b = linear_[(y & 1) * kCgaOddBank + (y >> 1) * 80 + x / 4];
      return (b >> (6 - 2 * (x & 3))) & 3;
    }
    case VideoKind::Cga2: {
      uint8_t b = linear_[(y & 1) * kCgaOddBank + (y >> 1) * 80 + x / 8];
      return (b >> (7 - (x & 7))) & 1;
    }
    case VideoKind::Planar: {
      size_t a = static_cast<size_t>(y) * kPlanarBytesPerLine + x / 8;
      int bit = 7 - (x & 7), c = 0;
      for (int p = 0; p < 4; ++p) c |= ((planes_[p][a] >> bit) & 1) << p;
      return c;
    }
    case VideoKind::Linear256:
    case VideoKind::Vesa256: return linear_[static_cast<size_t>(y) * bytes_per_line_ + x];
    default: return 0;
  }
}

uint32_t Video::colour_rgba(int colour) const {
  switch (kind_) {
    case VideoKind::Cga4: return kCga4Colours[colour & 3];
    case VideoKind::Cga2: return kCga2Colours[colour & 1];
    case VideoKind::Planar: {
      uint8_t reg = palette_regs_[colour & 15];
      // On EGA the palette code converts straight to a colour; on VGA it indexes the DAC.
      if (config_.hardware == AdapterHardware::Ega) {
        uint8_t rgb[3];
        ega_code_rgb(reg, rgb);
        return rgb6_to_rgba(rgb);
      }
      return rgb6_to_rgba(&dac_[reg * 3]);
    }
    default: return rgb6_to_rgba(&dac_[(colour & 255) * 3]);
  }
}

bool Video::graphics_active() const { return kind_ != VideoKind::Text; }
int Video::width() const { return kind_ == VideoKind::Text ? 0 : width_; }
int Video::height() const { return kind_ == VideoKind::Text ? 0 : height_; }

void Video::render_rgba(std::vector<uint32_t>& pixels) const {
  std::lock_guard<std::mutex> lock(render_mutex_);
  if (kind_ == VideoKind::Text) {
    pixels.clear();
    return;
  }
  uint32_t table[256];
  // The table covers every value pixel_colour can return for the kind: up to 1, 3, 15 or 255.
  const int colours = kind_ == VideoKind::Cga2 ? 2 : kind_ == VideoKind::Cga4 ? 4 : kind_ == VideoKind::Planar ? 16 : 256;
  for (int i = 0; i < colours; ++i) table[i] = colour_rgba(i);
  pixels.resize(static_cast<size_t>(width_) * height_);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) pixels[static_cast<size_t>(y) * width_ + x] = table[pixel_colour(x, y)];
}

}  // namespace pc
