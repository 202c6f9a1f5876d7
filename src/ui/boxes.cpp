/*
 * Text-mode message boxes whose state lives in this file. Each of the two info boxes and the
 * progress box remembers an open flag and its window id, so later calls can write into it or close
 * it, and opening a box that is already open closes it first. alert leaves graphics outside menu
 * mode, closes both info boxes, draws its window and waits for a key or a click. The progress bar
 * has 25 cells and is redrawn only when the number of filled cells changes. info_close and
 * timed_progress wait by polling read_ticks while updating the clock and calling pc::idle.
 */
#include "ui/boxes.h"

#include <algorithm>

#include "core/program.h"
#include "core/registry.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "ui/form.h"
#include "ui/mouse.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/unattended.h"

namespace tarvek {

namespace {

constexpr int kAlertWrapWidth = 65;
constexpr uint32_t kInfoMinimumTicks = 18;  // about one second
constexpr int kProgressCells = 25;
// The bar covers columns 28 to 52, between the "0" label at column 26 and the "100" label at
// column 54.
constexpr int kProgressBarColumn = 28;
constexpr int kProgressBarRow = 7;
constexpr int kProgressTextRow = 6;
// timed_progress divides elapsed ticks by this value to get seconds.
constexpr double kTicksPerSecondRough = 18.2;

// set_alert_top changes this row, and each alert reads it when it opens.
int g_alert_top = 3;

// left and top are the window's corner, and info_text positions its text relative to them.
struct InfoBox {
  bool open = false;
  int window = 0;
  int left = 0, top = 0;
  uint32_t opened_at = 0;
};
InfoBox g_info[2];
constexpr int kInfoTop[2] = {3, 5};

struct ProgressState {
  bool open = false;
  int window = 0;
  int cells = 0;
};
ProgressState g_progress;

// Box numbers out of range are clamped, so box 5 is treated as box 1.
InfoBox& info_box(int box) { return g_info[std::clamp(box, 0, 1)]; }

// In menu mode the graphics are left open.
void leave_graphics_for_box() {
  if (program_mode() != ProgramMode::Menu) registry().close_graphics();
}

}  // namespace

void set_alert_top(int row) { g_alert_top = row; }

void alert(const std::string& text) {
  leave_graphics_for_box();
  // The second box, which may lie over the first, is closed before the first.
  info_close(true, 1);
  info_close(true, 0);
  note_alert_text(text);
  ui_beep();
  int t = g_alert_top;
  // The window is 70 columns wide and 5 rows high, starting at the alert's top row. The text is
  // wrapped to 65 columns from column 8.
  open_window(Rect{5, t, 75, t + 5}, true, "Alert", true);
  put_wrapped(8, t + 1, text, kAlertWrapWidth, box_attr());
  put_text(27, t + 4, " Hit any key to Continue ", screen_attr());
  // Pending keys and mouse edges are cleared so that input made before the alert does not dismiss
  // it at once.
  flush_keyboard();
  reset_mouse_edges();
  wait_key_or_click();
  close_window();
}

void info_open(const std::string& text, int width, bool show_abort, int height, int box) {
  InfoBox& b = info_box(box);
  if (b.open) info_close(true, box);
  // The box is centred on column 40. A width of 40 gives a left edge at 20 and a right edge at 60.
  b.left = 40 - width / 2;
  b.top = kInfoTop[std::clamp(box, 0, 1)];
  b.window = open_window(Rect{b.left, b.top, b.left + width, b.top + height}, true, "For Your Info", true);
  put_wrapped(b.left + 3, b.top + 1, text, width - 5, box_attr());
  // The abort prompt is always placed at row 4 of the box, whatever its height.
  if (show_abort) put_text(31, b.top + 4, " Hit ESC to Abort ", screen_attr());
  // info_close uses this time for its minimum display time.
  b.opened_at = read_ticks();
  b.open = true;
}

void info_text(const std::string& text, int col, int row, bool highlighted, int box) {
  const InfoBox& b = info_box(box);
  uint8_t a = highlighted ? screen_attr() : box_attr();
  size_t start = 0;
  int r = row;
  // Each piece of text between "\n" characters goes on the next row. A trailing "\n" writes an
  // empty piece on the row below.
  for (;;) {
    size_t nl = text.find('\n', start);
    put_text(b.left + col, b.top + r, text.substr(start, nl == std::string::npos ? std::string::npos : nl - start), a);
    if (nl == std::string::npos) break;
    start = nl + 1;
    ++r;
  }
}

void info_close(bool immediate, int box) {
  InfoBox& b = info_box(box);
  if (!b.open) return;
  if (!immediate) {
    // The tick values are unsigned, so the difference is the ticks since the box opened. The loop
    // waits until 18 of them have passed.
    while (read_ticks() - b.opened_at < kInfoMinimumTicks) {
      update_clock();
      pc::idle();
    }
  }
  close_window_id(b.window);
  b.open = false;
}

bool info_is_open(int box) { return info_box(box).open; }

int question(const std::string& line1, const std::string& line2, const std::string& label, bool default_yes,
             const std::string& title) {
  FormDialog form;
  form.left = 20;
  form.top = 3;
  form.right = 60;
  form.bottom = 8;
  form.title = title;
  form.fields.push_back(label_field(2, 1, line1));
  form.fields.push_back(label_field(2, 2, line2));
  // The label is centred in a band of 15 columns.
  int pad = std::max(0, (15 - static_cast<int>(label.size())) / 2);
  std::string centred = std::string(static_cast<size_t>(pad), ' ') + label;
  // Read back by a key: the label is the caller's, padded.
  form.fields.push_back(with_key(choice_field(12, 4, centred, {"Yes", "No"}, default_yes ? 0 : 1), "answer"));
  ui_beep();
  int r = run_form(form, kButtonsStandard);
  // Any result from the form other than acceptance, Esc included, is reported as kAnswerEsc.
  if (r != kFormAccepted) return kAnswerEsc;
  return form.field("answer").choice == 0 ? kAnswerYes : kAnswerNo;
}

void progress_open(const std::string& text) {
  if (g_progress.open) progress_close();
  g_progress.window = open_window(Rect{23, 5, 58, 8}, true, "Progress", true);
  g_progress.open = true;
  g_progress.cells = 0;
  progress_text(text);
  // The bar starts empty: all 25 cells are blanked and cells is reset to 0.
  fill_cells(kProgressBarColumn, kProgressBarRow, kProgressBarColumn + kProgressCells - 1, kProgressBarRow, ' ', 0x00);
  put_text(26, kProgressBarRow, "0", box_attr());
  put_text(54, kProgressBarRow, "100", box_attr());
}

void progress_update(long done, long total) {
  if (!g_progress.open) return;
  // The product is computed in long long so it cannot overflow, then clamped to 0 to 25 cells. A
  // total of 0 gives 0 cells, and 37 of 100 gives 9.
  int n = total == 0 ? 0 : static_cast<int>(std::clamp<long long>(static_cast<long long>(done) * kProgressCells / total, 0,
                                                                  kProgressCells));
  if (n == g_progress.cells) return;
  if (n > 0) fill_cells(kProgressBarColumn, kProgressBarRow, kProgressBarColumn + n - 1, kProgressBarRow, glyph::kFullBlock,
                        progress_attr());
  // When the bar shrinks, every cell from n onward is blanked.
  if (n < g_progress.cells)
    fill_cells(kProgressBarColumn + n, kProgressBarRow, kProgressBarColumn + kProgressCells - 1, kProgressBarRow, ' ', 0x00);
  g_progress.cells = n;
}

void progress_text(const std::string& text) {
  if (!g_progress.open) return;
  fill_cells(24, kProgressTextRow, 55, kProgressTextRow, ' ', box_attr());
  // The row from column 24 to 55 is blanked first, and the text is cut to 32 characters.
  put_centred(24, 34, kProgressTextRow, text.substr(0, 32), box_attr());
}

void progress_close() {
  if (!g_progress.open) return;
  close_window_id(g_progress.window);
  g_progress.open = false;
}

int progress_cells() { return g_progress.cells; }

// With reuse_box, an open progress box only has its text replaced and stays open afterwards.
// Otherwise the function opens its own box and closes it at the end.
int timed_progress(double seconds, bool reuse_box) {
  if (reuse_box && g_progress.open)
    progress_text("Exposure in progress...");
  else
    progress_open("Exposure in progress...");
  uint32_t start = read_ticks();
  int result = 0;
  for (;;) {
    // For a run of 10 seconds, 91 ticks give 5.0 seconds, which is 50 percent or 12 cells.
    double elapsed = (read_ticks() - start) / kTicksPerSecondRough;
    if (elapsed >= seconds) {
      progress_update(100, 100);
      break;
    }
    progress_update(seconds > 0 ? static_cast<long>(elapsed / seconds * 100) : 100, 100);
    if (esc_pending()) {
      // The Esc key is read here so that it does not reach the next reader of the keyboard.
      pc::keyboard().try_read();
      result = -1;
      break;
    }
    update_clock();
    pc::idle();
  }
  if (!reuse_box) progress_close();
  return result;
}

int wait_key() { return wait_key_or_click() ? 1 : 0; }


// The number is split into groups of three digits. The leading group is printed unpadded and the
// others with leading zeros, so 1234567 gives "1,234,567K" and 5 gives "5K". A negative count is
// shown as "0K".
std::string free_space_text(long kilobytes) {
  std::vector<long> groups;
  long v = std::max(kilobytes, 0L);
  do {
    groups.push_back(v % 1000);
    v /= 1000;
  } while (v > 0);
  std::string out = "Free space: ";
  for (size_t i = groups.size(); i-- > 0;) {
    const char* tail = i == 0 ? "K" : ",";
    out += i + 1 == groups.size() ? format("%ld%s", groups[i], tail) : format("%03ld%s", groups[i], tail);
  }
  return out;
}

}  // namespace tarvek
