#include "frontend/terminal.h"

#define NCURSES_WIDECHAR 1
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "frontend/button_relay.h"
#include "frontend/key_maps.h"
#include "frontend/mouse_coords.h"
#include "frontend/pc_colours.h"
#include "frontend/term_colours.h"
#include "frontend/text_render.h"
#include "frontend/window.h"
#include "pc/clock.h"
#include "pc/cp437.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/text_screen.h"
#include "pc/video_output.h"

namespace frontend {

namespace {
constexpr int kEscDelayMs = 25;   // a lone Esc is told from an escape sequence this fast
constexpr int kAltFollowMs = 10;  // a key that follows Esc this soon was typed with Alt
constexpr int kInputWaitMs = 20;
constexpr wchar_t kUpperHalfBlock = 0x2580;
constexpr char kMouseMotionOn[] = "\033[?1003h";
constexpr char kMouseMotionOff[] = "\033[?1003l";

bool utf8_locale() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

class Terminal : public FrontEnd {
 public:
  Terminal(int window_scale) : window_scale_(window_scale) {}
  ~Terminal() override { leave(); }

  bool open(std::string& error) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
      error = "the terminal front end needs a terminal (try --headless or --frontend window)";
      return false;
    }
    // Only the character type: numbers keep their C formatting.
    std::setlocale(LC_CTYPE, "");
    if (!utf8_locale()) std::setlocale(LC_CTYPE, "C.UTF-8");
    screen_ = newterm(nullptr, stdout, stdin);
    if (!screen_) {
      error = "cannot use this terminal (is TERM set?)";
      return false;
    }
    set_term(screen_);
    raw();  // Ctrl-C arrives as a key: it is the PC's Ctrl-Break
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(kEscDelayMs);
    wtimeout(stdscr, kInputWaitMs);
    if (has_colors()) {
      start_color();
      colours_ = COLORS;
      pairs_ = COLOR_PAIRS;
    }
    mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
    mouseinterval(0);
    pc::mouse().set_present(true);
    open_ = true;
    return true;
  }

  void poll() override {
    read_input();
    buttons_.tick(pc::clock().monotonic_ms());
    update_graphics_window();
    draw();
  }

  void leave() override {
    if (window_.is_open()) window_.close();
    if (!open_) return;
    open_ = false;
    curs_set(1);
    endwin();
    std::fputs(kMouseMotionOff, stdout);
    std::fflush(stdout);
    delscreen(screen_);
    screen_ = nullptr;
  }

 private:
  void push(uint16_t key) { pc::keyboard().push(key); }

  void read_input() {
    wint_t ch = 0;
    int r = wget_wch(stdscr, &ch);
    while (r != ERR) {
      if (r == KEY_CODE_YES) {
        on_function_key(static_cast<int>(ch));
      } else if (ch == 0x1B) {
        on_escape();
      } else if (ch == 0x03) {
        pc::request_break();
      } else if (auto k = terminal_char_key(static_cast<char32_t>(ch))) {
        push(*k);
      }
      wtimeout(stdscr, 0);
      r = wget_wch(stdscr, &ch);
    }
    wtimeout(stdscr, window_.is_open() ? 0 : kInputWaitMs);
  }

  void on_escape() {
    wtimeout(stdscr, kAltFollowMs);
    wint_t next = 0;
    int r = wget_wch(stdscr, &next);
    if (r == OK) {
      if (auto k = terminal_alt_key(static_cast<char32_t>(next))) {
        push(*k);
        return;
      }
    }
    push(pc::key::kEsc);
    if (r == KEY_CODE_YES) on_function_key(static_cast<int>(next));
    else if (r == OK && next == 0x1B) push(pc::key::kEsc);
    else if (r == OK && next == 0x03) pc::request_break();
    else if (r == OK)
      if (auto k = terminal_char_key(static_cast<char32_t>(next))) push(*k);
  }

  void on_function_key(int code) {
    if (code == KEY_MOUSE) {
      on_mouse();
      return;
    }
    if (code == KEY_RESIZE) {
      clear();  // what lay outside the old size must go
      force_redraw_ = true;
      return;
    }
    const char* name = keyname(code);
    if (auto k = terminal_function_key(code, name ? name : "")) push(*k);
  }

  void on_mouse() {
    MEVENT ev{};
    while (getmouse(&ev) == OK) {
      pc::Mouse& m = pc::mouse();
      if (halfblock_shown_) {
        const pc::VideoOutput& v = pc::video_output();
        m.host_move(driver_x_of_pixel(ev.x * v.width() / std::max(1, COLS), v.width()),
                    ev.y * v.height() / std::max(1, LINES));
      } else {
        m.host_move(driver_units_of_cell(ev.x), driver_units_of_cell(ev.y));
      }
      struct Button {
        mmask_t down, up;
        int number;
      };
      constexpr Button kButtons[] = {{BUTTON1_PRESSED, BUTTON1_RELEASED, 0},
                                     {BUTTON3_PRESSED, BUTTON3_RELEASED, 1},
                                     {BUTTON2_PRESSED, BUTTON2_RELEASED, 2}};
      uint64_t now = pc::clock().monotonic_ms();
      for (const auto& b : kButtons) {
        if (ev.bstate & b.down) buttons_.down(b.number, now);
        if (ev.bstate & b.up) buttons_.up(b.number, now);
      }
    }
  }

  // Graphics screens: in a window when the desktop allows one.
  void update_graphics_window() {
    bool graphics = pc::video_output().graphics_active();
    if (graphics && !window_.is_open() && !window_failed_ && display_named()) {
      std::string error;
      window_failed_ = !window_.open(PcWindow::Content::GraphicsOnly, window_scale_, error);
    } else if (!graphics && window_.is_open()) {
      window_.close();
      force_redraw_ = true;
    }
    if (window_.is_open()) window_.poll(kInputWaitMs);
  }

  // ---- colours ----
  // The terminal colour for a PC colour number (attribute numbering).
  int terminal_colour(int pc_colour) const {
    if (colours_ >= 256) return xterm256_nearest(kPcColours[pc_colour] & 0xFFFFFF);
    if (colours_ >= 16) return pc_to_ansi(pc_colour);
    return pc_to_ansi(pc_colour) & 7;
  }

  int rgb_colour(uint32_t rgb) {
    rgb &= 0xFFFFFF;
    if (colours_ < 256) return terminal_colour(pc16_nearest(rgb));
    auto it = rgb_cache_.find(rgb);
    if (it != rgb_cache_.end()) return it->second;
    int c = xterm256_nearest(rgb);
    rgb_cache_.emplace(rgb, c);
    return c;
  }

  // A colour pair for two terminal colours; pairs are made as they are
  // needed. When they run out the frame is drawn again from fresh pairs.
  short pair(int fg, int bg) {
    if (colours_ == 0) return 0;
    int key = fg << 8 | bg;
    auto it = pair_cache_.find(key);
    if (it != pair_cache_.end()) return it->second;
    if (next_pair_ >= pairs_ || next_pair_ > SHRT_MAX) {
      pairs_exhausted_ = true;
      return 0;
    }
    auto p = static_cast<short>(next_pair_++);
    init_pair(p, static_cast<short>(fg), static_cast<short>(bg));
    pair_cache_.emplace(key, p);
    return p;
  }

  void put(int y, int x, wchar_t wc, attr_t a, short p) {
    wchar_t text[2] = {wc, 0};
    cchar_t cc{};
    setcchar(&cc, text, a, p, nullptr);
    mvadd_wch(y, x, &cc);
  }

  // ---- drawing ----
  void draw() {
    const pc::VideoOutput& video = pc::video_output();
    bool halfblock = video.graphics_active() && !window_.is_open();
    // The generations cover the cells and the cursor; the pointer is the mouse's.
    uint64_t text_gen = pc::text_screen().generation();
    uint64_t video_gen = video.generation();
    int pointer_col = -1, pointer_row = -1;
    if (pc::mouse().visible()) {
      int x = 0, y = 0, b = 0;
      pc::mouse().state(x, y, b);
      pointer_col = x / kCellUnits;
      pointer_row = y / kCellUnits;
    }
    bool changed = force_redraw_ || halfblock != halfblock_shown_ ||
                   (halfblock ? video_gen != video_gen_
                              : text_gen != text_gen_ || pointer_col != pointer_col_ || pointer_row != pointer_row_);
    if (!changed) return;
    bool redraw_all = force_redraw_ || halfblock != halfblock_shown_;
    force_redraw_ = false;
    halfblock_shown_ = halfblock;
    text_gen_ = text_gen;
    video_gen_ = video_gen;
    pointer_col_ = pointer_col;
    pointer_row_ = pointer_row;
    TextFrame frame = current_text_frame();
    // A program may rewrite a cell with what it held (the clock, every turn):
    // nothing to draw then.
    if (!halfblock && !redraw_all && frame == last_) return;
    last_ = frame;
    int cx = frame.cursor_x, cy = frame.cursor_y;
    uint16_t shape = frame.cursor_shape;
    for (int attempt = 0; attempt < 2; ++attempt) {
      pairs_exhausted_ = false;
      if (halfblock) draw_halfblocks(video);
      else draw_text(frame);
      if (!pairs_exhausted_) break;
      pair_cache_.clear();
      next_pair_ = 1;
    }
    if (halfblock || (shape & pc::TextScreen::kCursorOff) || ((shape >> 8) & 0x1F) > (shape & 0x1F)) {
      curs_set(0);
    } else {
      // A cursor that starts near the top of the cell is the block cursor.
      curs_set(((shape >> 8) & 0x1F) <= 1 ? 2 : 1);
      move(cy, cx);
    }
    refresh();
    if (!motion_reported_) {
      // After curses has sent its own mouse mode: ask for motion too, so the
      // pointer follows the mouse between clicks.
      std::fputs(kMouseMotionOn, stdout);
      std::fflush(stdout);
      motion_reported_ = true;
    }
  }

  void draw_text(const TextFrame& frame) {
    for (int y = 0; y < pc::TextScreen::kRows && y < LINES; ++y) {
      for (int x = 0; x < pc::TextScreen::kCols && x < COLS; ++x) {
        const pc::Cell& c = frame.cells[y * pc::TextScreen::kCols + x];
        uint8_t attr = x == frame.pointer_col && y == frame.pointer_row ? c.attr ^ kTextPointerXor : c.attr;
        int fg = attr_foreground(attr), bg = attr_background(attr);
        attr_t a = A_NORMAL;
        if (attr_blink(attr)) a |= A_BLINK;
        if (colours_ > 0 && colours_ < 16 && fg >= 8) a |= A_BOLD;
        put(y, x, static_cast<wchar_t>(pc::cp437_to_unicode(c.ch)), a, pair(terminal_colour(fg), terminal_colour(bg)));
      }
    }
  }

  // Two picture rows per terminal row: the upper half block in the colour of
  // the upper part of the cell on the colour of the lower part. Each part shows
  // its brightest pixel, so that a star of a pixel or two is not lost between
  // the samples of a coarse grid on a dark sky.
  void draw_halfblocks(const pc::VideoOutput& video) {
    int w = video.width(), h = video.height();
    video.render_rgba(pixels_);
    if (w <= 0 || h <= 0 || pixels_.size() < static_cast<size_t>(w) * h) return;
    int cols = COLS, rows = LINES;
    for (int y = 0; y < rows; ++y) {
      int py0 = (2 * y) * h / (2 * rows);
      int py1 = (2 * y + 1) * h / (2 * rows);
      int py2 = (2 * y + 2) * h / (2 * rows);
      for (int x = 0; x < cols; ++x) {
        int px0 = x * w / cols;
        int px1 = (x + 1) * w / cols;
        uint32_t top = brightest(px0, px1, py0, py1, w);
        uint32_t bottom = brightest(px0, px1, py1, py2, w);
        put(y, x, kUpperHalfBlock, A_NORMAL, pair(rgb_colour(top), rgb_colour(bottom)));
      }
    }
  }

  uint32_t brightest(int x0, int x1, int y0, int y1, int w) const {
    x1 = std::max(x1, x0 + 1);
    y1 = std::max(y1, y0 + 1);
    uint32_t best = pixels_[static_cast<size_t>(y0) * w + x0];
    int best_level = -1;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        uint32_t p = pixels_[static_cast<size_t>(y) * w + x];
        int level = static_cast<int>((p >> 16) & 0xFF) * 3 + static_cast<int>((p >> 8) & 0xFF) * 6 +
                    static_cast<int>(p & 0xFF);
        if (level > best_level) {
          best_level = level;
          best = p;
        }
      }
    }
    return best;
  }

  int window_scale_;
  SCREEN* screen_ = nullptr;
  bool open_ = false;
  int colours_ = 0;
  int pairs_ = 0;
  int next_pair_ = 1;
  bool pairs_exhausted_ = false;
  std::unordered_map<int, short> pair_cache_;
  std::unordered_map<uint32_t, int> rgb_cache_;
  std::vector<uint32_t> pixels_;
  bool force_redraw_ = true;
  bool halfblock_shown_ = false;
  uint64_t text_gen_ = 0, video_gen_ = 0;
  int pointer_col_ = -1, pointer_row_ = -1;
  TextFrame last_;  // what the terminal shows now
  PcWindow window_;
  bool window_failed_ = false;
  bool motion_reported_ = false;
  ButtonRelay buttons_{[](int b, bool down) { pc::mouse().host_button(b, down); }};
};
}  // namespace

std::unique_ptr<FrontEnd> make_terminal(int window_scale, std::string& error) {
  auto t = std::make_unique<Terminal>(window_scale);
  if (!t->open(error)) return nullptr;
  return t;
}

}  // namespace frontend
