// Host keys to BIOS key words (scan code << 8 | character), for the terminal
// and the window front ends. Tables, not logic: the program sees the keys of a
// US PC keyboard whatever the host sends.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace frontend {

// ---- terminal (ncurses) ----
// A character read from the terminal: control characters, printable ASCII and
// any other character of code page 437. Ctrl-C is not a key here: the terminal
// front end turns it into Ctrl-Break.
std::optional<uint16_t> terminal_char_key(char32_t ch);
// A character that followed a lone Esc at once: the terminal's Alt+key.
std::optional<uint16_t> terminal_alt_key(char32_t ch);
// An ncurses key code (KEY_*) with its keyname() text, which names the
// modified keys ncurses has no constant for ("kLFT5" is Ctrl+Left).
std::optional<uint16_t> terminal_function_key(int code, std::string_view name);

// ---- keys with modifiers, whatever the host ----
// The cursor block and the keys above it.
enum class NavKey { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, Centre };
// The PC's key word for a navigation key or F1..F12 held with Shift, Ctrl or
// Alt (Alt wins over Ctrl, Ctrl over Shift, as the BIOS reports them);
// nothing for a combination the PC keyboard does not give.
std::optional<uint16_t> nav_key(NavKey k, bool shift, bool ctrl, bool alt);
std::optional<uint16_t> fn_key(int n, bool shift, bool ctrl, bool alt);

// ---- window (SDL) ----
// SDL modifier bits the mapping looks at (the same values as KMOD_*).
// Returns nothing for keys that arrive as text input instead (printable keys
// without Ctrl or Alt) and for keys the PC keyboard does not have.
std::optional<uint16_t> sdl_key(int32_t sdl_keycode, uint16_t sdl_mod);
// A character from SDL text input.
std::optional<uint16_t> sdl_text_key(char32_t ch);

}  // namespace frontend
