/*
 * Tests the tables that turn terminal characters, escape-prefixed characters, curses key codes,
 * SDL key events and SDL text input into 16-bit BIOS key words, or into no key when the input has
 * none. Each test feeds a table of cases to one lookup and compares the std::optional result. In
 * the expected words the high byte is the scan code and the low byte the character, which is zero
 * for Alt and function keys.
 */
#include "frontend/key_maps.h"

#include <gtest/gtest.h>

// This must be defined before curses.h is included, so that the ncursesw header declares its
// wide-character interface.
#define NCURSES_WIDECHAR 1
#include <SDL.h>
#include <ncursesw/curses.h>

namespace frontend {
namespace {

// One input character and the key word it should give; std::nullopt means no key at all.
struct CharCase {
  char32_t ch;
  std::optional<uint16_t> key;
};

// Carriage return and line feed both become Enter, and DEL and Backspace both become Backspace.
// Characters outside code page 437, such as the euro sign, give no key. An accented letter gives
// its code-page byte with a zero scan code, as é gives 0x0082.
TEST(TerminalKeysTest, CharactersFromTheTerminal) {
  const CharCase cases[] = {
      {'\r', 0x1C0D}, {'\n', 0x1C0D}, {'\t', 0x0F09}, {0x7F, 0x0E08}, {0x08, 0x0E08}, {0x1B, 0x011B},
      {0x01, 0x1E01}, {0x1A, 0x2C1A}, {0x03, std::nullopt},  // Ctrl-C is Ctrl-Break, not a key
      {'x', 0x2D78},  {'X', 0x2D58},  {' ', 0x3920},  {'<', 0x333C},  {U'é', 0x0082}, {U'€', std::nullopt},
      {0x1C, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(terminal_char_key(c.ch), c.key) << static_cast<uint32_t>(c.ch);
}

// Upper and lower case give the same Alt word, since only the scan code is kept. The digit row and
// '-' and '=' run on from 0x78 to 0x83, while '[' has no Alt word.
TEST(TerminalKeysTest, EscapePrefixedCharactersAreAltKeys) {
  const CharCase cases[] = {
      {'x', 0x2D00}, {'X', 0x2D00}, {'f', 0x2100}, {'1', 0x7800}, {'9', 0x8000},
      {'0', 0x8100}, {'-', 0x8200}, {'=', 0x8300}, {'[', std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(terminal_alt_key(c.ch), c.key) << static_cast<char>(c.ch);
}

// The named curses constants map by code. For codes of 600 and above, the name passed with the
// code chooses the key: kLFT5 gives 0x7300, the same word as Ctrl-Left in the key scripts. kLFT6
// gives no key. KEY_F(13), KEY_F(25) and KEY_F(49) stand for Shift-, Ctrl- and Alt-F1.
TEST(TerminalKeysTest, CursesKeyCodes) {
  struct Case {
    int code;
    const char* name;
    std::optional<uint16_t> key;
  };
  const Case cases[] = {
      {KEY_UP, "KEY_UP", 0x4800},     {KEY_DOWN, "", 0x5000},          {KEY_LEFT, "", 0x4B00},
      {KEY_RIGHT, "", 0x4D00},        {KEY_HOME, "", 0x4700},          {KEY_END, "", 0x4F00},
      {KEY_PPAGE, "", 0x4900},        {KEY_NPAGE, "", 0x5100},         {KEY_IC, "", 0x5200},
      {KEY_DC, "", 0x5300},           {KEY_BTAB, "", 0x0F00},          {KEY_BACKSPACE, "", 0x0E08},
      {KEY_ENTER, "", 0x1C0D},        {KEY_F(1), "", 0x3B00},          {KEY_F(10), "", 0x4400},
      {KEY_F(12), "", 0x8600},        {KEY_F(13), "", 0x5400},  // Shift+F1
      {KEY_F(25), "", 0x5E00},        {KEY_F(49), "", 0x6800},  // Ctrl+F1, Alt+F1
      {600, "kLFT5", 0x7300},         {601, "kRIT5", 0x7400},          {602, "kUP5", 0x8D00},
      {603, "kDN5", 0x9100},          {604, "kHOM5", 0x7700},          {605, "kEND5", 0x7500},
      {606, "kPRV5", 0x8400},         {607, "kNXT5", 0x7600},          {608, "kLFT3", 0x9B00},
      {609, "kLFT6", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(terminal_function_key(c.code, c.name), c.key) << c.code << " " << c.name;
}

// Left and right Ctrl and Alt act alike. A plain letter or digit gives nothing here, and so do
// Shift-x and the GUI key. Typed characters come through sdl_text_key, which is tested below.
TEST(WindowKeysTest, SdlKeysWithModifiers) {
  struct Case {
    int32_t sym;
    uint16_t mod;
    std::optional<uint16_t> key;
  };
  const Case cases[] = {
      {SDLK_RETURN, 0, 0x1C0D},        {SDLK_KP_ENTER, 0, 0x1C0D},      {SDLK_ESCAPE, 0, 0x011B},
      {SDLK_TAB, 0, 0x0F09},           {SDLK_TAB, KMOD_LSHIFT, 0x0F00}, {SDLK_BACKSPACE, 0, 0x0E08},
      {SDLK_LEFT, 0, 0x4B00},          {SDLK_LEFT, KMOD_LCTRL, 0x7300}, {SDLK_RIGHT, KMOD_RCTRL, 0x7400},
      {SDLK_UP, KMOD_LCTRL, 0x8D00},   {SDLK_DOWN, KMOD_LCTRL, 0x9100}, {SDLK_HOME, KMOD_LCTRL, 0x7700},
      {SDLK_PAGEUP, 0, 0x4900},        {SDLK_PAGEDOWN, 0, 0x5100},      {SDLK_INSERT, 0, 0x5200},
      {SDLK_DELETE, 0, 0x5300},        {SDLK_F1, 0, 0x3B00},            {SDLK_F10, 0, 0x4400},
      {SDLK_F1, KMOD_LSHIFT, 0x5400},  {SDLK_F1, KMOD_LCTRL, 0x5E00},   {SDLK_F1, KMOD_LALT, 0x6800},
      {SDLK_x, KMOD_LALT, 0x2D00},     {SDLK_f, KMOD_RALT, 0x2100},     {SDLK_a, KMOD_LCTRL, 0x1E01},
      {SDLK_1, KMOD_LALT, 0x7800},     {SDLK_0, KMOD_LALT, 0x8100},     {SDLK_x, 0, std::nullopt},
      {SDLK_x, KMOD_LSHIFT, std::nullopt}, {SDLK_1, 0, std::nullopt}, {SDLK_LGUI, 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sdl_key(c.sym, c.mod), c.key) << SDL_GetKeyName(c.sym) << " " << c.mod;
}

// A carriage return from text input gives no key, while SDLK_RETURN above gives Enter. ü gives its
// code-page byte 0x81.
TEST(WindowKeysTest, TextInputCharacters) {
  const CharCase cases[] = {{'x', 0x2D78}, {'!', 0x0221}, {U'ü', 0x0081}, {'\r', std::nullopt}, {U'€', std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(sdl_text_key(c.ch), c.key) << static_cast<uint32_t>(c.ch);
}

}  // namespace
}  // namespace frontend
