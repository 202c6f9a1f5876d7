// The menu bar on row 1 with its nine titles, the pull-down menus, the mode
// title and the clock at its right end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tarvek {

constexpr int kMenuTitles = 9;
constexpr char kNoAltKey = ' ';
constexpr char kSubListMark = 31;  // an item that opens a further list

struct MenuItem {
  std::string text;        // empty for a separator
  bool selectable = true;  // false draws a separator line
  char hotkey = 0;
  int hot_pos = -1;        // index of the hotkey letter in text
  char alt = kNoAltKey;    // Alt-key letter shown beside the item
};

struct PullDown {
  int left = 3;            // the title's column
  int top = 2;
  int title = -1;          // index of the title (-1: none on either side)
  int initial = 0;
  std::vector<MenuItem> items;
  // Computed by run_pull_down.
  int text_width = 0;
  int box_width = 0;
  uint16_t alt_key = 0;    // the Alt key picked up when it returned -4
  int mouse_title = -1;    // the title pressed when it returned -5
};

// Results of run_pull_down besides an item index.
constexpr int kPullDownEsc = -1;
constexpr int kPullDownLeft = -2;
constexpr int kPullDownRight = -3;
constexpr int kPullDownAltKey = -4;
constexpr int kPullDownOtherTitle = -5;  // the mouse pressed another title

// Item builders.
MenuItem menu_item(const std::string& text, char hotkey, int hot_pos, char alt = kNoAltKey);
MenuItem menu_separator();

// Works out widths and the left column (moved left when the box would reach column 80).
void layout_pull_down(PullDown& p);
int run_pull_down(PullDown& p);

// What the menu bar runs: the application's pull-down of a title (returning
// run_pull_down's result) and its global Alt keys. Given once at start-up.
struct MenuApplication {
  int (*run_menu)(int title) = nullptr;
  bool (*is_alt_key)(uint16_t key_word) = nullptr;
  void (*run_alt_key)(uint16_t key_word) = nullptr;
};
void set_menu_application(MenuApplication app);

// Menu bar.
const std::string& menu_title(int i);
int menu_title_column(int i);
int current_menu_title();
void set_current_menu_title(int i);
void draw_menu_bar();
// The title under a text column of row 1 (one column of slack on each side), or -1.
int menu_title_at(int col);
// One key of the menu bar.
void menu_bar_key(uint16_t key_word);
// Opens the pull-down of the current title and follows moves to other titles.
void open_current_menu();

// Mode title and clock.
void show_mode_title(const std::string& text);
void clear_mode_title(int length);
bool mode_title_shown();
// Makes the next update_clock write the time even when the second is unchanged.
void invalidate_clock();
// The clock text of a time of day, "%02d:%02d %s" in 12-hour form.
std::string clock_text(int hour, int minute);
// While a hold lives, update_clock draws nothing: a full-screen page covers the
// menu bar. The clock is drawn again at the first update after the last hold.
class ClockHold {
 public:
  ClockHold();
  ~ClockHold();
  ClockHold(const ClockHold&) = delete;
  ClockHold& operator=(const ClockHold&) = delete;
};

// The menu bar's clock, redrawn when the second has changed.
void update_clock();
void highlight_first_menu();

}  // namespace tarvek
