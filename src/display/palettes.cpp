// The palettes of every adapter class: EGA colour codes, grey ramps, the
// stretch palette with its overlay colours, colour tables, and the
// interactive stretch of the ramp.
#include <algorithm>
#include <cstdio>

#include "core/image_header.h"
#include "display/display.h"
#include "core/settings.h"
#include "pc/keyboard.h"

namespace tarvek {

namespace {

// count entries are written, their codes going into the first byte of each palette entry;
// max_level is the highest level images use with that palette.
struct EgaPalette {
  int count;
  uint8_t codes[16];
  int max_level;
};
// By Video_color: "Color", "Monochrome", "DivoDezevi".
constexpr EgaPalette kEgaPalettes[3] = {
    {9, {0, 8, 1, 41, 25, 11, 27, 31, 63}, 8},
    {16, {0, 8, 1, 4, 5, 12, 2, 37, 10, 42, 7, 15, 39, 23, 31, 63}, 15},
    {16, {0, 32, 4, 36, 60, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36}, 4},
};

// The five overlay colours at the top of the stretch palette, by Video_color.
constexpr uint8_t kOverlayColours[3][5][3] = {
    {{48, 0, 0}, {63, 0, 0}, {0, 0, 32}, {16, 63, 63}, {63, 63, 63}},
    {{48, 0, 0}, {63, 0, 0}, {16, 16, 16}, {48, 48, 48}, {63, 63, 63}},
    {{32, 32, 32}, {32, 32, 32}, {16, 0, 0}, {48, 0, 0}, {63, 0, 0}},
};
// The last five entries of a stretch palette hold these colours; the ramp covers the rest.
constexpr int kOverlayCount = 5;

// Clamped so it can index the three-entry tables.
int video_colour() { return std::clamp<int>(settings().Video_color, 0, 2); }
bool red_only() { return video_colour() == 2; }

void set_entry(int i, int level) {
  uint8_t* p = palette_buffer() + i * 3;
  p[0] = static_cast<uint8_t>(level);
  // Grey, or red only when Video_color is 2.
  p[1] = p[2] = red_only() ? 0 : static_cast<uint8_t>(level);
}

// A colour table's entries, the last one repeated up to `total`.
void load_table(const ColourTable& t, int total) {
  for (int i = 0; i < total; ++i) {
    // Repeats the last entry past the table's count; callers reach this only through
    // colour_table_in_use, which passes only tables with a nonzero count.
    const uint8_t* src = t.rgb[std::min(i, t.count - 1)];
    std::copy(src, src + 3, palette_buffer() + i * 3);
  }
}

}  // namespace

ColourTables& colour_tables() {
  static ColourTables t;
  return t;
}

const ColourTable* colour_table_in_use(int purpose_code) {
  const Settings& ds = settings();
  // Colour tables apply only to image display in photo mode without standard colours; other
  // adapters and empty tables also give null.
  if (purpose_code != purpose::kImage || !ds.Photo_mode || ds.Standard_color) return nullptr;
  const ColourTable* t = nullptr;
  switch (graphics_state().adapter) {
    case AdapterClass::Ega: t = &colour_tables().ega; break;
    case AdapterClass::Mcga: t = &colour_tables().mcga; break;
    case AdapterClass::Vga: t = &colour_tables().vga; break;
    case AdapterClass::Vesa: t = &colour_tables().xvga; break;
    default: break;
  }
  return t && t->count > 0 ? t : nullptr;
}

RgbPalette& image_rgb_palette() {
  static RgbPalette p;
  return p;
}

bool showing_own_palette() {
  const AdapterClass cls = graphics_state().adapter;
  return graphics_state().purpose == purpose::kImage && settings().Photo_mode && image_header().colour_kind == 2 &&
         (cls == AdapterClass::Mcga || cls == AdapterClass::Vesa);
}

void set_photo_palette() {
  const RgbPalette& own = image_rgb_palette();
  const double gain = image_header().photo_gain;
  uint8_t scaled[256][3];
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = own.rgb[i];
    // Each entry is multiplied by the gain but held so its brightest component stays at 63 at
    // most; top is at least 1 so black does not divide by zero. Example: (20, 40, 10) with gain 2
    // uses 1.575, giving (31, 63, 15).
    const int top = std::max({static_cast<int>(e[0]), static_cast<int>(e[1]), static_cast<int>(e[2]), 1});
    const double f = std::min(63.0 / top, gain);
    for (int k = 0; k < 3; ++k) scaled[i][k] = static_cast<uint8_t>(std::min(63.0, e[k] * f));
  }
  // Level L of the mapping (value x 255 / 256) shows entry L + 1; the top entry
  // stays white for the overlays.
  uint8_t* dac = palette_buffer();
  std::copy(scaled[0], scaled[0] + 3, dac);
  for (int i = 1; i <= 254; ++i) std::copy(scaled[i + 1], scaled[i + 1] + 3, dac + i * 3);
  dac[255 * 3] = dac[255 * 3 + 1] = dac[255 * 3 + 2] = 63;
  write_dac(256);
}

void adjust_photo_gain(uint16_t key) {
  constexpr double kStep = 1.1, kMax = 9.9, kMin = 0.1;
  double& gain = image_header().photo_gain;
  const double old = gain;
  // Arrow keys change the gain by 10% a step within 0.1..9.9; other keys change nothing.
  if (key == pc::key::kUp || key == pc::key::kRight)
    gain = std::min(gain * kStep, kMax);
  else if (key == pc::key::kDown || key == pc::key::kLeft)
    gain = std::max(gain / kStep, kMin);
  else
    return;
  const double ratio = old > 0 ? gain / old : 2.0;
  // The palette is rewritten only if the gain moved by more than 1%, so presses at a limit cost
  // nothing; a zero old gain always rewrites.
  if (ratio > 1.01 || ratio < 0.99) set_photo_palette();
}

int ega_max_level() { return kEgaPalettes[video_colour()].max_level; }

void set_grey_palette(int count) {
  // Ramp i * 63 / count; with 16 entries the top is 59, not 63.
  for (int i = 0; i < count; ++i) set_entry(i, i * 63 / count);
  write_dac(count);
}

void set_stretch_palette(int count, int lo, int hi) {
  for (int i = 0; i < count - kOverlayCount; ++i) {
    // Black up to lo and full level from hi up, linear between: lo 64 and hi 128 give entry 96
    // level 31.
    int level = i <= lo ? 0 : i >= hi ? 63 : (i - lo) * 63 / (hi - lo);
    set_entry(i, level);
  }
  for (int k = 0; k < kOverlayCount; ++k)
    std::copy(kOverlayColours[video_colour()][k], kOverlayColours[video_colour()][k] + 3,
              palette_buffer() + (count - kOverlayCount + k) * 3);
  write_dac(count);
  // compute_scale and build_negative_table read this flag; a scale computed before this call is
  // not updated here.
  contrast_state().stretch_active = true;
}

void adjust_stretch(uint16_t key, bool refresh_label) {
  ContrastState& c = contrast_state();
  int lo = c.stretch_lo, hi = c.stretch_hi;
  switch (key) {
    // Up and Down move the whole window by one entry; Left widens it by raising hi up to 255;
    // Right narrows it while hi stays more than 16 above lo.
    case pc::key::kUp:
      if (lo > 0) --lo, --hi;
      break;
    case pc::key::kDown:
      if (hi <= 254) {
        int step = hi > 253 ? 255 - hi : 1;
        lo += step;
        hi += step;
      }
      break;
    case pc::key::kLeft:
      if (hi < 255) ++hi;
      break;
    case pc::key::kRight:
      if (lo + 16 < hi) --hi;
      break;
    default: return;
  }
  // A key that changes nothing, such as Up with lo at 0, leaves the palette and label alone.
  if (lo == c.stretch_lo && hi == c.stretch_hi) return;
  c.stretch_lo = lo;
  c.stretch_hi = hi;
  set_stretch_palette(256, lo, hi);
  // With 64 entries per contrast range, entry i shows value back - range + i * range / 64, so lo
  // 64 and hi 127 show back and range unchanged.
  c.shown_back = c.back - c.range * (64 - lo) / 64;
  c.shown_range = c.range * (hi - lo + 1) / 64;
  if (refresh_label) draw_contrast_label();
}

// The palette a new graphics screen starts with, for its class and purpose.
void load_palette(int purpose_code) {
  const GraphicsState& gs = graphics_state();
  const bool use_table = colour_table_in_use(purpose_code) != nullptr;
  ContrastState& c = contrast_state();
  // EGA writes only the first byte of each entry; VGA gets 16 greys or its table; MCGA and VESA
  // prefer the image's own palette, then a table, then a stretch ramp for image, AO and eyepiece,
  // and otherwise greys. Other adapters keep their palette.
  switch (gs.adapter) {
    case AdapterClass::Ega: {
      const ColourTable& t = colour_tables().ega;
      if (use_table) {
        for (int i = 0; i < 16; ++i) palette_buffer()[i * 3] = t.rgb[std::min(i, t.count - 1)][0];
        write_dac(16);
      } else {
        const EgaPalette& p = kEgaPalettes[video_colour()];
        for (int i = 0; i < p.count; ++i) palette_buffer()[i * 3] = p.codes[i];
        write_dac(p.count);
      }
      break;
    }
    case AdapterClass::Vga: {
      const ColourTable& t = colour_tables().vga;
      if (use_table) {
        load_table(t, 16);
        write_dac(16);
      } else {
        set_grey_palette(16);
      }
      break;
    }
    case AdapterClass::Mcga:
    case AdapterClass::Vesa: {
      const ColourTable& t = gs.adapter == AdapterClass::Mcga ? colour_tables().mcga : colour_tables().xvga;
      if (purpose_code == purpose::kImage && showing_own_palette()) {
        set_photo_palette();
      } else if (use_table) {
        load_table(t, 256);
        write_dac(256);
      } else if (purpose_code == purpose::kImage || purpose_code == purpose::kAo || purpose_code == purpose::kEyepiece) {
        set_stretch_palette(256, c.stretch_lo, c.stretch_hi);
      } else {
        set_grey_palette(256);
      }
      break;
    }
    default: break;
  }
}

}  // namespace tarvek
