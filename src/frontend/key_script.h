// Key scripts: the keys and actions a headless run types, read from a file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace frontend {

struct ScriptItem {
  enum class Kind { Key, CtrlBreak, Wait, WaitFor, Dump, Click };
  Kind kind = Kind::Key;
  uint16_t key = 0;  // Key: the BIOS key word
  int ms = 0;        // Wait
  std::string text;  // WaitFor: UTF-8 text to look for; Dump: file name stem
  int x = 0, y = 0;  // Click
  bool operator==(const ScriptItem&) const = default;
};

// Splits a script into items. On a malformed or unknown token returns false
// with a message naming the token and its byte offset.
bool parse_key_script(std::string_view script, std::vector<ScriptItem>& out, std::string& error);

// The key word of a named key token ("Enter", "Ctrl-Left", "Alt-X", "F5"),
// 0 when the name is unknown. Names match without regard to case.
uint16_t named_key(std::string_view name);

// The key word typed for one character of a script (given as a Unicode code
// point): a printable ASCII character with its US-layout scan code, any other
// code-page-437 character with scan code 0.
uint16_t char_key(char32_t c);

}  // namespace frontend
