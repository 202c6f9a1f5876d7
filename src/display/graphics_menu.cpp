// The one-line pull-down menu of the graphics screens and the key codes that
// keys and mouse give there.
//
// Mouse machine (mouse_state().menu_state):
//   idle   --press on image, list closed-->  drag (513; pointer kept in the image)
//   idle   --press on image, list open---->  idle (list closed)
//   idle   --press on bar---------------->   menu (list opened)
//   idle   --press on an item------------->  menu (item highlighted)
//   idle   --press elsewhere------------->   idle (list closed)
//   menu   --move---------------------->     menu (item under the pointer highlighted)
//   menu   --release on item------------->   idle (list closed, hotkey returned)
//   menu   --release on bar-------------->   idle (list open, item 0 highlighted)
//   menu   --release elsewhere----------->   idle (list closed)
//   drag   --held------------------------>   drag (514)
//   drag   --release----------------------> idle (515; pointer free again)
#include "display/graphics_menu.h"

#include <algorithm>
#include <cctype>

#include "core/settings.h"
#include "display/display.h"
#include "pc/graphics.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "ui/mouse.h"

namespace tarvek {

namespace g = pc::graphics;

namespace {

// Pixel width assumed for each character when the code sizes menus, indents item text and places
// the list mark.
constexpr int kCharWidth = 8;
// Screens narrower than this count as narrow, and there the mouse driver's x runs in double units.
constexpr int kNarrowScreen = 639;
// Character drawn at the right end of the bar to show that the bar opens a list.
constexpr char kListMark = 0x1F;
constexpr char kSeparator = '-';

// Values of mouse_state().menu_state, following the machine described in the head comment.
enum MouseMachine { kIdle = 0, kInMenu = 1, kImageDrag = 2 };

// Colour indexes for the bar and list fill, the hotkey letter, and the highlighted item's
// background.
struct MenuColours {
  int bar, hotkey, highlight;
};

// CGA and EGA use fixed indexes chosen by the Video_color setting, and other adapters derive them
// from max_colour. For example, max_colour 15 gives bar 3 with hotkey and highlight 11, or 13, 11
// and 14 while the stretch palette is active.
MenuColours menu_colours() {
  const GraphicsState& gs = graphics_state();
  const int top = gs.max_colour;
  const int colour_choice = settings().Video_color;
  if (gs.adapter == AdapterClass::Cga) return colour_choice != 0 ? MenuColours{0, 1, 1} : MenuColours{2, 2, 1};
  if (gs.adapter == AdapterClass::Ega) return colour_choice == 2 ? MenuColours{1, 2, 2} : MenuColours{2, 6, 6};
  if (contrast_state().stretch_active) return {top - 2, top - 4, top - 1};
  return {top / 4, top * 3 / 4, top * 3 / 4};
}

// Items written as one string of labels and one of hotkeys; "-" is a separator.
GraphicsMenu build(const char* title, std::vector<const char*> labels, const char* hotkeys) {
  // Each label is paired with the hotkey character at the same index, so hotkeys needs at least as
  // many characters as there are labels. A "-" label leaves the item's label empty, which disables
  // it and draws it as a separator line.
  GraphicsMenu m;
  m.title = title;
  for (size_t i = 0; i < labels.size(); ++i) {
    GraphicsMenuItem item;
    const std::string label = labels[i];
    if (label != "-") item.label = label;
    item.hotkey = hotkeys[i];
    item.enabled = !item.label.empty();
    m.items.push_back(item);
  }
  return m;
}

// Height of the current font, measured on one capital letter.
int text_h() { return g::text_height("A"); }

// Blanks a box with fill style 0 over background colour 0; this is how the menu bar is wiped.
void clear_area(int x1, int y1, int x2, int y2) {
  g::set_fill_style(0, 0);
  g::set_background(0);
  g::bar(x1, y1, x2, y2);
}

// Walks from `from` in steps of `step` and returns the first enabled item. Starting from -1 with
// step 1 finds the first enabled item, and starting from items.size() with step -1 finds the last.
// When none lies that way, `from` itself comes back.
int next_enabled(const GraphicsMenu& m, int from, int step) {
  const int n = static_cast<int>(m.items.size());
  for (int i = from + step; i >= 0 && i < n; i += step)
    if (m.items[i].enabled) return i;
  return from;  // at the last enabled item the highlight stays
}

// Button state as mouse_step last reported it, so that each press and each release is reported
// once.
bool was_pressed = false;
// Set when the driver counted a press but the button was already up again. The next poll then
// reports the release even though no release is seen.
bool pending_release = false;  // a whole click came between two polls

// A zero width, meaning no mode is set yet, counts as wide.
bool narrow_screen() { return screen_width() > 0 && screen_width() < kNarrowScreen; }

enum class Hit { Image, Bar, Item, Elsewhere };

// The order matters: an open list's items are tested before the bar and the image, so a list drawn
// over the image takes the click. On an image hit, the click's image coordinates are stored in
// mouse_state. item stays -1 unless the result is Hit::Item.
Hit hit_test(int x, int y, int& item) {
  GraphicsMenu& m = graphics_menu();
  item = -1;
  if (m.kind != menu_kind::kNone && m.list_open)
    for (int i = 0; i < static_cast<int>(m.items.size()); ++i)
      if (m.items[i].enabled && menu_item_box(i).contains(x, y)) {
        item = i;
        return Hit::Item;
      }
  if (m.kind != menu_kind::kNone && menu_bar_box().contains(x, y)) return Hit::Bar;
  const DisplayView& v = current_view();
  // The image rectangle is half-open, covering left to left+width-1 and top to top+height-1.
  if (x >= v.left && x < v.left + v.width && y >= v.top && y < v.top + v.height) {
    MouseState& ms = mouse_state();
    screen_to_image(x, y, ms.click_img_x, ms.click_img_y);
    return Hit::Image;
  }
  return Hit::Elsewhere;
}

// With full codes, returns the gkey code of the item's hotkey; otherwise, returns the hotkey's raw
// byte.
uint16_t selected(const GraphicsMenu& m, int item, bool full_codes) {
  const char hot = m.items[item].hotkey;
  return full_codes ? gkey::of_char(hot) : static_cast<uint16_t>(static_cast<unsigned char>(hot));
}

// Repaints the whole list: fill and border first, then each item. A separator becomes a line
// through the middle of its row. The highlighted item is drawn in colour 0 on the highlight
// colour. Every other item is drawn in max_colour, with its first letter drawn again in the hotkey
// colour.
void draw_list() {
  GraphicsMenu& m = graphics_menu();
  const GraphicsState& gs = graphics_state();
  const MenuColours mc = menu_colours();
  const PixelBox box = menu_list_box();
  hide_pointer();
  g::set_fill_style(1, mc.bar);
  g::bar(box.left, box.top, box.right, box.bottom);
  g::set_color(gs.max_colour);
  g::rectangle(box.left, box.top, box.right, box.bottom);
  for (int i = 0; i < static_cast<int>(m.items.size()); ++i) {
    const PixelBox ib = menu_item_box(i);
    const GraphicsMenuItem& it = m.items[i];
    if (it.label.empty()) {
      g::set_color(gs.max_colour);
      const int mid = (ib.top + ib.bottom) / 2;
      g::line(box.left, mid, box.right, mid);
      continue;
    }
    if (i == m.highlighted) {
      g::set_fill_style(1, mc.highlight);
      g::bar(ib.left, ib.top, ib.right, ib.bottom);
      g::set_color(0);
      // Text sits half a character in from the item box and one pixel below its top.
      g::out_text_xy(ib.left + kCharWidth / 2, ib.top + 1, it.label);
    } else {
      g::set_color(gs.max_colour);
      g::out_text_xy(ib.left + kCharWidth / 2, ib.top + 1, it.label);
      g::set_color(mc.hotkey);
      g::out_text_xy(ib.left + kCharWidth / 2, ib.top + 1, it.label.substr(0, 1));
    }
  }
  show_pointer();
}

// The screen under the list is saved only when the list opens, so later calls just move the
// highlight and redraw. close_menu_list puts the saved pixels back. Nothing happens when no menu
// is shown.
void open_list(int highlight) {
  GraphicsMenu& m = graphics_menu();
  if (m.kind == menu_kind::kNone) return;
  m.highlighted = highlight;
  if (!m.list_open) {
    const PixelBox box = menu_list_box();
    hide_pointer();
    m.saved = g::get_image(box.left, box.top, box.right, box.bottom);
    show_pointer();
    m.list_open = true;
  }
  draw_list();
}

// Skips the redraw when the item is already highlighted. While the list is closed, only the index
// changes and it shows at the next open.
void highlight(int item) {
  GraphicsMenu& m = graphics_menu();
  if (item == m.highlighted) return;
  m.highlighted = item;
  if (m.list_open) draw_list();
}

// The title is centred within title_width and the list mark sits near the right edge, both 3
// pixels below the bar's top.
void draw_bar() {
  const GraphicsMenu& m = graphics_menu();
  const GraphicsState& gs = graphics_state();
  const MenuColours mc = menu_colours();
  const PixelBox b = menu_bar_box();
  hide_pointer();
  g::set_fill_style(1, mc.bar);
  g::bar(b.left, b.top, b.right, b.bottom);
  g::set_color(gs.max_colour);
  g::rectangle(b.left, b.top, b.right, b.bottom);
  g::out_text_xy(b.left + (m.title_width - g::text_width(m.title)) / 2, b.top + 3, m.title);
  g::out_text_xy(b.right - kCharWidth - 2, b.top + 3, std::string(1, kListMark));
  show_pointer();
}

// Turns one poll of the mouse into at most one key code, driving the menu_state machine. A press
// or release is an edge of was_pressed. It is taken from the current button state or from the
// driver's press and release counters, and reading those counters also consumes them.
uint16_t mouse_step(bool full_codes) {
  MouseState& ms = mouse_state();
  if (!ms.present) return gkey::kNone;
  const bool down = poll_mouse();
  int x = 0, y = 0;
  pointer_pixel(x, y);
  // The driver counts presses and releases, so that a click made while the
  // program was busy (a download, a status wait) is not lost.
  const int button = mouse_select_mask() == 2 ? 1 : 0;
  int px = 0, py = 0, rx = 0, ry = 0;
  const int presses = pc::mouse().presses(button, px, py);
  const int releases = pc::mouse().releases(button, rx, ry);
  bool press = false, release = false;
  // A press that is seen only through the counter, with the button already up, sets
  // pending_release. The whole click is then reported over two calls.
  if (!was_pressed && (down || presses > 0)) {
    press = true;
    was_pressed = true;
    pending_release = !down;
    // Without the program's own cursor, the position the driver recorded at the press is used. Its
    // x is halved on narrow screens, in the same way as in pointer_pixel.
    if (presses > 0 && !(ms.graphics && ms.soft_cursor)) {
      x = px;
      y = py;
      if (ms.graphics && narrow_screen()) x /= 2;
    }
  } else if (was_pressed && (!down || releases > 0 || pending_release)) {
    release = true;
    was_pressed = false;
    pending_release = false;
    if (releases > 0 && !(ms.graphics && ms.soft_cursor)) {
      x = rx;
      y = ry;
      if (ms.graphics && narrow_screen()) x /= 2;
    }
  }
  // True when the button is still down from an earlier press. Only then does moving over items
  // change the highlight.
  const bool held = was_pressed && !press;
  GraphicsMenu& m = graphics_menu();
  int item = -1;
  switch (ms.menu_state) {
    case kIdle: {
      if (!press) return gkey::kNone;
      switch (hit_test(x, y, item)) {
        case Hit::Image:
          // A press on the image while the list is open only closes the list; it starts no drag.
          if (m.list_open) {
            close_menu_list();
            return gkey::kNone;
          }
          ms.menu_state = kImageDrag;
          // For the drag the pointer is confined to the image and hidden. The release restores
          // both.
          limit_pointer_to_image(true);
          hide_pointer();
          // Short codes keep only the low byte of each gkey code.
          return full_codes ? gkey::kPress : (gkey::kPress & 0xFF);
        case Hit::Bar:
          open_list(m.highlighted);
          ms.menu_state = kInMenu;
          return gkey::kNone;
        case Hit::Item:
          highlight(item);
          ms.menu_state = kInMenu;
          return gkey::kNone;
        case Hit::Elsewhere:
          close_menu_list();
          return gkey::kNone;
      }
      return gkey::kNone;
    }
    case kInMenu: {
      const Hit h = hit_test(x, y, item);
      if (!release) {
        if (held && h == Hit::Item) highlight(item);
        return gkey::kNone;
      }
      ms.menu_state = kIdle;
      if (h == Hit::Item) {
        close_menu_list();
        return selected(m, item, full_codes);
      }
      // Releasing on the bar after the press there opened the list leaves the list open, with the
      // first enabled item highlighted.
      if (h == Hit::Bar && m.list_open) {
        highlight(next_enabled(m, -1, 1));
        return gkey::kNone;
      }
      close_menu_list();
      return gkey::kNone;
    }
    case kImageDrag: {
      const DisplayView& v = current_view();
      // Coordinates are clamped to the image before conversion, so a drag that leaves the image
      // reports the nearest edge pixel. max(width-1, 0) stops a zero-size view from inverting the
      // clamp range.
      screen_to_image(std::clamp(x, v.left, v.left + std::max(v.width - 1, 0)),
                      std::clamp(y, v.top, v.top + std::max(v.height - 1, 0)), ms.click_img_x, ms.click_img_y);
      if (!release) return full_codes ? gkey::kDrag : (gkey::kDrag & 0xFF);
      ms.menu_state = kIdle;
      limit_pointer_to_image(false);
      show_pointer();
      return full_codes ? gkey::kRelease : (gkey::kRelease & 0xFF);
    }
    // An unknown state is reset to idle without giving a code.
    default:
      ms.menu_state = kIdle;
      return gkey::kNone;
  }
}

// Reads at most one key and maps it. Enter opens the list or picks the highlighted item. Esc
// closes the list or gives the Esc code. Tab and the arrows move the highlight. Characters give
// their codes. Other extended keys give their scan byte, but only with full codes and a closed
// list.
uint16_t key_step(bool full_codes) {
  if (!pc::keyboard().key_available()) return gkey::kNone;
  const uint16_t key = pc::keyboard().read_key();
  GraphicsMenu& m = graphics_menu();
  const bool has_menu = m.kind != menu_kind::kNone && !m.items.empty();
  const char ch = static_cast<char>(key & 0xFF);
  auto code = [&](uint16_t c) { return full_codes ? c : static_cast<uint16_t>(c & 0xFF); };
  if (key == pc::key::kEnter && has_menu) {
    if (!m.list_open) {
      open_list(next_enabled(m, -1, 1));
      return gkey::kNone;
    }
    const int item = m.highlighted;
    close_menu_list();
    if (item < 0) return gkey::kNone;
    return selected(m, item, full_codes);
  }
  if (key == pc::key::kEsc) {
    if (m.list_open) {
      close_menu_list();
      return gkey::kNone;
    }
    return code(gkey::kEscCode);
  }
  const bool next = key == pc::key::kTab || key == pc::key::kDown;
  const bool previous = key == pc::key::kShiftTab || key == pc::key::kUp;
  // With full codes, these keys move the highlight only while the list is open and otherwise go to
  // the caller as scan codes. With short codes, they also open the list.
  if (has_menu && (next || previous) && (m.list_open || !full_codes)) {
    // With nothing highlighted, the search starts just outside the list, so "next" finds the first
    // enabled item and "previous" the last. For example, with 8 items, no highlight and Up, the
    // search starts at 8 and lands on item 7 if it is enabled.
    const int from = m.highlighted < 0 ? (next ? -1 : static_cast<int>(m.items.size())) : m.highlighted;
    const int to = next_enabled(m, from, next ? 1 : -1);
    if (!m.list_open)
      open_list(to >= 0 && to < static_cast<int>(m.items.size()) ? to : -1);
    else
      highlight(to >= 0 && to < static_cast<int>(m.items.size()) ? to : m.highlighted);
    return gkey::kNone;
  }
  // A zero low byte, or the 0xE0 prefix, marks an extended key with no character.
  if (ch != 0 && static_cast<unsigned char>(ch) != 0xE0) {
    // While the list is open, only the hotkeys of enabled items act, compared in upper case; they
    // close the list and return the character as typed. Other characters are swallowed.
    if (m.list_open) {
      const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      for (const GraphicsMenuItem& it : m.items)
        if (it.enabled && it.hotkey == up) {
          close_menu_list();
          return code(gkey::of_char(ch));
        }
      return gkey::kNone;
    }
    return code(gkey::of_char(ch));
  }
  if (full_codes && !m.list_open) return static_cast<uint16_t>(key >> 8);
  return gkey::kNone;
}

}  // namespace

// The single menu shared by the graphics screens. show_menu replaces it and hide_menu resets it.
GraphicsMenu& graphics_menu() {
  static GraphicsMenu m;
  return m;
}

// An unknown kind returns a default menu without sizing it. The width fits the longest of the
// title and the labels, plus two characters and 6 pixels. For Display, "Smoothing" has 9
// characters, giving (9+2)*8+6 = 94 pixels.
GraphicsMenu menu_of_kind(int kind) {
  GraphicsMenu m;
  switch (kind) {
    case menu_kind::kDisplay:
      m = build("Display", {"X-Hairs", "H-Flip", "V-Flip", "Zoom", "Crop", "Smoothing", "Negative", "Quit"}, "XHVZCSNQ");
      break;
    case menu_kind::kFocus:
      m = build("Focus",
                {"Located", "-", "Full Frame", "Planet", "Dim", "B-Spot", "-", "Pause", "Contrast", "Update", "Grab",
                 "Toggle Hot", "-", "eXit"},
                "L-FPDB- CUGT-X");
      break;
    case menu_kind::kXHairs:
      m = build("X-Hairs",
                {"Set Position", "Centroid", "Position", "Background", "Toggle Box", "+ Magnitude", "- Magnitude", "Quit"},
                "SCPBT=-Q");
      break;
    case menu_kind::kZoom: m = build("Zoom", {"Zoom", "Replicate", "Quit"}, "ZRQ"); break;
    case menu_kind::kCrop: m = build("Crop", {"Crop", "Toggle Hot", "Quit"}, "CTQ"); break;
    case menu_kind::kGuide: m = build("Guide", {"Guide to Cent.", "Guide to XHair", "Quit-Abort"}, "CXQ"); break;
    default: return m;
  }
  m.kind = kind;
  size_t longest = m.title.size();
  for (const GraphicsMenuItem& it : m.items) longest = std::max(longest, it.label.size());
  const int th = text_h();
  m.title_width = (static_cast<int>(longest) + 2) * kCharWidth + 6;
  m.item_height = th + 2;
  m.bar_height = th + 6;
  return m;
}

// The bar runs from the menu's origin, title_width wide and bar_height tall.
PixelBox menu_bar_box() {
  const GraphicsMenu& m = graphics_menu();
  return {m.x, m.y, m.x + m.title_width, m.y + m.bar_height};
}

// The list starts one pixel below the bar and grows by item_height per item, plus 3 pixels for its
// border.
PixelBox menu_list_box() {
  const GraphicsMenu& m = graphics_menu();
  const int top = m.y + m.bar_height + 1;
  return {m.x, top, m.x + m.title_width, top + static_cast<int>(m.items.size()) * m.item_height + 3};
}

// Items are inset 2 pixels inside the list box. With item_height 10, item 2 starts 22 pixels below
// the list's top.
PixelBox menu_item_box(int i) {
  const GraphicsMenu& m = graphics_menu();
  const PixelBox list = menu_list_box();
  const int top = list.top + 2 + i * m.item_height;
  return {list.left + 2, top, list.right - 2, top + m.item_height - 1};
}

// Closes any open list first, so its saved screen goes back before the menu is replaced. It also
// resets the mouse machine, so a gesture under the old menu does not carry over.
void show_menu(int kind) {
  GraphicsMenu& m = graphics_menu();
  if (m.list_open) close_menu_list();
  m = menu_of_kind(kind);
  mouse_state().menu_state = kIdle;
  if (m.kind == menu_kind::kNone) return;
  draw_bar();
}

// Restores the saved pixels unless a hold has already put them back, then drops them, clears the
// highlight and marks the list closed.
void close_menu_list() {
  GraphicsMenu& m = graphics_menu();
  if (!m.list_open) return;
  const PixelBox box = menu_list_box();
  hide_pointer();
  if (m.saved.width > 0 && !m.list_held) g::put_image(box.left, box.top, m.saved);
  m.list_held = false;
  show_pointer();
  m.saved = {};
  m.list_open = false;
  m.highlighted = -1;
}

// Lets other drawing use the screen under an open list. The first hold restores the saved pixels.
// The last release saves the screen again and redraws the list over it, so anything drawn in the
// meantime stays underneath.
void hold_menu_list(bool hold) {
  GraphicsMenu& m = graphics_menu();
  // Holds nest: the list comes off at the first and back at the last.
  if (hold && m.hold_depth++ == 0 && m.list_open && !m.list_held) {
    const PixelBox box = menu_list_box();
    hide_pointer();
    if (m.saved.width > 0) g::put_image(box.left, box.top, m.saved);
    show_pointer();
    m.list_held = true;
  } else if (!hold && m.hold_depth > 0 && --m.hold_depth == 0 && m.list_held) {
    m.list_held = false;
    const PixelBox box = menu_list_box();
    hide_pointer();
    m.saved = g::get_image(box.left, box.top, box.right, box.bottom);
    show_pointer();
    draw_list();
  }
}

void redraw_menu_bar() {
  if (graphics_menu().kind != menu_kind::kNone) draw_bar();
}

// The bar is wiped only while graphics are active, but the menu is reset to a default GraphicsMenu
// in either case.
void hide_menu() {
  GraphicsMenu& m = graphics_menu();
  close_menu_list();
  if (m.kind != menu_kind::kNone && graphics_active()) {
    const PixelBox b = menu_bar_box();
    hide_pointer();
    clear_area(b.left, b.top, b.right, b.bottom);
    show_pointer();
  }
  m = GraphicsMenu{};
}

// The mouse is polled first. Keys are read only when the mouse gave nothing and its machine is
// idle, so keys typed during a menu gesture or an image drag wait in the keyboard buffer.
uint16_t menu_step(bool full_codes) {
  const uint16_t from_mouse = mouse_step(full_codes);
  if (from_mouse != gkey::kNone) return from_mouse;
  if (mouse_state().menu_state != kIdle) return gkey::kNone;
  return key_step(full_codes);
}

// With the program's own cursor, the accumulated position acc_x and acc_y is used; otherwise the
// driver's x and y are used.
void pointer_pixel(int& x, int& y) {
  const MouseState& ms = mouse_state();
  const bool own = ms.graphics && ms.soft_cursor;
  x = own ? ms.acc_x : ms.x;
  y = own ? ms.acc_y : ms.y;
  // The driver keeps a 640-unit range across the narrow screens.
  if (ms.graphics && narrow_screen()) x /= 2;
}

// For example, with left 100, expand_x 2 and reduce_x 1, screen x 111 gives image x (111-100)*1/2
// = 5. A zero expansion is treated as 1.
void screen_to_image(int x, int y, int& img_x, int& img_y) {
  const DisplayView& v = current_view();
  img_x = (x - v.left) * v.reduce_x / std::max(v.expand_x, 1);
  img_y = (y - v.top) * v.reduce_y / std::max(v.expand_y, 1);
}

// Resets the button tracking and the machine, then discards the driver's press and release counts
// for three buttons. It picks the program's own cursor on MCGA and VESA in graphics, sets the
// pointer limits and moves the pointer to 0,0. The pointer is shown again only if it was visible
// before.
void set_mouse_mode(bool graphics) {
  MouseState& ms = mouse_state();
  was_pressed = pending_release = false;
  ms.menu_state = kIdle;
  if (!ms.present) return;
  // Clicks made on the other kind of screen are not this one's.
  for (int b = 0; b < 3; ++b) {
    int x = 0, y = 0;
    pc::mouse().presses(b, x, y);
    pc::mouse().releases(b, x, y);
  }
  const bool was_visible = ms.visible;
  hide_pointer();
  ms.graphics = graphics;
  const AdapterClass c = graphics_state().adapter;
  ms.soft_cursor = graphics && (c == AdapterClass::Mcga || c == AdapterClass::Vesa);
  if (graphics) {
    // With no known screen height, 200 rows are assumed.
    const int h = screen_height() > 0 ? screen_height() : 200;
    ms.min_x = 0;
    // The x range always spans at least 640 driver units.
    ms.max_x = std::max(screen_width(), 640) - 3;
    ms.min_y = 0;
    ms.max_y = h - 2;
  } else {
    ms.min_x = 0, ms.max_x = 639, ms.min_y = 0, ms.max_y = 199;
  }
  apply_pointer_limits();
  set_pointer_position(0, 0);
  if (was_visible) show_pointer();
}

// Limits are set in driver units, so x is doubled on narrow screens. A view at left 10 with width
// 100 gives 20 to 218. Nothing happens without a mouse or outside graphics.
void limit_pointer_to_image(bool on) {
  MouseState& ms = mouse_state();
  if (!ms.present || !ms.graphics) return;
  if (on) {
    const DisplayView& v = current_view();
    const int units = narrow_screen() ? 2 : 1;
    ms.min_x = v.left * units;
    ms.max_x = (v.left + std::max(v.width - 1, 0)) * units;
    ms.min_y = v.top;
    ms.max_y = v.top + std::max(v.height - 1, 0);
  } else {
    ms.min_x = 0;
    ms.max_x = std::max(screen_width(), 640) - 3;
    ms.min_y = 0;
    ms.max_y = screen_height() - 2;
  }
  apply_pointer_limits();
}

// Maps a key code to a pointer move. The arrows move 1 pixel, Ctrl with an arrow moves `large`,
// and the digits 8, 2, 4, 6 or the letters i, m, j, k move `keypad`. Any other code, including the
// mouse codes, returns false with dx and dy left at 0.
bool pointer_step(uint16_t code, int large, int keypad, int& dx, int& dy) {
  dx = dy = 0;
  if (code < gkey::kChar) {
    // Codes below kChar are scan bytes, so shifting them back up rebuilds the pc::key value for
    // comparison.
    switch (static_cast<uint16_t>(code << 8)) {
      case pc::key::kUp: dy = -1; return true;
      case pc::key::kDown: dy = 1; return true;
      case pc::key::kLeft: dx = -1; return true;
      case pc::key::kRight: dx = 1; return true;
      case pc::key::kCtrlUp: dy = -large; return true;
      case pc::key::kCtrlDown: dy = large; return true;
      case pc::key::kCtrlLeft: dx = -large; return true;
      case pc::key::kCtrlRight: dx = large; return true;
      default: return false;
    }
  }
  if (code >= gkey::kPress) return false;
  switch (static_cast<char>(code - gkey::kChar)) {
    case '8': case 'i': dy = -keypad; return true;
    case '2': case 'm': dy = keypad; return true;
    case '4': case 'j': dx = -keypad; return true;
    case '6': case 'k': dx = keypad; return true;
    default: return false;
  }
}

// Without cursor acceleration the step is 1. With it, the step is 5 for each started 500 of rows
// plus columns. For example, 1024 rows and 1024 columns give 5 × ((2048+499)/500) = 25.
int large_step(bool cursor_acc, int rows, int columns) {
  constexpr int kAccelerationUnit = 5;
  constexpr int kAccelerationSpan = 500;
  if (!cursor_acc) return 1;
  return kAccelerationUnit * ((rows + columns + kAccelerationSpan - 1) / kAccelerationSpan);
}

}  // namespace tarvek
