/*
 * Runs a modal chooser window over a FileListing: 40 entries a page in four columns of ten rows,
 * with a details line for the current entry and a free-space readout. Keyboard keys, mouse clicks
 * on entries, arrows and buttons, and an unattended run all become one stream of key words handled
 * by run_file_chooser's loop. Deleting and file information go through toolkit_hooks. The page and
 * slot reached are kept in file-scope state across calls, so the next chooser opens where the last
 * one left off unless reset_chooser_position is called first.
 */
#include "ui/file_chooser.h"

#include <algorithm>
#include <cctype>

#include "core/program.h"
#include "pc/dosfs.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "ui/boxes.h"
#include "ui/hooks.h"
#include "ui/mouse.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/unattended.h"

namespace tarvek {

namespace {

// 40 entries = 4 columns times 10 rows, drawn on rows 5 to 14 inside the list frame of rows 4 to
// 15.
constexpr int kPerPage = 40;
constexpr int kColumns = 4;
constexpr int kListTop = 5;
constexpr int kListLeft = 11;
// A column step of 15 against an entry width of 14 leaves a one-column gap that mouse clicks
// ignore.
constexpr int kColumnStep = 15;
constexpr int kEntryWidth = 14;
constexpr int kNameSlot = 12;     // the columns of a name in its entry
constexpr int kPathWidth = 57;
constexpr int kButtonRow = 20;
constexpr int kWindowLeft = 9;
constexpr int kWindowRight = 71;
// Measured in read_ticks units, compared by unsigned subtraction so a wrapped counter still gives
// the right gap.
constexpr uint32_t kDoubleClickTicks = 6;
constexpr uint32_t kScrollRepeatTicks = 5;

// The page and the slot within it at the last exit; chooser_remembered_entry joins them back into
// an index.
int g_remembered_page = 0;
int g_remembered_entry = 0;

struct ChooserButton {
  int col;
  std::string label;
  uint16_t key;  // the key the button stands for
};

// Each button label is five characters, so "[ xxxxx ]" spans the nine columns that chooser_mouse
// tests. Only delete mode has the Info? button, bound to F2.
std::vector<ChooserButton> buttons_for(int mode) {
  if (mode == kChooserDeleteMode)
    return {{kWindowRight - 22, " Del ", pc::key::ctrl_letter('D')},
            {kWindowRight - 11, " Done", pc::key::kEsc},
            {kWindowLeft + 3, "Info?", pc::key::function_key(2)}};
  if (mode == kChooserAverageMode)
    return {{kWindowRight - 22, "Enter", pc::key::kEnter}, {kWindowRight - 11, " Done", pc::key::kEsc}};
  if (mode == kChooserPathMode)
    return {{kWindowRight - 22, " Show", pc::key::kEnter}, {kWindowRight - 11, " Done", pc::key::kEsc}};
  return {{kWindowRight - 22, "Enter", pc::key::kEnter}, {kWindowRight - 11, " Esc ", pc::key::kEsc}};
}

void draw_chooser_button(const ChooserButton& b, bool pressed) {
  put_text(b.col, kButtonRow, pressed ? "< " + b.label + " >" : "[ " + b.label + " ]", button_attr(pressed));
}

// Holds references to the caller's path and listing, which must outlive the chooser; a delete
// writes into the listing itself.
struct Chooser {
  const std::string& path;
  FileListing& list;
  int drive;
  int mode;
  int current = 0;
  // -1 means no page drawn yet, so the first move_to redraws the whole page.
  int shown_page = -1;
  std::vector<ChooserButton> buttons;
  int pressed_button = -1;
  uint32_t last_click = 0;
  int last_click_entry = -1;
  uint32_t last_scroll = 0;

  int count() const { return static_cast<int>(list.size()); }
  // Never below one page, so an empty listing shows "Page 1 of 1"; 85 entries give (85 + 39) / 40
  // = 3 pages.
  int pages() const { return std::max(1, (count() + kPerPage - 1) / kPerPage); }
  int page() const { return current / kPerPage; }

  void draw_free_space() {
    int64_t bytes = pc::free_space(drive);
    // Negative free-space values are shown as 0 KB.
    std::string text = " " + free_space_text(static_cast<long>(std::max<int64_t>(bytes, 0) / 1024)) + " ";
    int len = static_cast<int>(text.size());
    // Centred on column 55 of the frame's bottom line: a 20-character text starts at column 45.
    put_text(55 - len / 2, 15, text, box_attr());
  }

  // Index 47 lands in slot 7: row 5 + 7 / 4 = 6, column 11 + 15 * 3 = 56. An index past the end
  // draws blanks, clearing what a fuller page left.
  void draw_entry(int index, bool highlighted) {
    int i = index % kPerPage;
    int row = kListTop + i / kColumns;
    int col = kListLeft + kColumnStep * (i % kColumns);
    std::string text = index < count() ? chooser_entry_text(list[static_cast<size_t>(index)]) : "";
    put_text(col, row, format("%-*s", kEntryWidth, text.c_str()), highlighted ? field_attr() : box_attr());
  }

  void draw_page() {
    int first = page() * kPerPage;
    for (int i = 0; i < kPerPage; ++i) draw_entry(first + i, first + i == current);
    put_text(13, 15, format(" Page %2d of %2d ", page() + 1, pages()), box_attr());
    shown_page = page();
  }

  void draw_details() {
    std::string d = current < count() ? chooser_details_text(list[static_cast<size_t>(current)]) : "";
    put_text(31, 18, format("%-28s", d.c_str()), box_attr());
  }

  // Clamps to the listing, then redraws the whole page if the entry sits on another page, or else
  // only the old and new entries; does nothing on an empty listing.
  void move_to(int next) {
    if (count() == 0) return;
    next = std::clamp(next, 0, count() - 1);
    int old = current;
    current = next;
    if (page() != shown_page) {
      draw_page();
    } else {
      draw_entry(old, false);
      draw_entry(current, true);
    }
    draw_details();
  }
};

// A name as its 12-column slot shows it: a longer (host) name is cut to 11
// characters and marked '»'. The entry keeps the whole name.
std::string slot_name(const std::string& name) { return fit_text(name, kNameSlot); }

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// An emptied (deleted) name beeps, and a drive or directory is passed over. With no hook the file
// counts as unreadable. The two old-image results come first; any other result except Shown
// reports a track list when ".TRK" appears anywhere in the upper-cased name, before the
// spectroscopy and unreadable messages.
void show_file_info(const Chooser& c) {
  const FileEntry& e = c.list[static_cast<size_t>(c.current)];
  if (e.name.empty()) {
    ui_beep();
    return;
  }
  if (!e.is_file()) return;
  const char* name = e.name.c_str();
  auto& hook = toolkit_hooks().file_info;
  FileInfoResult r = hook ? hook(c.path + e.name, e) : FileInfoResult::Unreadable;
  if (r == FileInfoResult::Shown) return;
  if (r == FileInfoResult::QM1Image)
    alert(format("\"%s\" is probably an QM-1 image which this software does not support.", name));
  else if (r == FileInfoResult::OldQM3Image)
    alert(format("\"%s\" is probably a very old QM-3 image which does not have header information.", name));
  else if (upper(e.name).find(".TRK") != std::string::npos)
    alert(format("\"%s\" is a track list from a Track and Accumulate image.", name));
  else if (r == FileInfoResult::Spectroscopy)
    alert(format("\"%s\" is spectroscopy data that can only be used with the commands in the Spect menu.", name));
  else
    alert(format("\"%s\" is not an image file format that can be read by this software.", name));
}

// The list machine of the mouse: a press selects the entry under the pointer,
// a second press on it within 6 ticks chooses it; the arrows scroll a page
// every 5 ticks while held; a button is drawn pressed while the pointer is on
// it and acts when released there. Returns a key word to act on, or 0.
uint16_t chooser_mouse(Chooser& c) {
  MouseEvent e = mouse_event();
  if (e.action == MouseAction::None) return 0;
  int over = -1;
  for (size_t i = 0; i < c.buttons.size(); ++i)
    if (e.row == kButtonRow && e.col >= c.buttons[i].col && e.col < c.buttons[i].col + 9) over = static_cast<int>(i);
  // A press over a button captures it; from then on every event is the button's until release.
  if (e.action == MouseAction::Press && over >= 0) c.pressed_button = over;
  if (c.pressed_button >= 0) {
    const ChooserButton& b = c.buttons[static_cast<size_t>(c.pressed_button)];
    bool on = over == c.pressed_button;
    draw_chooser_button(b, on && e.action != MouseAction::Release);
    if (e.action == MouseAction::Release) {
      c.pressed_button = -1;
      // Releasing off the button cancels it and returns nothing.
      if (on) return b.key;
    }
    return 0;
  }
  uint32_t now = read_ticks();
  // Column 70 rows 5 and 14 are the up and down triangles drawn by run_file_chooser; a press
  // scrolls at once and holding repeats.
  if (e.col == 70 && (e.row == 5 || e.row == 14) && e.action != MouseAction::Release) {
    if (e.action == MouseAction::Press || now - c.last_scroll >= kScrollRepeatTicks) {
      c.last_scroll = now;
      return e.row == 5 ? pc::key::kPgUp : pc::key::kPgDn;
    }
    return 0;
  }
  if (e.action != MouseAction::Press) return 0;
  int row = e.row - kListTop;
  int column = (e.col - kListLeft) / kColumnStep;
  // Column 43 on row 7 gives row 2, column (43 - 11) / 15 = 2 with offset 2, so entry slot 10;
  // column 40 has offset 14, the gap, and is ignored.
  if (row < 0 || row >= kPerPage / kColumns || e.col < kListLeft || column >= kColumns ||
      (e.col - kListLeft) % kColumnStep >= kEntryWidth)
    return 0;
  int index = c.page() * kPerPage + row * kColumns + column;
  if (index >= c.count()) return 0;
  bool again = index == c.last_click_entry && now - c.last_click <= kDoubleClickTicks;
  c.last_click = now;
  c.last_click_entry = index;
  c.move_to(index);
  if (again) {
    // Cleared so a third quick click starts a new pair instead of choosing again.
    c.last_click_entry = -1;
    return pc::key::kEnter;
  }
  return 0;
}

uint16_t next_chooser_key(Chooser& c) {
  for (;;) {
    // When nobody_to_answer reports true, the chooser ends as if Esc were pressed. Keyboard input
    // takes priority over the mouse.
    if (nobody_to_answer()) return pc::key::kEsc;
    if (pc::keyboard().key_available()) return pc::keyboard().read_key();
    if (uint16_t k = chooser_mouse(c)) return k;
    update_clock();
    pc::idle();
  }
}

}  // namespace

// Every form is 14 columns wide: "<Parent Dir>  ", a bracketed name padded to 14, or a name in a
// 12-column slot with a space each side; an emptied name shows "- deleted -".
std::string chooser_entry_text(const FileEntry& e) {
  if (e.is_parent()) return "<Parent Dir>  ";
  if (e.is_directory() || e.is_drive()) return format("%-14s", ("<" + slot_name(e.name) + ">").c_str());
  return format(" %-12s ", e.name.empty() ? "- deleted -" : slot_name(e.name).c_str());
}

std::string chooser_details_text(const FileEntry& e) {
  if (e.is_drive()) return format("%-8s  %-8s  %-9s", "-", "-", "DiskDrive");
  if (e.is_file() && e.name.empty()) return format("%-8s  %-8s  %-9s", "-", "-", "-");
  // Fields of the packed DOS time and date words: time 28079 gives 13:45:30 (two-second units),
  // and date 10863 gives 03/15/01 as year 1980 + 21.
  int second = 2 * (e.time & 0x1F), minute = (e.time >> 5) & 0x3F, hour = e.time >> 11;
  int day = e.date & 0x1F, month = (e.date >> 5) & 0x0F, year = (e.date >> 9) + 1980;
  std::string s = format("%02d/%02d/%02d  %02d:%02d:%02d  ", month, day, year % 100, hour, minute, second);
  return s + (e.is_directory() ? std::string("Directory") : format("%-9ld", static_cast<long>(e.size)));
}

std::string chooser_path_text(const std::string& path) {
  std::string p = path;
  // A 60-character path becomes its first 54 characters plus "...", 57 columns, before the padding
  // spaces.
  if (static_cast<int>(p.size()) > kPathWidth) p = p.substr(0, kPathWidth - 3) + "...";
  return " " + p + " ";
}

void reset_chooser_position() {
  g_remembered_page = 0;
  g_remembered_entry = 0;
}

// Page 2, slot 5 gives 85; run_file_chooser falls back to 0 when that is past the listing's end.
int chooser_remembered_entry() { return g_remembered_page * kPerPage + g_remembered_entry; }

// Returns 1 with chosen set, or 0 when left by Esc, Done or an unattended run. A listing longer
// than kChooserCapacity is cut to it first.
int run_file_chooser(const std::string& title, const std::string& path, FileListing& listing, int drive, int mode,
                     const std::string& message, FileEntry& chosen) {
  if (static_cast<int>(listing.size()) > kChooserCapacity) listing.resize(kChooserCapacity);
  Chooser c{path, listing, drive, mode};
  c.buttons = buttons_for(mode);
  int remembered = chooser_remembered_entry();
  c.current = remembered < c.count() ? remembered : 0;

  open_window(Rect{kWindowLeft, 3, kWindowRight, 21}, true, title, true);
  draw_frame(Rect{18, 16, 60, 19}, FrameStyle::Single, "", box_attr());
  put_text(31, 17, "Date      Time      Size", box_attr());
  put_text(20, 18, "File Info:", box_attr());
  draw_frame(Rect{10, 4, 70, 15}, FrameStyle::Single, "", box_attr());
  put_centred(10, 61, 4, chooser_path_text(path), box_attr());
  c.draw_free_space();
  put_glyph(70, 5, glyph::kUpTriangle, box_attr());
  put_glyph(70, 14, glyph::kDownTriangle, box_attr());
  std::string note = mode == kChooserDeleteMode ? "Select File(s) and hit Ctrl-D" : message;
  if (!note.empty()) put_centred(kWindowLeft + 1, kWindowRight - kWindowLeft - 1, 16, note, box_attr());
  for (const auto& b : c.buttons) draw_chooser_button(b, false);
  c.draw_page();
  c.draw_details();

  int result = 0;
  for (;;) {
    uint16_t k = next_chooser_key(c);
    uint8_t ch = static_cast<uint8_t>(k & 0xFF);
    int n = c.count();
    // An empty listing accepts only Esc or Enter, both ending with 0.
    if (n == 0) {
      if (ch == 27 || ch == '\r') break;
      continue;
    }
    const FileEntry& e = c.list[static_cast<size_t>(c.current)];
    if (ch == '\t' || k == pc::key::kRight) {
      c.move_to(c.current + 1 < n ? c.current + 1 : 0);
    } else if (k == pc::key::kShiftTab || k == pc::key::kLeft) {
      c.move_to(c.current > 0 ? c.current - 1 : n - 1);
    } else if (k == pc::key::kHome) {
      c.move_to(0);
    } else if (k == pc::key::kEnd) {
      c.move_to(n - 1);
    } else if (k == pc::key::kUp) {
      if (c.current >= kColumns) c.move_to(c.current - kColumns);
    } else if (k == pc::key::kDown) {
      if (c.current + kColumns < n) c.move_to(c.current + kColumns);
    } else if (k == pc::key::kPgUp) {
      c.move_to(std::max(c.current - kPerPage, 0));
    } else if (k == pc::key::kPgDn) {
      c.move_to(c.current + kPerPage < n ? c.current + kPerPage : (c.pages() - 1) * kPerPage);
    } else if (ch == ' ' || ch == '/' || ch == '?' || k == pc::key::function_key(2)) {
      if (e.is_file()) show_file_info(c);
    } else if (ch == '\r') {
      // Enter on a file in delete mode is ignored; entering folders and drives still works.
      if (mode == kChooserDeleteMode && e.is_file()) continue;
      if (e.is_file() && e.name.empty()) {
        ui_beep();
        continue;
      }
      chosen = e;
      result = 1;
      break;
    } else if (ch == 27) {
      break;
    } else if (k == pc::key::ctrl_letter('D') && mode == kChooserDeleteMode) {
      if (!e.is_file() || e.name.empty()) continue;
      auto& del = toolkit_hooks().delete_file;
      // A missing delete hook or a failed delete ends the chooser on that file, which
      // delete_files_command reports.
      if (!del || !del(path + e.name)) {
        chosen = e;
        result = 1;
        break;
      }
      // The emptied name marks the entry deleted in place, so it stays in the listing but can no
      // longer be chosen, deleted again or shown.
      c.list[static_cast<size_t>(c.current)].name.clear();
      c.draw_entry(c.current, true);
      c.draw_details();
      c.draw_free_space();
      // The cursor advances after a delete, except from the last slot of a page or the last entry.
      bool last_of_page = c.current % kPerPage == kPerPage - 1;
      if (!last_of_page && c.current + 1 < n) c.move_to(c.current + 1);
    } else if (ch != 0 && std::isalpha(ch)) {
      int letter = std::toupper(ch);
      for (int i = 0; i < n; ++i) {
        const std::string& name = c.list[static_cast<size_t>(i)].name;
        // Jumps to the first entry, in listing order, whose first letter is at or past the typed
        // one ignoring case; emptied names are skipped.
        if (!name.empty() && std::toupper(static_cast<unsigned char>(name[0])) >= letter) {
          c.move_to(i);
          break;
        }
      }
    }
  }
  // Saved on every exit, including Esc, so reopening the same listing returns to this entry.
  g_remembered_page = c.page();
  g_remembered_entry = c.current % kPerPage;
  close_window();
  reset_mouse_edges();
  return result;
}

// One shared hook set, built on first call; the chooser reads file_info and delete_file from it
// when needed.
ToolkitHooks& toolkit_hooks() {
  static ToolkitHooks h;
  return h;
}

}  // namespace tarvek
