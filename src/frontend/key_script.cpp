/*
 * Turns the text of a key script into the list of items a headless run plays. parse_key_script
 * walks the text byte by byte: line ends are skipped, a '<' opens a token that must close with '>'
 * on the same line and goes through parse_token, and any other character is decoded from UTF-8 and
 * typed through char_key. parse_token recognises the action tokens by their prefix and hands
 * everything else to named_key, which checks the fixed name table first and then the Ctrl-, Alt-
 * and F-number patterns. The first failure stops the whole parse with a message giving the byte
 * offset.
 */
#include "frontend/key_script.h"

#include <cctype>
#include <charconv>

#include "pc/cp437.h"
#include "pc/keyboard.h"

namespace frontend {

namespace {
struct NamedKey {
  std::string_view name;
  uint16_t key;
};

// named_key searches these case-insensitively before trying its patterns; F11 and F12 must be
// listed here because the F-number pattern only accepts 1 to 10.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", pc::key::kEnter},         {"Esc", pc::key::kEsc},
    {"Tab", pc::key::kTab},             {"Shift-Tab", pc::key::kShiftTab},
    {"Backspace", pc::key::kBackspace}, {"Del", pc::key::kDel},
    {"Ins", pc::key::kIns},             {"Home", pc::key::kHome},
    {"End", pc::key::kEnd},             {"PgUp", pc::key::kPgUp},
    {"PgDn", pc::key::kPgDn},           {"Up", pc::key::kUp},
    {"Down", pc::key::kDown},           {"Left", pc::key::kLeft},
    {"Right", pc::key::kRight},         {"Ctrl-Left", pc::key::kCtrlLeft},
    {"Ctrl-Right", pc::key::kCtrlRight}, {"Ctrl-Up", pc::key::kCtrlUp},
    {"Ctrl-Down", pc::key::kCtrlDown},  {"Ctrl-Home", pc::key::kCtrlHome},
    {"Ctrl-End", pc::key::kCtrlEnd},    {"Ctrl-PgUp", pc::key::kCtrlPgUp},
    {"Ctrl-PgDn", pc::key::kCtrlPgDn},  {"Space", pc::key::kSpace},
    {"F11", pc::key::kF11},             {"F12", pc::key::kF12},
};

// ASCII case-insensitive comparison; the cast to unsigned char keeps tolower defined for bytes
// above 0x7F.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

// Only a whole decimal integer that fills s passes: "" and "12x" fail. from_chars accepts a
// leading '-', so callers check the sign themselves.
bool parse_int(std::string_view s, int& v) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

// Decodes one UTF-8 sequence at s[i]; a byte that starts no valid sequence is
// taken as a code-page-437 byte of its own.
char32_t decode_utf8(std::string_view s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  // extra is the number of continuation bytes the lead byte announces: 0xC3 gives 1, 0xE2 gives 2,
  // 0xF0 gives 3, and a continuation byte (0x80..0xBF) gives 0.
  int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  // A sequence that would run past the end of s decodes as one code-page-437 byte instead.
  if (b < 0x80 || extra == 0 || i + extra >= s.size()) {
    ++i;
    return b < 0x80 ? char32_t(b) : pc::cp437_to_unicode(b);
  }
  // The mask keeps the lead byte's payload bits: 0x1F for a two-byte lead, 0x0F for three, 0x07
  // for four. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  char32_t u = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    // On a bad continuation byte only the lead byte is consumed, so the next call starts again at
    // the byte that broke the sequence.
    if ((c & 0xC0) != 0x80) {
      ++i;
      return pc::cp437_to_unicode(b);
    }
    u = (u << 6) | (c & 0x3F);
  }
  i += extra + 1;
  return u;
}

// Splits "Click 10 20" style arguments at blanks.
std::vector<std::string_view> words(std::string_view s) {
  // Only the space character separates words. Leading, trailing and repeated spaces give no empty
  // words, and a tab stays inside its word.
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

bool parse_token(std::string_view tok, ScriptItem& item) {
  // Resetting item first keeps fields from an earlier parse from leaking. Each prefix includes its
  // trailing blank, so "<Wait>" with no argument falls through to named_key and is refused as
  // unknown.
  item = ScriptItem{};
  if (iequals(tok, "Lt")) {
    item.key = char_key('<');
    return true;
  }
  if (iequals(tok, "Ctrl-Break")) {
    item.kind = ScriptItem::Kind::CtrlBreak;
    return true;
  }
  if (starts_with_ci(tok, "WaitFor ")) {
    item.kind = ScriptItem::Kind::WaitFor;
    // The rest of the token is kept exactly as written, blanks included; only an empty remainder
    // is refused.
    item.text = std::string(tok.substr(8));
    return !item.text.empty();
  }
  if (starts_with_ci(tok, "Wait ")) {
    item.kind = ScriptItem::Kind::Wait;
    auto w = words(tok.substr(5));
    // "Wait 500" gives 500 ms. The argument must be exactly one non-negative whole number.
    return w.size() == 1 && parse_int(w[0], item.ms) && item.ms >= 0;
  }
  if (starts_with_ci(tok, "Dump ")) {
    item.kind = ScriptItem::Kind::Dump;
    auto w = words(tok.substr(5));
    if (w.size() != 1) return false;
    item.text = std::string(w[0]);
    // A name, not a path: the dump stays inside the dump folder.
    return item.text.find('/') == std::string::npos && item.text != "." && item.text != "..";
  }
  if (starts_with_ci(tok, "Click ")) {
    item.kind = ScriptItem::Kind::Click;
    auto w = words(tok.substr(6));
    return w.size() == 2 && parse_int(w[0], item.x) && parse_int(w[1], item.y) && item.x >= 0 && item.y >= 0;
  }
  item.key = named_key(tok);
  return item.key != 0;
}
}  // namespace

uint16_t named_key(std::string_view name) {
  for (const auto& k : kNamedKeys)
    if (iequals(k.name, name)) return k.key;
  // Both patterns take exactly one character after the dash. For Alt, a digit goes to alt_digit
  // and any other character goes to alt_letter.
  if (name.size() == 6 && starts_with_ci(name, "Ctrl-")) return pc::key::ctrl_letter(name[5]);
  if (name.size() == 5 && starts_with_ci(name, "Alt-")) {
    char c = name[4];
    if (c >= '0' && c <= '9') return pc::key::alt_digit(c);
    return pc::key::alt_letter(c);
  }
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    int n = 0;
    // Because the number goes through parse_int, "F05" is accepted and gives F5.
    if (parse_int(name.substr(1), n) && n >= 1 && n <= 10) return pc::key::function_key(n);
  }
  return 0;
}

uint16_t char_key(char32_t c) {
  // ASCII goes through the US-layout mapping so the key word carries a scan code; any other code
  // point becomes its code-page-437 byte.
  if (c < 0x80) return pc::key::from_char(static_cast<char>(c));
  return pc::unicode_to_cp437(c);
}

bool parse_key_script(std::string_view script, std::vector<ScriptItem>& out, std::string& error) {
  out.clear();
  size_t i = 0;
  while (i < script.size()) {
    char c = script[i];
    if (c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '<') {
      // The closing '>' must come before the next line end, so a stray '<' cannot swallow the
      // lines that follow.
      size_t close = script.find('>', i + 1);
      size_t nl = script.find_first_of("\r\n", i + 1);
      if (close == std::string_view::npos || (nl != std::string_view::npos && nl < close)) {
        error = "key script: '<' at offset " + std::to_string(i) + " starts no token (type <Lt> for a '<')";
        return false;
      }
      std::string_view tok = script.substr(i + 1, close - i - 1);
      ScriptItem item;
      if (!parse_token(tok, item)) {
        error = "key script: unknown or malformed token <" + std::string(tok) + "> at offset " + std::to_string(i);
        return false;
      }
      out.push_back(std::move(item));
      i = close + 1;
      continue;
    }
    char32_t u = decode_utf8(script, i);
    uint16_t k = char_key(u);
    // A key word of 0 has no mapping. A low byte of '?' for a character other than '?' is refused
    // as well, so only a literal question mark types that key.
    if (k == 0 || ((k & 0xFF) == '?' && u != '?')) {
      error = "key script: character U+" + std::to_string(static_cast<unsigned>(u)) + " at offset " +
              std::to_string(i) + " has no key";
      return false;
    }
    out.push_back(ScriptItem{ScriptItem::Kind::Key, k});
  }
  return true;
}

}  // namespace frontend
