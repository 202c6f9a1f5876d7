// The focus screen as the program draws it, for the benchmarks: a synthetic
// frame of the size given in the image buffer and the focus screen of the
// adapter chosen by its "Video_card" value (4 VGA, 5 VESA) set up around it.
#pragma once
#include "core/settings.h"
#include "display/display.h"
#include "focus/focus.h"
#include "focus/focus_screen.h"
#include "pc/graphics.h"
#include "pc/video.h"
#include "test_frame.h"

namespace tarvek::bench {

inline void open_focus_screen(int video_card, int width, int height) {
  load_frame(width, height);
  pc::video().configure(pc::VideoConfig{});
  settings().Video_card = static_cast<int16_t>(video_card);
  settings().Auto_contrast = 1;
  register_drivers();
  detect_adapter();
  graphics_state().graphics_on = false;
  init_graphics(purpose::kFocus);
  FocusState& f = focus_state();
  f = FocusState{};
  f.active = true;
  f.step = 9;
  f.peak = 4999;
  focus_setup_screen();
}

inline void close_focus_screen() {
  focus_state() = FocusState{};
  pc::graphics::close();
  graphics_state().graphics_on = false;
  free_image_memory();
}

}  // namespace tarvek::bench
