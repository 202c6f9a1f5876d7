/*
 * Tests parse_key_script, which turns a script string into a list of ScriptItems. The list holds
 * key presses as BIOS words and timed or screen actions, each with its arguments. On success the
 * items come in script order. On a malformed token the function returns false and leaves an error
 * message.
 */
#include "frontend/key_script.h"

#include <gtest/gtest.h>

#include "pc/keyboard.h"

namespace frontend {
namespace {

using Kind = ScriptItem::Kind;

// Builds the item that a single key press should parse to, for comparisons with operator==.
ScriptItem key(uint16_t k) { return ScriptItem{Kind::Key, k}; }

struct TokenCase {
  const char* script;
  uint16_t key;
};

// Each token must parse to exactly one key item. Names ignore case, so <enter> and <alt-x> parse.
// <Lt> types '<', giving the same word as '<' typed at the terminal. UTF-8 input is mapped into
// the code page, so the two bytes of é give 0x0082.
TEST(KeyScriptTest, NamedKeysGiveTheirBiosWords) {
  const TokenCase cases[] = {
      {"<Enter>", 0x1C0D},     {"<Esc>", 0x011B},        {"<Tab>", 0x0F09},       {"<Shift-Tab>", 0x0F00},
      {"<Backspace>", 0x0E08}, {"<Del>", 0x5300},        {"<Ins>", 0x5200},       {"<Home>", 0x4700},
      {"<End>", 0x4F00},       {"<PgUp>", 0x4900},       {"<PgDn>", 0x5100},      {"<Up>", 0x4800},
      {"<Down>", 0x5000},      {"<Left>", 0x4B00},       {"<Right>", 0x4D00},     {"<Ctrl-Left>", 0x7300},
      {"<Ctrl-Right>", 0x7400}, {"<Ctrl-Up>", 0x8D00},   {"<Ctrl-Down>", 0x9100}, {"<Ctrl-A>", 0x1E01},
      {"<Ctrl-Z>", 0x2C1A},    {"<F1>", 0x3B00},         {"<F10>", 0x4400},       {"<Alt-A>", 0x1E00},
      {"<Alt-X>", 0x2D00},     {"<Alt-Z>", 0x2C00},      {"<Alt-1>", 0x7800},     {"<Alt-9>", 0x8000},
      {"<Lt>", 0x333C},        {"<enter>", 0x1C0D},      {"<alt-x>", 0x2D00},     {"a", 0x1E61},
      {"A", 0x1E41},           {" ", 0x3920},            {"7", 0x0837},           {"?", 0x353F},
      {">", 0x343E},           {"\xC3\xA9", 0x0082},  // é is code-page-437 byte 0x82
  };
  for (const auto& c : cases) {
    std::vector<ScriptItem> items;
    std::string error;
    ASSERT_TRUE(parse_key_script(c.script, items, error)) << c.script << ": " << error;
    ASSERT_EQ(items.size(), 1u) << c.script;
    EXPECT_EQ(items[0], key(c.key)) << c.script;
  }
}

// Several tokens written back to back each give their own item. WaitFor keeps the text exactly as
// written, trailing blank included. Click's two numbers land in x and y in the order given.
TEST(KeyScriptTest, ActionsCarryTheirArguments) {
  std::vector<ScriptItem> items;
  std::string error;
  ASSERT_TRUE(parse_key_script("<Wait 250><WaitFor Data Buffer ><Dump start><Click 10 3><Ctrl-Break>", items, error))
      << error;
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].kind, Kind::Wait);
  EXPECT_EQ(items[0].ms, 250);
  EXPECT_EQ(items[1].kind, Kind::WaitFor);
  EXPECT_EQ(items[1].text, "Data Buffer ");  // blanks inside the text count
  EXPECT_EQ(items[2].kind, Kind::Dump);
  EXPECT_EQ(items[2].text, "start");
  EXPECT_EQ(items[3].kind, Kind::Click);
  EXPECT_EQ(items[3].x, 10);
  EXPECT_EQ(items[3].y, 3);
  EXPECT_EQ(items[4].kind, Kind::CtrlBreak);
}

// The CR and LF bytes produce no items, but a blank is a real Space key. The result is five items:
// a, space, b, Enter, c.
TEST(KeyScriptTest, LineEndsAreIgnoredAndBlanksTypeSpace) {
  std::vector<ScriptItem> items;
  std::string error;
  ASSERT_TRUE(parse_key_script("a b\r\n<Enter>\nc", items, error));
  std::vector<ScriptItem> want = {key(0x1E61), key(0x3920), key(0x3062), key(0x1C0D), key(0x2E63)};
  EXPECT_EQ(items, want);
}

// Each string is refused and must come with a non-empty error. The cases cover unknown or unclosed
// tokens, actions missing or having bad arguments, a negative wait, a Dump name containing a path,
// Ctrl or Alt on keys that lack them, F0, and a line break inside a token.
TEST(KeyScriptTest, MalformedTokensAreRejected) {
  const char* bad[] = {
      "<Foo>",      "<",        "abc<Enter",   "<Wait>",       "<Wait x>",    "<Wait -5>", "<WaitFor >",
      "<Dump>",     "<Dump a b>", "<Dump ../x>", "<Click 1>",  "<Click a b>", "<Alt-!>",   "<F11x>",
      "<Ctrl-1>",   "<F0>",     "<Enter\n>",
  };
  for (const char* s : bad) {
    std::vector<ScriptItem> items;
    std::string error;
    EXPECT_FALSE(parse_key_script(s, items, error)) << s;
    EXPECT_FALSE(error.empty()) << s;
  }
}

// The three UTF-8 bytes decode to a character that code page 437 lacks, so the parse fails.
TEST(KeyScriptTest, CharactersOutsideTheCodePageAreRejected) {
  std::vector<ScriptItem> items;
  std::string error;
  EXPECT_FALSE(parse_key_script("\xE2\x82\xAC", items, error));  // the euro sign
}

}  // namespace
}  // namespace frontend
