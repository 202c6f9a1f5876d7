/*
 * Draws the 80-column menu bar on row 1 and runs the pull-down menus below it, polling both
 * keyboard and mouse. Shared globals hold the current title, whether a mode title covers the bar's
 * right end, and the clock's last drawn second. The application plugs in through
 * set_menu_application; without its run_menu, open_current_menu opens nothing. menu_bar_key turns
 * one key into title moves or an opened menu, and open_current_menu keeps reopening pull-downs
 * while run_pull_down returns left, right or another-title results. The clock is redrawn only when
 * the second changes, and not at all while a mode title or a ClockHold is active.
 */
#include "ui/menu.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "pc/clock.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "ui/mouse.h"
#include "ui/screen.h"
#include "ui/status.h"
#include "ui/unattended.h"

namespace tarvek {

namespace {

constexpr int kBarRow = 1;
constexpr int kFirstTitleColumn = 3;
constexpr int kClockColumn = 71;
constexpr int kAltTextWidth = 6;  // "Alt-X " beside an item
// Titles and hotkeys are parallel arrays: kTitleHotkeys[i] is the letter of kTitles[i]. draw_title
// finds it with find and menu_bar_key with strchr; for "FiLter" the capital L at index 2 is the
// hotkey.
const std::string kTitles[kMenuTitles] = {"*", "File", "Camera", "Display", "Utility", "Misc", "Track", "FiLter", "AO"};
constexpr char kTitleHotkeys[] = "*FCDUMTLA";

// Index of the highlighted title, kept within 0..kMenuTitles-1 by set_current_menu_title.
int g_current_title = 0;
bool g_mode_title = false;
int g_last_second = -1;
// Number of live ClockHold objects; the clock draws only when this is zero.
int g_clock_holds = 0;
int g_mouse_title = 0;  // the title the mouse moved to from an open pull-down

// A sub-list mark also counts, since it is not kNoAltKey; one such item widens the whole box by
// kAltTextWidth.
bool has_alt_column(const PullDown& p) {
  return std::any_of(p.items.begin(), p.items.end(), [](const MenuItem& m) { return m.selectable && m.alt != kNoAltKey; });
}

// Item i goes on row top + 1 + i. A separator spans the frame from join to join starting at
// p.left, while item text starts inside the frame.
void draw_item(const PullDown& p, int i, bool current) {
  const MenuItem& m = p.items[static_cast<size_t>(i)];
  int row = p.top + 1 + i;
  int col = p.left + 1;
  if (!m.selectable) {
    std::string line(1, static_cast<char>(glyph::kSingleJoinLeft));
    line.append(static_cast<size_t>(p.text_width), static_cast<char>(glyph::kSingleHorizontal));
    line += static_cast<char>(glyph::kSingleJoinRight);
    put_text(p.left, row, line, pull_attr());
    return;
  }
  std::string s;
  // Each format pads to exactly text_width characters: 1 + (w - 8) + 7 with an Alt key, 1 + (w -
  // 4) + 3 with a sub-list mark, and 1 + (w - 2) + 1 otherwise.
  if (m.alt == kSubListMark)
    s = format(" %-*s %c ", p.text_width - 4, m.text.c_str(), kSubListMark);
  else if (m.alt != kNoAltKey)
    s = format(" %-*s Alt-%c ", p.text_width - 8, m.text.c_str(), m.alt);
  else
    s = format(" %-*s ", p.text_width - 2, m.text.c_str());
  uint8_t a = current ? field_attr() : pull_attr();
  // The hotkey index is shifted by one for the leading space, and it is not highlighted on the
  // current item, whose whole line uses field colours.
  put_hot_text(col, row, s, current || m.hot_pos < 0 ? -1 : m.hot_pos + 1, a, pull_hot_attr());
}

// Moves from the item after `from` in direction dir to the first selectable item; if there is none
// before the end, `from` is returned, so the cursor stays put and never wraps.
int step_selectable(const PullDown& p, int from, int dir) {
  for (int i = from + dir; i >= 0 && i < static_cast<int>(p.items.size()); i += dir)
    if (p.items[static_cast<size_t>(i)].selectable) return i;
  return from;
}

// The current title uses field colours and no hotkey highlight; title 0 never gets a highlighted
// letter.
void draw_title(int i, bool current) {
  std::string s = " " + kTitles[i] + " ";
  int hot = -1;
  if (i > 0) {
    size_t pos = kTitles[i].find(kTitleHotkeys[i]);
    if (pos != std::string::npos) hot = static_cast<int>(pos) + 1;
  }
  put_hot_text(menu_title_column(i), kBarRow, s, current ? -1 : hot, current ? field_attr() : bar_attr(), bar_hot_attr());
}

}  // namespace

// Empty text gives a non-selectable item, which is drawn like a separator.
MenuItem menu_item(const std::string& text, char hotkey, int hot_pos, char alt) {
  MenuItem m;
  m.text = text;
  m.hotkey = hotkey;
  m.hot_pos = hot_pos;
  m.alt = alt;
  m.selectable = !text.empty();
  return m;
}

MenuItem menu_separator() {
  MenuItem m;
  m.selectable = false;
  return m;
}

// Widths come from the longest selectable text. For example, longest 10 with an Alt column gives
// 16, so text_width is 18 and box_width 19; a box at left 70 would then reach 89, so left becomes
// 60.
void layout_pull_down(PullDown& p) {
  int longest = 0;
  for (const auto& m : p.items)
    if (m.selectable) longest = std::max(longest, static_cast<int>(m.text.size()));
  if (has_alt_column(p)) longest += kAltTextWidth;
  p.text_width = longest + 2;
  p.box_width = longest + 3;
  if (p.left + p.box_width >= 80) p.left = 79 - p.box_width;
}

namespace {
MenuApplication g_app;
// Returns false when the application gave no is_alt_key test.
bool menu_application_alt_key(uint16_t k) { return g_app.is_alt_key && g_app.is_alt_key(k); }
}  // namespace

void set_menu_application(MenuApplication app) { g_app = app; }

// Opens a single-line, shadowed pane and polls keyboard and mouse until a result is known. It
// returns an item index or one of the negative kPullDown values, and closes the pane on every
// path. p.alt_key and p.mouse_title are written only together with their matching results.
int run_pull_down(PullDown& p) {
  layout_pull_down(p);
  int count = static_cast<int>(p.items.size());
  open_pane(Rect{p.left, p.top, p.left + p.box_width, p.top + count + 1}, true, "", true, pull_attr());
  // The initial item is clamped into range and moved down to the next selectable item; with no
  // items, cur is 0 and nothing is drawn.
  int cur = std::clamp(p.initial, 0, std::max(count - 1, 0));
  if (count > 0 && !p.items[static_cast<size_t>(cur)].selectable) cur = step_selectable(p, cur, 1);
  for (int i = 0; i < count; ++i) draw_item(p, i, i == cur);
  int result = kPullDownEsc;
  auto move_to = [&](int next) {
    if (next == cur) return;
    draw_item(p, cur, false);
    cur = next;
    draw_item(p, cur, true);
  };
  for (;;) {
    // A true nobody_to_answer ends the menu with the Esc result.
    if (nobody_to_answer()) break;  // as Esc
    if (pc::keyboard().key_available()) {
      uint16_t k = pc::keyboard().read_key();
      uint8_t ch = static_cast<uint8_t>(k & 0xFF);
      if (k == pc::key::kUp || k == pc::key::kShiftTab) {
        move_to(step_selectable(p, cur, -1));
      } else if (k == pc::key::kDown || ch == '\t') {
        move_to(step_selectable(p, cur, 1));
      } else if (k == pc::key::kLeft && p.title > 0) {
        result = kPullDownLeft;
        break;
      } else if (k == pc::key::kRight && p.title >= 0 && p.title < kMenuTitles - 1) {
        result = kPullDownRight;
        break;
      } else if (ch == '\r') {
        result = cur;
        break;
      } else if (ch == 27) {
        result = kPullDownEsc;
        break;
      } else if (ch == 0 && menu_application_alt_key(k)) {
        p.alt_key = k;
        result = kPullDownAltKey;
        break;
      } else if (ch > ' ' && ch < 127) {
        // The match ignores case and takes the first selectable item with that hotkey, choosing it
        // at once without moving the highlight.
        auto it = std::find_if(p.items.begin(), p.items.end(), [ch](const MenuItem& m) {
          return m.selectable && std::toupper(static_cast<unsigned char>(m.hotkey)) == std::toupper(ch);
        });
        if (it != p.items.end()) {
          result = static_cast<int>(it - p.items.begin());
          break;
        }
      }
      // After a key the loop polls again without idling or updating the clock, so keys typed ahead
      // are handled back to back.
      continue;
    }
    MouseEvent e = mouse_event();
    if (e.action != MouseAction::None) {
      // in_list covers the item rows between the frame lines and the columns inside the frame;
      // item is valid only when in_list is true.
      bool in_list = e.row > p.top && e.row <= p.top + count && e.col > p.left && e.col < p.left + p.box_width;
      int item = e.row - p.top - 1;
      // A press or drag onto a different bar title leaves with kPullDownOtherTitle and records
      // that title in p and in g_mouse_title for open_current_menu.
      if (e.row == kBarRow && menu_title_at(e.col) >= 0 && menu_title_at(e.col) != p.title &&
          e.action != MouseAction::Release) {
        p.mouse_title = menu_title_at(e.col);
        g_mouse_title = p.mouse_title;
        result = kPullDownOtherTitle;
        break;
      }
      // A held button moves the highlight over items, and a release over an item chooses it, so
      // press, drag and release pick an item in one gesture.
      if (in_list && p.items[static_cast<size_t>(item)].selectable) {
        if (e.action == MouseAction::Release) {
          result = item;
          break;
        }
        move_to(item);
      } else if (e.action == MouseAction::Press && !in_list && !(e.row == kBarRow && menu_title_at(e.col) == p.title)) {
        result = kPullDownEsc;
        break;
      }
      // A button held still changes nothing: wait for the next move.
      if (e.action != MouseAction::Held) continue;
    }
    update_clock();
    pc::idle();
  }
  close_window();
  return result;
}

// Out-of-range indexes are clamped to the first or last title.
const std::string& menu_title(int i) { return kTitles[std::clamp(i, 0, kMenuTitles - 1)]; }

// Each earlier title adds its length plus two padding columns: "*" starts at 3, "File" at 6 and
// "Camera" at 12.
int menu_title_column(int i) {
  int col = kFirstTitleColumn;
  for (int t = 0; t < i && t < kMenuTitles; ++t) col += static_cast<int>(kTitles[t].size()) + 2;
  return col;
}

// For "File" at 6, end is 6 + 4 + 1 = 11, so columns 5 to 12 match. Neighbouring titles overlap in
// this slack, and the lower index wins because it is tested first.
int menu_title_at(int col) {
  for (int i = 0; i < kMenuTitles; ++i) {
    int start = menu_title_column(i);
    int end = start + static_cast<int>(kTitles[i].size()) + 1;
    if (col >= start - 1 && col <= end + 1) return i;
  }
  return -1;
}

int current_menu_title() { return g_current_title; }

// The old title is redrawn plain before the new one is highlighted. Clamping keeps Left on the
// first title and Right on the last instead of wrapping.
void set_current_menu_title(int i) {
  int old = g_current_title;
  g_current_title = std::clamp(i, 0, kMenuTitles - 1);
  draw_title(old, false);
  draw_title(g_current_title, true);
}

// Repainting all 80 columns of row 1 also wipes any mode title, so the mode flag is cleared and
// the clock is forced to redraw.
void draw_menu_bar() {
  fill_cells(1, kBarRow, 80, kBarRow, ' ', bar_attr());
  for (int i = 0; i < kMenuTitles; ++i) draw_title(i, i == g_current_title);
  g_mode_title = false;
  invalidate_clock();
  update_clock();
}

void highlight_first_menu() { set_current_menu_title(0); }

// Moves to another title reopen that title's pull-down within this loop. Any other result (an
// item, Esc or an Alt key) ends the loop; its value is not used here, so acting on it is up to
// run_menu.
void open_current_menu() {
  for (;;) {
    int r = g_app.run_menu ? g_app.run_menu(g_current_title) : kPullDownEsc;
    if (r == kPullDownLeft) {
      set_current_menu_title(g_current_title - 1);
    } else if (r == kPullDownRight) {
      set_current_menu_title(g_current_title + 1);
    } else if (r == kPullDownOtherTitle) {
      set_current_menu_title(g_mouse_title);
    } else {
      return;
    }
  }
}

// Any key first clears the log. Tab moves right unless it is Shift-Tab. A title letter highlights
// its title and opens it at once; characters of 128 and above are not looked up. Extended keys
// reach the application only when it reports them as Alt keys.
void menu_bar_key(uint16_t key_word) {
  if (!log_lines().empty()) clear_log();
  uint8_t ch = static_cast<uint8_t>(key_word & 0xFF);
  if (key_word == pc::key::kRight || (ch == '\t' && key_word != pc::key::kShiftTab)) {
    set_current_menu_title(g_current_title + 1);
  } else if (key_word == pc::key::kLeft || key_word == pc::key::kShiftTab) {
    set_current_menu_title(g_current_title - 1);
  } else if (key_word == pc::key::kUp || key_word == pc::key::kDown || ch == '\r') {
    open_current_menu();
  } else if (ch != 0) {
    const char* pos = ch < 128 ? std::strchr(kTitleHotkeys, std::toupper(ch)) : nullptr;
    if (pos) {
      set_current_menu_title(static_cast<int>(pos - kTitleHotkeys));
      open_current_menu();
    }
  } else if (menu_application_alt_key(key_word)) {
    if (g_app.run_alt_key) g_app.run_alt_key(key_word);
  }
}

// The text is right-aligned to end at column 80, so a 10-character text starts at 71, the clock's
// column. The attribute's 0x80 bit is the standard text-mode blink bit.
void show_mode_title(const std::string& text) {
  int len = static_cast<int>(text.size());
  put_text(81 - len, kBarRow, text, static_cast<uint8_t>(bar_hot_attr() | 0x80));
  g_mode_title = true;
}

// length must be that of the text shown. Invalidating the clock makes the next update redraw it
// over the freed columns.
void clear_mode_title(int length) {
  fill_cells(81 - length, kBarRow, 80, kBarRow, ' ', bar_attr());
  g_mode_title = false;
  invalidate_clock();
}

bool mode_title_shown() { return g_mode_title; }
void invalidate_clock() { g_last_second = -1; }

// Hour 0 stays 00 and hour 12 stays 12: 13:05 gives "01:05 PM", 0:30 gives "00:30 AM" and 12:00
// gives "12:00 PM".
std::string clock_text(int hour, int minute) {
  int h12 = hour > 12 ? hour - 12 : hour;
  return format("%02d:%02d %s", h12, minute, hour < 12 ? "AM" : "PM");
}

// Holds nest by counting, so the clock stays off until every hold is gone.
ClockHold::ClockHold() { ++g_clock_holds; }
// Invalidating on release makes the next update redraw the clock even within the same second,
// since the page that covered the bar has overwritten it.
ClockHold::~ClockHold() {
  --g_clock_holds;
  invalidate_clock();
}

void update_clock() {
  if (g_mode_title || g_clock_holds > 0) return;
  pc::TimeOfDay t = pc::clock().time_of_day();
  // Seconds since midnight, e.g. 13:05:07 gives 47107; the text is rewritten once per new second,
  // though it shows only hours and minutes.
  int second = (t.hour * 60 + t.minute) * 60 + t.second;
  if (second == g_last_second) return;
  g_last_second = second;
  put_text(kClockColumn, kBarRow, clock_text(t.hour, t.minute), bar_attr());
}

}  // namespace tarvek
