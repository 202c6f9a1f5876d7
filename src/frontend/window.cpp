#include "frontend/window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "frontend/button_relay.h"
#include "frontend/key_maps.h"
#include "frontend/mouse_coords.h"
#include "frontend/psf_font.h"
#include "frontend/screen_image.h"
#include "frontend/text_render.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/video_output.h"

namespace frontend {

namespace {
constexpr int kMaxAutoScale = 4;
constexpr int kBlinkHalfPeriodMs = 267;  // the video card blinks at about 1.9 Hz
constexpr int kGlyphWidth = 8;
constexpr uint32_t kPointerColour = 0xFFFFFFFF;
constexpr uint32_t kPointerEdge = 0xFF000000;
// Below this share of the window a whole-number scale wastes too much room:
// the picture is scaled to fit instead.
constexpr double kIntegerScaleShare = 0.8;

// The driver's graphics pointer, the usual arrow with its hot spot at the top
// left: where a screen-mask bit is clear the cursor-mask bit chooses white or
// black; bits 14 down to 5 are the ten columns.
constexpr int kArrowRows = 16;
constexpr int kArrowFirstBit = 14;
constexpr int kArrowCols = 10;
constexpr uint16_t kArrowScreenMask[kArrowRows] = {0x9FFF, 0x8FFF, 0x87FF, 0x83FF, 0x81FF, 0x80FF, 0x807F, 0x803F,
                                                   0x801F, 0x800F, 0x80FF, 0x887F, 0x987F, 0xFC3F, 0xFC3F, 0xFE3F};
constexpr uint16_t kArrowCursorMask[kArrowRows] = {0x0000, 0x2000, 0x3000, 0x3800, 0x3C00, 0x3E00, 0x3F00, 0x3F80,
                                                   0x3FC0, 0x3E00, 0x3600, 0x2300, 0x0300, 0x0180, 0x0180, 0x0000};

uint8_t shift_flags_of(SDL_Keymod mod) {
  uint8_t f = 0;
  if (mod & KMOD_RSHIFT) f |= pc::kRightShift;
  if (mod & KMOD_LSHIFT) f |= pc::kLeftShift;
  if (mod & KMOD_CTRL) f |= pc::kCtrl;
  if (mod & KMOD_ALT) f |= pc::kAlt;
  if (mod & KMOD_NUM) f |= pc::kNumLock;
  if (mod & KMOD_CAPS) f |= pc::kCapsLock;
  return f;
}

// Decodes UTF-8 text input into code points.
std::vector<char32_t> utf8_chars(const char* s) {
  std::vector<char32_t> out;
  while (*s) {
    auto b = static_cast<unsigned char>(*s);
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t u = extra ? (b & (0x3F >> extra)) : b;
    ++s;
    for (int i = 0; i < extra && (static_cast<unsigned char>(*s) & 0xC0) == 0x80; ++i, ++s)
      u = (u << 6) | (static_cast<unsigned char>(*s) & 0x3F);
    out.push_back(u);
  }
  return out;
}
}  // namespace

// SDL starts its video on a driver that shows nothing when no display is at
// hand; that is a window only when someone asked for that driver by name
// (tests, automation).
bool invisible_window(std::string& error) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return false;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked && std::strcmp(asked, driver) == 0) return false;
  error = "cannot open a window: no display answers; try --frontend terminal";
  return true;
}

bool display_named() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

struct PcWindow::Impl {
  Content content = Content::Everything;
  int fixed_scale = 0;  // from the host options; 0 = fit the desktop
  bool video_up = false;  // SDL's video part is initialised
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int tex_w = 0, tex_h = 0;
  // The window follows the picture's size until the user sizes it; from then
  // on it keeps the user's size, across text and graphics screens and when
  // it is opened again.
  bool user_sized = false;
  int set_w = 0, set_h = 0;  // the size the program gave it last
  int kept_w = 0, kept_h = 0;
  PsfFont font;
  std::vector<uint32_t> pixels;
  int pic_w = 0, pic_h = 0;
  bool graphics_shown = false;
  // What the last frame showed, to redraw only on change.
  uint64_t text_gen = 0, video_gen = 0;
  bool blink_visible = true;
  int mouse_x = -1, mouse_y = -1;
  bool mouse_visible = false;
  bool dirty = true;
  TextFrame last_text;  // the text screen the window shows now
  bool text_input_after_mod_key = false;
  ButtonRelay buttons{[](int b, bool down) { pc::mouse().host_button(b, down); }};

  bool open(Content c, int scale, std::string& error) {
    content = c;
    if (!load_psf(kDefaultFontPath, font, error)) return false;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!display_named() && !(driver && *driver)) {
      error = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set); try --frontend terminal";
      return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    video_up = true;
    if (invisible_window(error)) {
      close();
      return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    fixed_scale = scale;
    int s = scale > 0 ? scale : auto_scale(text_width(), text_height(font));
    bool keep = user_sized && kept_w > 0;
    set_w = keep ? kept_w : text_width() * s;
    set_h = keep ? kept_h : text_height(font) * s;
    window = SDL_CreateWindow("TARVEK", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, set_w, set_h,
                              SDL_WINDOW_RESIZABLE);
    if (window) renderer = SDL_CreateRenderer(window, -1, 0);
    if (!window || !renderer) {
      error = std::string("cannot open a window: ") + SDL_GetError();
      close();
      return false;
    }
    SDL_ShowCursor(SDL_DISABLE);  // the mouse driver draws its own pointer
    SDL_StartTextInput();
    pc::mouse().set_present(true);
    dirty = true;
    return true;
  }

  // The largest whole scale at which a picture of w x h fits the desktop.
  static int auto_scale(int w, int h) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 1;
    int s = 1;
    // Leave room for the desktop's panels and the window frame.
    while (s < kMaxAutoScale && w * (s + 1) <= mode.w * 9 / 10 && h * (s + 1) <= mode.h * 9 / 10) ++s;
    return s;
  }

  // Has the user given the window a size of their own?
  void note_user_size() {
    int w = 0, h = 0;
    if (!window || user_sized) return;
    SDL_GetWindowSize(window, &w, &h);
    user_sized = w != set_w || h != set_h;
  }

  // A new picture size (a mode change) gets a window it fits at a whole
  // scale, unless the user has sized the window.
  void fit_window() {
    note_user_size();
    if (user_sized || (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED)) return;
    int s = fixed_scale > 0 ? fixed_scale : auto_scale(pic_w, pic_h);
    set_w = pic_w * s;
    set_h = pic_h * s;
    SDL_SetWindowSize(window, set_w, set_h);
  }

  // Whole-number scaling keeps pixels sharp, unless it would leave much of
  // the window empty (a 640 x 480 screen in a window sized for the text).
  void choose_scaling() {
    int ow = 0, oh = 0;
    if (!renderer || pic_w <= 0 || pic_h <= 0 || SDL_GetRendererOutputSize(renderer, &ow, &oh) != 0) return;
    double fit = std::min(static_cast<double>(ow) / pic_w, static_cast<double>(oh) / pic_h);
    bool whole = fit >= 1 && std::floor(fit) / fit >= kIntegerScaleShare;
    SDL_RenderSetIntegerScale(renderer, whole ? SDL_TRUE : SDL_FALSE);
  }

  void close() {
    note_user_size();
    if (window) SDL_GetWindowSize(window, &kept_w, &kept_h);
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    if (video_up) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_up = false;
    tex_w = tex_h = 0;
    last_text = TextFrame{};
    dirty = true;
  }

  // ---- input ----
  void handle(const SDL_Event& ev) {
    switch (ev.type) {
      case SDL_QUIT:
        pc::request_break();
        break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) choose_scaling();
        dirty = true;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        pc::keyboard().set_shift_flags(shift_flags_of(static_cast<SDL_Keymod>(ev.key.keysym.mod)));
        if (ev.type == SDL_KEYDOWN) on_key(ev.key.keysym);
        break;
      case SDL_TEXTINPUT:
        if (text_input_after_mod_key) break;
        for (char32_t c : utf8_chars(ev.text.text))
          if (auto k = sdl_text_key(c)) pc::keyboard().push(*k);
        break;
      case SDL_MOUSEMOTION:
        move_pointer(ev.motion.x, ev.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        move_pointer(ev.button.x, ev.button.y);
        int b = ev.button.button == SDL_BUTTON_LEFT ? 0 : ev.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
        if (ev.type == SDL_MOUSEBUTTONDOWN) buttons.down(b, SDL_GetTicks64());
        else buttons.up(b, SDL_GetTicks64());
        break;
      }
      default:
        break;
    }
  }

  void on_key(const SDL_Keysym& ks) {
    bool ctrl = ks.mod & KMOD_CTRL;
    text_input_after_mod_key = false;
    if (ctrl && (ks.sym == SDLK_PAUSE || ks.sym == SDLK_CANCEL || ks.sym == SDLK_c)) {
      pc::request_break();
      text_input_after_mod_key = true;
      return;
    }
    if (ks.sym == SDLK_F12 && !(ks.mod & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT))) {
      std::string path, error;
      if (screenshot(path, error)) SDL_SetWindowTitle(window, ("TARVEK - saved " + path).c_str());
      else SDL_SetWindowTitle(window, ("TARVEK - " + error).c_str());
      return;
    }
    if (auto k = sdl_key(ks.sym, ks.mod)) {
      pc::keyboard().push(*k);
      text_input_after_mod_key = (ks.mod & (KMOD_CTRL | KMOD_ALT)) != 0;
    }
  }

  // Window coordinates arrive in the picture's own pixels (logical size).
  void move_pointer(int x, int y) {
    if (pic_w <= 0 || pic_h <= 0) return;
    x = std::clamp(x, 0, pic_w - 1);
    y = std::clamp(y, 0, pic_h - 1);
    if (graphics_shown) pc::mouse().host_move(driver_x_of_pixel(x, pic_w), y);
    else pc::mouse().host_move(driver_units_of_cell(x / kGlyphWidth), driver_units_of_cell(y / font.height));
  }

  // ---- output ----
  void draw() {
    const pc::VideoOutput& video = pc::video_output();
    bool graphics = video.graphics_active();
    bool blink = (SDL_GetTicks() / kBlinkHalfPeriodMs) % 2 == 0;
    int mx = 0, my = 0, buttons = 0;
    pc::mouse().state(mx, my, buttons);
    bool mvis = pc::mouse().visible();
    uint64_t tg = pc::text_screen().generation();
    uint64_t vg = video.generation();
    bool changed = dirty || graphics != graphics_shown || (graphics ? vg != video_gen : tg != text_gen || blink != blink_visible) ||
                   mvis != mouse_visible || (mvis && (mx != mouse_x || my != mouse_y));
    if (!changed) return;
    bool redraw_all = dirty || graphics != graphics_shown;
    dirty = false;
    graphics_shown = graphics;
    text_gen = tg;
    video_gen = vg;
    blink_visible = blink;
    mouse_x = mx;
    mouse_y = my;
    mouse_visible = mvis;

    if (graphics) {
      video.render_rgba(pixels);
      pic_w = video.width();
      pic_h = video.height();
      if (pic_w <= 0 || pic_h <= 0 || pixels.size() < static_cast<size_t>(pic_w) * pic_h) return;
      if (mvis) draw_arrow(pixel_x_of_driver(mx, pic_w), my);
    } else {
      if (content == Content::GraphicsOnly) return;
      TextFrame f = current_text_frame();
      f.blink_visible = blink;
      // A program may rewrite cells with what they held: nothing to draw then.
      if (!redraw_all && f == last_text) return;
      last_text = f;
      render_text(f, font, pixels);
      pic_w = text_width();
      pic_h = text_height(font);
    }
    present();
  }

  void draw_arrow(int x0, int y0) {
    for (int row = 0; row < kArrowRows; ++row)
      for (int col = 0; col < kArrowCols; ++col) {
        uint16_t bit = static_cast<uint16_t>(1u << (kArrowFirstBit - col));
        int px = x0 + col, py = y0 + row;
        if ((kArrowScreenMask[row] & bit) || px >= pic_w || py >= pic_h) continue;
        pixels[static_cast<size_t>(py) * pic_w + px] = (kArrowCursorMask[row] & bit) ? kPointerColour : kPointerEdge;
      }
  }

  void present() {
    if (pic_w != tex_w || pic_h != tex_h) {
      if (texture) SDL_DestroyTexture(texture);
      texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pic_w, pic_h);
      tex_w = pic_w;
      tex_h = pic_h;
      fit_window();
      SDL_RenderSetLogicalSize(renderer, pic_w, pic_h);
      choose_scaling();
    }
    if (!texture) return;
    SDL_UpdateTexture(texture, nullptr, pixels.data(), pic_w * static_cast<int>(sizeof(uint32_t)));
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  }

  bool screenshot(std::string& path, std::string& error) {
    if (pixels.empty() || pic_w <= 0) {
      error = "nothing to save yet";
      return false;
    }
    std::time_t t = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "tarvek-%Y%m%d-%H%M%S", std::localtime(&t));
    path = std::string(stamp) + ".png";
    // Never overwrite an earlier screenshot of the same second.
    for (int n = 2; std::filesystem::exists(path); ++n) path = std::string(stamp) + "-" + std::to_string(n) + ".png";
    // The picture without the pointer: redraw once without it.
    std::vector<uint32_t> shot;
    if (graphics_shown) {
      pc::video_output().render_rgba(shot);
    } else {
      TextFrame f = current_text_frame();
      f.pointer_col = f.pointer_row = -1;
      render_text(f, font, shot);
    }
    return write_png(path, pic_w, pic_h, shot, error);
  }
};

PcWindow::PcWindow() : impl_(std::make_unique<Impl>()) {}
PcWindow::~PcWindow() { close(); }
bool PcWindow::open(Content content, int scale, std::string& error) { return impl_->open(content, scale, error); }
bool PcWindow::is_open() const { return impl_->window != nullptr; }
void PcWindow::close() { impl_->close(); }
bool PcWindow::screenshot(std::string& path, std::string& error) { return impl_->screenshot(path, error); }

void PcWindow::poll(int wait_ms) {
  if (!is_open()) return;
  SDL_Event ev;
  if (SDL_WaitEventTimeout(&ev, wait_ms)) {
    impl_->handle(ev);
    while (SDL_PollEvent(&ev)) impl_->handle(ev);
  }
  impl_->buttons.tick(SDL_GetTicks64());
  impl_->draw();
}

namespace {
class WindowFrontEnd : public FrontEnd {
 public:
  explicit WindowFrontEnd(std::unique_ptr<PcWindow> w) : window_(std::move(w)) {}
  void poll() override { window_->poll(kPollWaitMs); }
  void leave() override { window_->close(); }

 private:
  static constexpr int kPollWaitMs = 10;
  std::unique_ptr<PcWindow> window_;
};
}  // namespace

std::unique_ptr<FrontEnd> make_window_front_end(std::unique_ptr<PcWindow> window) {
  return std::make_unique<WindowFrontEnd>(std::move(window));
}

}  // namespace frontend
