// The geometry of focus frames: which window is read out, the planet window
// and its handles, the star window.
#include <algorithm>
#include <cmath>

#include "focus/focus.h"

namespace tarvek {

namespace {
// Smallest planet window side in image pixels, reduced to the frame size when the frame is
// smaller.
constexpr int kSmallestPlanet = 20;
}  // namespace

// One focus state for the whole program, built on first use.
FocusState& focus_state() {
  static FocusState f;
  return f;
}

// Returns the planet window only while it is in use in planet mode, a kStarWindow square clamped
// inside the frame in spot mode's star stage, else the whole frame; fields run top, height, left,
// width.
FrameWindow focus_window(const FocusState& f, int width, int height) {
  const FrameWindow whole{0, static_cast<uint16_t>(height), 0, static_cast<uint16_t>(width)};
  if (f.frame_mode == focus_frame::kPlanet && f.frame_stage == focus_stage::kWindowInUse) return f.planet;
  if (f.frame_mode == focus_frame::kSpot && f.frame_stage == focus_stage::kStar) {
    const int side_w = std::min(kStarWindow, width), side_h = std::min(kStarWindow, height);
    return {static_cast<uint16_t>(std::clamp(f.star_top, 0, height - side_h)), static_cast<uint16_t>(side_h),
            static_cast<uint16_t>(std::clamp(f.star_left, 0, width - side_w)), static_cast<uint16_t>(side_w)};
  }
  return whole;
}

// The middle quarter of the frame: 800x600 gives top 225, height 150, left 300, width 200.
FrameWindow initial_planet_window(int width, int height) {
  return {static_cast<uint16_t>(3 * height / 8), static_cast<uint16_t>(height / 4), static_cast<uint16_t>(3 * width / 8),
          static_cast<uint16_t>(width / 4)};
}

// When the frame is narrower than the star window, the left edge becomes 0.
void centre_star_window(FocusState& f, int x, int y, int width, int height) {
  const int half = kStarWindow / 2;
  f.star_left = std::clamp(x - half, 0, std::max(width - kStarWindow, 0));
  f.star_top = std::clamp(y - half, 0, std::max(height - kStarWindow, 0));
}

// Center moves the window keeping its size, Lower moves the bottom-right corner, Upper the
// top-left; every edge stays inside the frame and keeps at least the minimum size, e.g. Upper with
// left 100, right 199, dx +150, minimum 20 gives left 180, width 20.
FrameWindow move_planet_window(FrameWindow w, PlanetHandle h, int dx, int dy, int width, int height) {
  int left = w.left, top = w.top, right = w.left + w.width - 1, bottom = w.top + w.height - 1;
  const int min_w = std::min(kSmallestPlanet, width), min_h = std::min(kSmallestPlanet, height);
  switch (h) {
    case PlanetHandle::Center: {
      const int ww = std::max<int>(w.width, min_w), hh = std::max<int>(w.height, min_h);
      left = std::clamp(left + dx, 0, width - ww);
      top = std::clamp(top + dy, 0, height - hh);
      right = left + ww - 1;
      bottom = top + hh - 1;
      break;
    }
    case PlanetHandle::Lower:
      right = std::clamp(right + dx, left + min_w - 1, width - 1);
      bottom = std::clamp(bottom + dy, top + min_h - 1, height - 1);
      break;
    case PlanetHandle::Upper:
      left = std::clamp(left + dx, 0, right - min_w + 1);
      top = std::clamp(top + dy, 0, bottom - min_h + 1);
      break;
  }
  return {static_cast<uint16_t>(top), static_cast<uint16_t>(bottom - top + 1), static_cast<uint16_t>(left),
          static_cast<uint16_t>(right - left + 1)};
}


}  // namespace tarvek
