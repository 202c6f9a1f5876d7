/*
 * Turns host keyboard input into 16-bit PC key words, with the scan code in the high byte and the
 * character in the low byte: terminal characters, Alt with a character, ncurses key codes and
 * capability names, named navigation keys with modifiers, and SDL keysyms with their modifier
 * mask. Each lookup tries a small constant table first and then falls back on computed scan
 * ranges. A zero table entry and every unmatched input come back as std::nullopt, meaning the host
 * key gives no PC key. Where modifiers are combined, Alt wins over Ctrl, and Ctrl over Shift.
 */
#include "frontend/key_maps.h"

// This must be defined before curses.h is included so that the wide-character curses declarations
// are present.
#define NCURSES_WIDECHAR 1
#include <SDL.h>
#include <ncursesw/curses.h>

#include "frontend/key_script.h"
#include "pc/keyboard.h"

namespace frontend {

namespace {
namespace k = pc::key;

// Shift, Ctrl and Alt with F1..F10: the BIOS gives each its own scan range.
constexpr uint8_t kShiftF1Scan = 0x54;
constexpr uint8_t kCtrlF1Scan = 0x5E;
constexpr uint8_t kAltF1Scan = 0x68;
constexpr uint16_t kAltMinus = 0x8200;
constexpr uint16_t kAltEquals = 0x8300;
constexpr uint16_t kAltUp = 0x9800;
constexpr uint16_t kAltDown = 0xA000;
constexpr uint16_t kAltLeft = 0x9B00;
constexpr uint16_t kAltRight = 0x9D00;
constexpr uint16_t kCtrlIns = 0x9200;
constexpr uint16_t kCtrlDel = 0x9300;
constexpr uint16_t kAltHome = 0x9700;
constexpr uint16_t kAltEnd = 0x9F00;
constexpr uint16_t kAltPgUp = 0x9900;
constexpr uint16_t kAltPgDn = 0xA100;
constexpr uint16_t kAltIns = 0xA200;
constexpr uint16_t kAltDel = 0xA300;
constexpr uint16_t kCentre = 0x4C00;  // keypad 5 without Num Lock
constexpr uint16_t kCtrlEnter = 0x1C0A;
constexpr uint16_t kCtrlBackspace = 0x0E7F;

// The low byte stays 0. For example, fkey_with(kShiftF1Scan, 3) gives (0x54 + 2) << 8 = 0x5600,
// Shift+F3.
constexpr uint16_t fkey_with(uint8_t first_scan, int n) { return static_cast<uint16_t>((first_scan + n - 1) << 8); }

struct CodeKey {
  int code;
  uint16_t key;
};

// Shifted arrows and the keypad corners fold into their plain keys. This table is searched before
// the F-key arithmetic, so any code listed here takes its entry.
constexpr CodeKey kCursesKeys[] = {
    {KEY_UP, k::kUp},         {KEY_DOWN, k::kDown},       {KEY_LEFT, k::kLeft},     {KEY_RIGHT, k::kRight},
    {KEY_HOME, k::kHome},     {KEY_END, k::kEnd},         {KEY_PPAGE, k::kPgUp},    {KEY_NPAGE, k::kPgDn},
    {KEY_IC, k::kIns},        {KEY_DC, k::kDel},          {KEY_BTAB, k::kShiftTab}, {KEY_BACKSPACE, k::kBackspace},
    {KEY_ENTER, k::kEnter},   {KEY_SLEFT, k::kLeft},      {KEY_SRIGHT, k::kRight},  {KEY_SR, k::kUp},
    {KEY_SF, k::kDown},       {KEY_SHOME, k::kHome},      {KEY_SEND, k::kEnd},      {KEY_A1, k::kHome},
    {KEY_A3, k::kPgUp},       {KEY_C1, k::kEnd},          {KEY_C3, k::kPgDn},       {KEY_B2, kCentre},
    {KEY_F(11), k::kF11},     {KEY_F(12), k::kF12},
};

struct NameKey {
  std::string_view name;
  uint16_t key;
};

// xterm-style modifier suffixes: 3 = Alt, 5 = Ctrl.
constexpr NameKey kCursesNamedKeys[] = {
    {"kLFT5", k::kCtrlLeft}, {"kRIT5", k::kCtrlRight}, {"kUP5", k::kCtrlUp},      {"kDN5", k::kCtrlDown},
    {"kHOM5", k::kCtrlHome}, {"kEND5", k::kCtrlEnd},   {"kPRV5", k::kCtrlPgUp},   {"kNXT5", k::kCtrlPgDn},
    {"kIC5", kCtrlIns},      {"kDC5", kCtrlDel},       {"kLFT3", kAltLeft},       {"kRIT3", kAltRight},
    {"kUP3", kAltUp},        {"kDN3", kAltDown},
};

struct NavRow {
  NavKey nav;
  uint16_t plain, ctrl, alt;  // Shift gives the plain key; 0 = nothing
};

constexpr NavRow kNavKeys[] = {
    {NavKey::Up, k::kUp, k::kCtrlUp, kAltUp},         {NavKey::Down, k::kDown, k::kCtrlDown, kAltDown},
    {NavKey::Left, k::kLeft, k::kCtrlLeft, kAltLeft}, {NavKey::Right, k::kRight, k::kCtrlRight, kAltRight},
    {NavKey::Home, k::kHome, k::kCtrlHome, kAltHome}, {NavKey::End, k::kEnd, k::kCtrlEnd, kAltEnd},
    {NavKey::PgUp, k::kPgUp, k::kCtrlPgUp, kAltPgUp}, {NavKey::PgDn, k::kPgDn, k::kCtrlPgDn, kAltPgDn},
    {NavKey::Ins, k::kIns, kCtrlIns, kAltIns},        {NavKey::Del, k::kDel, kCtrlDel, kAltDel},
    {NavKey::Centre, kCentre, 0, 0},
};

// F11 and F12 came later than the BIOS's F1..F10 blocks: each combination has
// a scan code of its own.
struct F11Row {
  uint16_t plain, shift, ctrl, alt;
};
// Indexed by n - 11, so row 0 is F11 and row 1 is F12.
constexpr F11Row kF11Keys[2] = {{k::kF11, 0x8700, 0x8900, 0x8B00}, {k::kF12, 0x8800, 0x8A00, 0x8C00}};

struct SdlKey {
  int32_t sym;
  uint16_t plain, shifted, ctrl, alt;  // 0 = that combination gives nothing
};

// The columns are chosen Alt, then Ctrl, then Shift. Escape with Ctrl still gives Esc, while with
// Alt it gives nothing.
constexpr SdlKey kSdlKeys[] = {
    {SDLK_RETURN, k::kEnter, k::kEnter, kCtrlEnter, 0},
    {SDLK_KP_ENTER, k::kEnter, k::kEnter, kCtrlEnter, 0},
    {SDLK_ESCAPE, k::kEsc, k::kEsc, k::kEsc, 0},
    {SDLK_TAB, k::kTab, k::kShiftTab, 0, 0},
    {SDLK_BACKSPACE, k::kBackspace, k::kBackspace, kCtrlBackspace, 0},
    {SDLK_UP, k::kUp, k::kUp, k::kCtrlUp, kAltUp},
    {SDLK_DOWN, k::kDown, k::kDown, k::kCtrlDown, kAltDown},
    {SDLK_LEFT, k::kLeft, k::kLeft, k::kCtrlLeft, kAltLeft},
    {SDLK_RIGHT, k::kRight, k::kRight, k::kCtrlRight, kAltRight},
    {SDLK_HOME, k::kHome, k::kHome, k::kCtrlHome, 0},
    {SDLK_END, k::kEnd, k::kEnd, k::kCtrlEnd, 0},
    {SDLK_PAGEUP, k::kPgUp, k::kPgUp, k::kCtrlPgUp, 0},
    {SDLK_PAGEDOWN, k::kPgDn, k::kPgDn, k::kCtrlPgDn, 0},
    {SDLK_INSERT, k::kIns, k::kIns, kCtrlIns, 0},
    {SDLK_DELETE, k::kDel, k::kDel, kCtrlDel, 0},
    {SDLK_F11, k::kF11, k::kF11, 0, 0},
};
}  // namespace

// The switch runs before the 1..26 Ctrl-letter range, so 0x09 gives Tab rather than Ctrl-I, and
// 0x03 gives nothing. 0x01 gives ctrl_letter('A'), while 0x1C..0x1F fall through to nullopt.
std::optional<uint16_t> terminal_char_key(char32_t ch) {
  switch (ch) {
    case '\r':
    case '\n':
      return k::kEnter;
    case '\t':
      return k::kTab;
    case 0x08:
    case 0x7F:
      return k::kBackspace;
    case 0x1B:
      return k::kEsc;
    case 0x03:
      return std::nullopt;  // Ctrl-Break, handled by the front end
    default:
      break;
  }
  if (ch >= 1 && ch <= 26) return k::ctrl_letter(static_cast<char>('A' + ch - 1));
  if (ch < 0x20) return std::nullopt;
  uint16_t key = char_key(ch);
  // Above ASCII, a low byte of '?' from char_key is taken as no match. A typed '?' (0x3F) still
  // passes because the test needs ch >= 0x80.
  if (ch >= 0x80 && (key & 0xFF) == '?') return std::nullopt;
  return key;
}

// Only letters of either case, digits, '-' and '=' have Alt keys; anything else gives nothing.
std::optional<uint16_t> terminal_alt_key(char32_t ch) {
  if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) return k::alt_letter(static_cast<char>(ch));
  if (ch >= '0' && ch <= '9') return k::alt_digit(static_cast<char>(ch));
  if (ch == '-') return kAltMinus;
  if (ch == '=') return kAltEquals;
  return std::nullopt;
}

std::optional<uint16_t> terminal_function_key(int code, std::string_view name) {
  for (const auto& e : kCursesKeys)
    if (e.code == code) return e.key;
  // ncurses numbers Shift+F1 as F13, Ctrl+F1 as F25, Alt+F1 as F49 (xterm).
  constexpr int kBlock = 12;
  // Worked examples: KEY_F(15) gives n = 15, block 1 and f = 3, which is Shift+F3 (0x5600).
  // KEY_F(49) gives block 4 and f = 1, which is Alt+F1 (0x6800). Block 3 gives nothing. f of 11 or
  // 12 skips the switch and falls through to the name lookup.
  if (code >= KEY_F(1) && code <= KEY_F(60)) {
    int n = code - KEY_F(0);
    int block = (n - 1) / kBlock;
    int f = (n - 1) % kBlock + 1;
    if (f <= 10) {
      switch (block) {
        case 0: return k::function_key(f);
        case 1: return fkey_with(kShiftF1Scan, f);
        case 2: return fkey_with(kCtrlF1Scan, f);
        case 4: return fkey_with(kAltF1Scan, f);
        default: return std::nullopt;
      }
    }
  }
  // The names are reached only for codes outside F1..F60 or for f of 11 or 12.
  for (const auto& e : kCursesNamedKeys)
    if (e.name == name) return e.key;
  return std::nullopt;
}

// A zero in the chosen column gives nullopt rather than a zero key word, as for Ctrl or Alt with
// Centre. A nav value missing from the table also gives nothing.
std::optional<uint16_t> nav_key(NavKey nav, bool shift, bool ctrl, bool alt) {
  for (const auto& e : kNavKeys) {
    if (e.nav != nav) continue;
    uint16_t key = alt ? e.alt : ctrl ? e.ctrl : e.plain;
    if (key == 0) return std::nullopt;
    return key;
  }
  return std::nullopt;
}

// For example, fn_key(2, false, true, false) gives (0x5E + 1) << 8 = 0x5F00, Ctrl+F2.
std::optional<uint16_t> fn_key(int n, bool shift, bool ctrl, bool alt) {
  if (n >= 11 && n <= 12) {
    const F11Row& r = kF11Keys[n - 11];
    return alt ? r.alt : ctrl ? r.ctrl : shift ? r.shift : r.plain;
  }
  if (n < 1 || n > 10) return std::nullopt;
  if (alt) return fkey_with(kAltF1Scan, n);
  if (ctrl) return fkey_with(kCtrlF1Scan, n);
  if (shift) return fkey_with(kShiftF1Scan, n);
  return k::function_key(n);
}

// Keys in the table come first, and F1..F10 go through fn_key. Letters give a key only with Alt or
// Ctrl. Digits, '-' and '=' give a key only with Alt.
std::optional<uint16_t> sdl_key(int32_t sym, uint16_t mod) {
  bool shift = mod & KMOD_SHIFT;
  bool ctrl = mod & KMOD_CTRL;
  bool alt = mod & KMOD_ALT;
  for (const auto& e : kSdlKeys) {
    if (e.sym != sym) continue;
    uint16_t key = alt ? e.alt : ctrl ? e.ctrl : shift ? e.shifted : e.plain;
    if (key == 0) return std::nullopt;
    return key;
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F10) return fn_key(sym - SDLK_F1 + 1, shift, ctrl, alt);
  if (sym >= SDLK_a && sym <= SDLK_z) {
    // SDL's letter keysyms run a..z in order, so the offset gives the upper-case letter; for
    // example, SDLK_c gives 'C'.
    char c = static_cast<char>('A' + (sym - SDLK_a));
    if (alt) return k::alt_letter(c);
    if (ctrl) return k::ctrl_letter(c);
    return std::nullopt;  // typed text
  }
  if (alt) {
    // SDL's digit keysyms are their ASCII codes, so the cast yields '0'..'9'.
    if (sym >= SDLK_0 && sym <= SDLK_9) return k::alt_digit(static_cast<char>(sym));
    if (sym == SDLK_MINUS) return kAltMinus;
    if (sym == SDLK_EQUALS) return kAltEquals;
  }
  return std::nullopt;
}

// Control characters and DEL give nothing here; Enter, Tab, Backspace and Escape have rows in the
// keysym table instead.
std::optional<uint16_t> sdl_text_key(char32_t ch) {
  if (ch < 0x20 || ch == 0x7F) return std::nullopt;
  return terminal_char_key(ch);
}

}  // namespace frontend
