/*
 * Maps 0xRRGGBB colours and PC text attributes onto what a terminal can show. It finds the nearest
 * xterm-256 or PC-16 colour by squared RGB distance, and also gives a monochrome look, a shade
 * character and the PC-to-ANSI colour number.
 */
#include "frontend/term_colours.h"

#include <algorithm>

#include "frontend/pc_colours.h"

namespace frontend {

namespace {
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};
constexpr int kCubeBase = 16;
constexpr int kGreyBase = 232;
constexpr int kGreySteps = 24;

int channel(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

int distance(uint32_t a, uint32_t b) {
  int dr = channel(a, 16) - channel(b, 16);
  int dg = channel(a, 8) - channel(b, 8);
  int db = channel(a, 0) - channel(b, 0);
  return dr * dr + dg * dg + db * db;
}

// Example: index 196 is cube entry 180 with levels 5, 0, 0, giving 0xFF0000; index 232 is grey 8
// and 255 is grey 238.
uint32_t xterm_rgb(int index) {
  if (index >= kGreyBase) {
    auto v = static_cast<uint32_t>(8 + (index - kGreyBase) * 10);
    return v << 16 | v << 8 | v;
  }
  int i = index - kCubeBase;
  auto r = static_cast<uint32_t>(kCubeLevels[i / 36]);
  auto g = static_cast<uint32_t>(kCubeLevels[(i / 6) % 6]);
  auto b = static_cast<uint32_t>(kCubeLevels[i % 6]);
  return r << 16 | g << 8 | b;
}
}  // namespace

int xterm256_nearest(uint32_t rgb) {
  int best = kCubeBase;
  int best_d = distance(rgb, xterm_rgb(best));
  // The strict less-than keeps the lower index on a tie.
  for (int i = kCubeBase + 1; i < kGreyBase + kGreySteps; ++i) {
    int d = distance(rgb, xterm_rgb(i));
    if (d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

int pc16_nearest(uint32_t rgb) {
  int best = 0;
  int best_d = distance(rgb, kPcColours[0]);
  for (int i = 1; i < 16; ++i) {
    int d = distance(rgb, kPcColours[i]);
    if (d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

MonoLook monochrome_look(uint8_t attr) {
  constexpr int kDarkGrey = 8;
  int fg = attr & 0x0F;
  // Only bits 4 to 6 form the background; bit 7 is ignored. Example: 0x1F gives reverse and bold,
  // and 0x77 gives blank.
  int bg = (attr >> 4) & 0x07;
  MonoLook look;
  look.blank = fg == bg;
  look.reverse = bg != 0;
  // Dark grey (8) does not count as bright.
  look.bold = fg > kDarkGrey;
  return look;
}

char32_t shade_of(uint32_t rgb) {
  constexpr char32_t kShades[] = {U' ', U'\u2591', U'\u2592', U'\u2593', U'\u2588'};
  constexpr int kLevels = 5;
  // Perceived brightness 0..255 (weights 3:6:1).
  int level = (channel(rgb, 16) * 3 + channel(rgb, 8) * 6 + channel(rgb, 0)) / 10;
  // Example: white gives level 255, and 255*5/256 = 4 picks the full block; grey 0x808080 gives
  // level 128, and 640/256 = 2 picks the medium shade.
  return kShades[std::min(kLevels - 1, (level * kLevels) / 256)];
}

int pc_to_ansi(int pc_colour) {
  // PC order: black blue green cyan red magenta brown grey; ANSI swaps blue and red.
  constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // Example: PC 12 (bright red) maps to 1 + 8 = 9.
  return kAnsi[pc_colour & 7] + (pc_colour & 8);
}

}  // namespace frontend
