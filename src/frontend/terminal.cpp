#include "frontend/terminal.h"

#define NCURSES_WIDECHAR 1
#include <langinfo.h>
#include <sys/ioctl.h>
#include <ncursesw/curses.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frontend/button_relay.h"
#include "frontend/graphics_cells.h"
#include "frontend/key_maps.h"
#include "frontend/mouse_coords.h"
#include "frontend/pc_colours.h"
#include "frontend/term_colours.h"
#include "frontend/term_graphics.h"
#include "frontend/term_keys.h"
#include "frontend/term_layout.h"
#include "frontend/text_render.h"
#include "frontend/window.h"
#include "pc/clock.h"
#include "pc/cp437.h"
#include "pc/graphics_text.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/text_screen.h"
#include "pc/video_output.h"

namespace frontend {

namespace {
constexpr int kEscDelayMs = 25;   // a lone Esc is told from an escape sequence this fast
constexpr int kAltFollowMs = 10;  // the rest of a key's bytes come at least this soon
constexpr int kInputWaitMs = 20;
// A changing graphics screen is sent as a picture at most this often: a
// picture is tens of kilobytes, and over ssh they queue.
constexpr uint64_t kPictureIntervalMs = 200;
constexpr int kPictureId = 1;  // the kitty image number of the graphics screen
constexpr char kSaveCursor[] = "\0337";
constexpr char kRestoreCursor[] = "\0338";
constexpr char kHideCursor[] = "\033[?25l";  // some terminals show the cursor again after a picture
constexpr char kMouseMotionOn[] = "\033[?1003h";
constexpr char kMouseMotionOff[] = "\033[?1003l";

// Writes all of bytes to the terminal past curses (pictures, questions).
void write_terminal(const std::string& bytes) {
  std::fflush(stdout);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// The user asked for no colour (https://no-color.org).
bool no_colour_asked() {
  const char* v = std::getenv("NO_COLOR");
  return v && *v;
}

bool utf8_locale() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

class Terminal : public FrontEnd {
 public:
  Terminal(int window_scale, TermGraphics graphics) : window_scale_(window_scale), graphics_option_(graphics) {}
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
    meta(stdscr, TRUE);  // bytes with bit 7 set arrive whole: 8-bit meta and UTF-8
    set_escdelay(kEscDelayMs);
    wtimeout(stdscr, kInputWaitMs);
    // Without colour the program shows its monochrome scheme, which this
    // front end draws in reverse video and bold.
    constexpr int kFewestColours = 8;
    if (has_colors() && !no_colour_asked()) {
      start_color();  // COLORS is known from here on
      if (COLORS >= kFewestColours) {
        colours_ = COLORS;
        pairs_ = COLOR_PAIRS;
      }
    }
    monochrome_ = colours_ == 0;
    pc::text_screen().set_monochrome(monochrome_);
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
    if (shown_ == Show::Picture && picture_protocol() == TermGraphics::Kitty) write_terminal(kitty_delete(kPictureId));
    curs_set(1);
    endwin();
    std::fputs(kMouseMotionOff, stdout);
    if (setup_sent_) std::fputs(terminal_restore_sequence().c_str(), stdout);
    std::fflush(stdout);
    delscreen(screen_);
    screen_ = nullptr;
  }

 private:
  void push(uint16_t key) { pc::keyboard().push(key); }

  // Bytes come through curses, which turns the sequences its terminal
  // description names into KEY_ codes (the mouse and resizes among them); the
  // rest goes through our own decoder.
  void read_input() {
    std::vector<TermEvent> events;
    int r = wgetch(stdscr);
    while (r != ERR) {
      if (r >= KEY_MIN) {
        decoder_.flush(events);
        deliver(events);
        on_function_key(r);
      } else {
        decoder_.feed(static_cast<uint8_t>(r), events);
      }
      wtimeout(stdscr, decoder_.pending() ? kAltFollowMs : 0);
      r = wgetch(stdscr);
    }
    decoder_.flush(events);
    deliver(events);
    wtimeout(stdscr, window_.is_open() ? 0 : kInputWaitMs);
  }

  void deliver(std::vector<TermEvent>& events) {
    for (const TermEvent& e : events) {
      switch (e.kind) {
        case TermEvent::Kind::Key:
          // Keys typed blind while the screen cannot be shown are dropped.
          if (!too_small_) push(e.key);
          break;
        case TermEvent::Kind::Break:
          pc::request_break();
          break;
        default:
          probe_.on_event(e);
          // The picture protocol is known now: a graphics screen up already is drawn again.
          if (e.kind == TermEvent::Kind::DeviceAttributes && pc::video_output().graphics_active()) force_redraw_ = true;
          break;
      }
    }
    events.clear();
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
      if (shown_ == Show::Cells) {
        // A click on text, a frame or a box means what it shows.
        const pc::VideoOutput& v = pc::video_output();
        int px = 0, py = 0;
        cells_.pixel_of(ev.x - gfx_x_, ev.y - gfx_y_, px, py);
        m.host_move(driver_x_of_pixel(px, v.width()), py);
      } else if (halfblock_shown_) {
        // The picture covers the cells from (gfx_x_, gfx_y_), gfx_cols_ x gfx_rows_.
        const pc::VideoOutput& v = pc::video_output();
        int cx = std::clamp(ev.x - gfx_x_, 0, std::max(1, gfx_cols_) - 1);
        int cy = std::clamp(ev.y - gfx_y_, 0, std::max(1, gfx_rows_) - 1);
        m.host_move(driver_x_of_pixel(cx * v.width() / std::max(1, gfx_cols_), v.width()),
                    cy * v.height() / std::max(1, gfx_rows_));
      } else {
        int col = std::clamp(ev.x - origin_x_, 0, pc::TextScreen::kCols - 1);
        int row = std::clamp(ev.y - origin_y_, 0, pc::TextScreen::kRows - 1);
        m.host_move(driver_units_of_cell(col), driver_units_of_cell(row));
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
    bool wanted = graphics_option_ == TermGraphics::Auto && picture_protocol() == TermGraphics::Cells;
    if (graphics && wanted && !window_.is_open() && !window_failed_ && display_named()) {
      std::string error;
      window_failed_ = !window_.open(PcWindow::Content::GraphicsOnly, window_scale_, error);
    } else if ((!graphics || !wanted) && window_.is_open()) {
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
  // What the terminal shows: the text screen, a graphics screen as a picture
  // or in coloured cells, or the text screen while a window shows graphics.
  enum class Show { Nothing, Text, Cells, Picture };

  // The picture protocol in use: the one asked for, else what the terminal said.
  TermGraphics picture_protocol() const {
    if (graphics_option_ != TermGraphics::Auto) return graphics_option_;
    return probe_.best();
  }

  void draw() {
    const pc::VideoOutput& video = pc::video_output();
    bool graphics = video.graphics_active() && !window_.is_open();
    Show show = !graphics ? Show::Text : picture_protocol() == TermGraphics::Cells ? Show::Cells : Show::Picture;
    // The generations cover the cells and the cursor; the pointer is the mouse's.
    uint64_t text_gen = pc::text_screen().generation();
    uint64_t video_gen = video.generation();
    uint64_t layer_gen = pc::graphics::text_layer_generation();
    int pointer_col = -1, pointer_row = -1;
    if (pc::mouse().visible()) {
      int x = 0, y = 0, b = 0;
      pc::mouse().state(x, y, b);
      pointer_col = x / kCellUnits;
      pointer_row = y / kCellUnits;
    }
    bool changed = force_redraw_ || show != shown_ ||
                   (show != Show::Text ? video_gen != video_gen_ || (show == Show::Cells && layer_gen != layer_gen_)
                                       : text_gen != text_gen_ || pointer_col != pointer_col_ || pointer_row != pointer_row_);
    if (!changed) return;
    bool redraw_all = force_redraw_ || show != shown_;
    if (show == Show::Picture && !redraw_all && pc::clock().monotonic_ms() - picture_sent_ms_ < kPictureIntervalMs)
      return;  // a later turn sends it
    if (redraw_all) {
      if (shown_ == Show::Picture && picture_protocol() == TermGraphics::Kitty) write_terminal(kitty_delete(kPictureId));
      // clear, not erase: a picture the terminal holds goes only with a clear screen.
      clear();
    }
    force_redraw_ = false;
    shown_ = show;
    halfblock_shown_ = show != Show::Text;
    text_gen_ = text_gen;
    video_gen_ = video_gen;
    layer_gen_ = layer_gen;
    pointer_col_ = pointer_col;
    pointer_row_ = pointer_row;
    bool cursor = false;
    if (show == Show::Text) {
      TextFrame frame = current_text_frame();
      // A program may rewrite a cell with what it held (the clock, every turn):
      // nothing to draw then.
      if (!redraw_all && frame == last_) return;
      last_ = frame;
      too_small_ = !text_screen_fits(COLS, LINES);
      if (too_small_) {
        draw_size_message();
      } else {
        origin_x_ = centred_origin(COLS, pc::TextScreen::kCols);
        origin_y_ = centred_origin(LINES, pc::TextScreen::kRows);
        draw_in_fresh_pairs([&] { draw_text(frame); });
        cursor = place_cursor(frame);
      }
    } else {
      too_small_ = false;
      if (show == Show::Cells) draw_in_fresh_pairs([&] { draw_halfblocks(video); });
    }
    if (!cursor) curs_set(0);
    refresh();
    if (show == Show::Picture) draw_picture(video, redraw_all);
    if (!motion_reported_) {
      // After curses has sent its own mouse mode: ask for motion too, so the
      // pointer follows the mouse between clicks.
      std::fputs(kMouseMotionOn, stdout);
      std::fflush(stdout);
      motion_reported_ = true;
    }
    if (!setup_sent_) {
      write_terminal(terminal_setup_sequence());
      setup_sent_ = true;
      // A terminal that does not know a question may print part of it (the
      // Linux console does): the next turn draws everything again over it.
      force_redraw_ = true;
    }
  }

  template <typename Draw>
  void draw_in_fresh_pairs(Draw draw_cells) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      pairs_exhausted_ = false;
      draw_cells();
      if (!pairs_exhausted_) break;
      pair_cache_.clear();
      next_pair_ = 1;
    }
  }

  // Shows the text cursor where the program has it; false when it is hidden.
  bool place_cursor(const TextFrame& frame) {
    uint16_t shape = frame.cursor_shape;
    if ((shape & pc::TextScreen::kCursorOff) || ((shape >> 8) & 0x1F) > (shape & 0x1F)) return false;
    // A cursor that starts near the top of the cell is the block cursor.
    curs_set(((shape >> 8) & 0x1F) <= 1 ? 2 : 1);
    move(frame.cursor_y + origin_y_, frame.cursor_x + origin_x_);
    return true;
  }

  // A terminal too small for the PC screen says so instead of showing part
  // of it; the program goes on and shows up whole once the terminal grows.
  void draw_size_message() {
    erase();
    std::vector<std::string> lines = size_message(COLS, LINES);
    int top = centred_origin(LINES, static_cast<int>(lines.size()));
    for (size_t i = 0; i < lines.size() && top + static_cast<int>(i) < LINES; ++i) {
      int left = centred_origin(COLS, static_cast<int>(lines[i].size()));
      mvaddnstr(top + static_cast<int>(i), left, lines[i].c_str(), COLS - left);
    }
  }

  void draw_text(const TextFrame& frame) {
    for (int y = 0; y < pc::TextScreen::kRows; ++y) {
      for (int x = 0; x < pc::TextScreen::kCols; ++x) {
        const pc::Cell& c = frame.cells[y * pc::TextScreen::kCols + x];
        uint8_t attr = x == frame.pointer_col && y == frame.pointer_row ? c.attr ^ kTextPointerXor : c.attr;
        auto wc = static_cast<wchar_t>(pc::cp437_to_unicode(c.ch));
        attr_t a = attr_blink(attr) ? A_BLINK : A_NORMAL;
        if (monochrome_) {
          MonoLook look = monochrome_look(attr);
          if (look.blank) wc = L' ';
          if (look.reverse) a |= A_REVERSE;
          if (look.bold) a |= A_BOLD;
          put(y + origin_y_, x + origin_x_, wc, a, 0);
          continue;
        }
        int fg = attr_foreground(attr), bg = attr_background(attr);
        if (colours_ < 16 && fg >= 8) a |= A_BOLD;
        put(y + origin_y_, x + origin_x_, wc, a, pair(terminal_colour(fg), terminal_colour(bg)));
      }
    }
  }

  // The graphics screen in cells: the picture in upper half blocks (the upper
  // part of the cell on the lower), the program's text over it as characters
  // (graphics_cells.h). Without colour a shade character stands for the
  // brightness of a picture cell, and text shows in reverse video where its
  // ground is the lighter.
  void draw_halfblocks(const pc::VideoOutput& video) {
    const int w = video.width(), h = video.height();
    // The text first: what the program draws meanwhile is checked against
    // the picture, which is taken after it.
    pc::graphics::TextLayer layer = pc::graphics::text_layer();
    video.render_rgba(pixels_);
    if (w <= 0 || h <= 0 || pixels_.size() < static_cast<size_t>(w) * h) return;
    const CellGrid grid = graphics_grid(w, h, COLS, LINES);
    cells_.build(pixels_, w, h, grid, layer);
    gfx_x_ = centred_origin(COLS, grid.cols);
    gfx_y_ = centred_origin(LINES, grid.rows);
    gfx_cols_ = grid.cols;
    gfx_rows_ = grid.rows;
    for (int y = 0; y < grid.rows; ++y) {
      for (int x = 0; x < grid.cols; ++x) {
        const GraphicsCell& c = cells_.at(x, y);
        if (!monochrome_) {
          put(gfx_y_ + y, gfx_x_ + x, static_cast<wchar_t>(c.ch), A_NORMAL, pair(rgb_colour(c.fg), rgb_colour(c.bg)));
        } else if (c.text) {
          put(gfx_y_ + y, gfx_x_ + x, static_cast<wchar_t>(c.ch), brightness(c.bg) > brightness(c.fg) ? A_REVERSE : A_NORMAL,
              0);
        } else {
          const uint32_t lit = brightness(c.fg) >= brightness(c.bg) ? c.fg : c.bg;
          put(gfx_y_ + y, gfx_x_ + x, static_cast<wchar_t>(shade_of(lit)), A_NORMAL, 0);
        }
      }
    }
  }

  // The size of a character cell in pixels: the terminal's answer, else the
  // window size the tty reports; 0 when neither is known.
  void cell_pixels(int& w, int& h) const {
    w = probe_.cell_width();
    h = probe_.cell_height();
    if (w > 0 && h > 0) return;
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0 && ws.ws_xpixel > 0 &&
        ws.ws_ypixel > 0) {
      w = ws.ws_xpixel / ws.ws_col;
      h = ws.ws_ypixel / ws.ws_row;
    } else {
      w = h = 0;
    }
  }

  // The graphics screen as one picture in the middle of the terminal, drawn
  // by the terminal at full resolution. A picture the terminal shows already
  // is not sent again: the memory may have been written with what it held
  // (the pointer taken off and put back).
  void draw_picture(const pc::VideoOutput& video, bool redraw_all) {
    picture_sent_ms_ = pc::clock().monotonic_ms();
    Picture p;
    video.render_rgba(p.pixels);
    p.width = video.width();
    p.height = video.height();
    if (p.width <= 0 || p.height <= 0 || p.pixels.size() < static_cast<size_t>(p.width) * p.height) return;
    if (!redraw_all && p.width == sent_.width && p.height == sent_.height && p.pixels == sent_.pixels) return;
    int cw = 0, ch = 0;
    cell_pixels(cw, ch);
    bool kitty = picture_protocol() == TermGraphics::Kitty;
    // A sixel image reaching the last row would scroll the screen: keep it off.
    int rows_free = kitty ? LINES : std::max(1, LINES - 1);
    Picture shown = p;
    int cols = 0, rows = 0;
    int max_w = kitty ? INT_MAX : probe_.sixel_max_width();
    int max_h = kitty ? INT_MAX : probe_.sixel_max_height();
    if (cw > 0 && ch > 0) {
      shown = fit_picture(p, std::min(COLS * cw, max_w), std::min(rows_free * ch, max_h));
      cols = (shown.width + cw - 1) / cw;
      rows = (shown.height + ch - 1) / ch;
    } else {
      if (!kitty) shown = fit_picture(p, std::min(p.width, max_w), std::min(p.height, max_h));
      // Cell size unknown: assume cells twice as high as wide.
      cols = COLS;
      rows = std::max(1, COLS * p.height / (2 * p.width));
      if (rows > rows_free) {
        rows = rows_free;
        cols = std::max(1, rows * 2 * p.width / p.height);
      }
    }
    gfx_cols_ = std::min(cols, COLS);
    gfx_rows_ = std::min(rows, LINES);
    gfx_x_ = std::max(0, (COLS - gfx_cols_) / 2);
    gfx_y_ = std::max(0, (rows_free - gfx_rows_) / 2);
    std::string image = kitty ? kitty_image(p, gfx_cols_, gfx_rows_, kPictureId) : sixel_image(shown);
    if (image.empty()) return;
    write_terminal(std::string(kSaveCursor) + "\033[" + std::to_string(gfx_y_ + 1) + ";" + std::to_string(gfx_x_ + 1) +
                   "H" + image + kRestoreCursor + kHideCursor);
    sent_ = std::move(p);
  }

  static int brightness(uint32_t p) {
    return static_cast<int>((p >> 16) & 0xFF) * 3 + static_cast<int>((p >> 8) & 0xFF) * 6 + static_cast<int>(p & 0xFF);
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
  GraphicsCells cells_;  // the graphics screen as last drawn in cells
  bool force_redraw_ = true;
  Show shown_ = Show::Nothing;
  bool halfblock_shown_ = false;  // a graphics screen fills the area gfx_*
  int gfx_x_ = 0, gfx_y_ = 0, gfx_cols_ = 1, gfx_rows_ = 1;
  int origin_x_ = 0, origin_y_ = 0;  // where the 80 x 25 screen starts
  bool too_small_ = false;
  bool monochrome_ = false;
  TermGraphics graphics_option_;
  TermKeyDecoder decoder_;
  GraphicsProbe probe_;
  bool setup_sent_ = false;
  uint64_t picture_sent_ms_ = 0;
  Picture sent_;  // the picture the terminal shows
  uint64_t text_gen_ = 0, video_gen_ = 0, layer_gen_ = 0;
  int pointer_col_ = -1, pointer_row_ = -1;
  TextFrame last_;  // what the terminal shows now
  PcWindow window_;
  bool window_failed_ = false;
  bool motion_reported_ = false;
  ButtonRelay buttons_{[](int b, bool down) { pc::mouse().host_button(b, down); }};
};
}  // namespace

std::unique_ptr<FrontEnd> make_terminal(int window_scale, TermGraphics graphics, std::string& error) {
  auto t = std::make_unique<Terminal>(window_scale, graphics);
  if (!t->open(error)) return nullptr;
  return t;
}

}  // namespace frontend
