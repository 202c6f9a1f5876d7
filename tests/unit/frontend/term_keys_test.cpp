/*
 * Tests TermKeyDecoder, which turns terminal input bytes into TermEvents. These are PC key words
 * (scan code in the high byte, character in the low), Break for Ctrl-C, and parsed terminal
 * answers such as device attributes, mode reports, cell size, graphics limits and kitty replies.
 * The decode helper feeds a whole string and then flushes, standing for the pause after input, so
 * unfinished sequences resolve as they would after a pause. Later tests feed one byte at a time to
 * check pending. They also show how mode 1036 reports and Esc-prefixed Alt keys change how Latin-1
 * letters are read.
 */
#include "frontend/term_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace frontend {
namespace {

using Kind = TermEvent::Kind;

// A plain key event: Kind::Key with the key word, and no numbers or text.
TermEvent key(uint16_t k) { return TermEvent{Kind::Key, k, {}, {}}; }

// Feeds the bytes, then the pause after them, and returns the key words.
std::vector<TermEvent> decode(const std::string& bytes, bool latin1_is_alt = true) {
  TermKeyDecoder d;
  // latin1_is_alt defaults to true here, so bytes with bit 7 set read as Alt keys unless a test
  // passes false.
  d.set_latin1_is_alt(latin1_is_alt);
  std::vector<TermEvent> out;
  d.feed(bytes, out);
  // Without the flush, a lone Esc or a UTF-8 lead byte at the end would stay pending and produce
  // nothing.
  d.flush(out);
  return out;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<TermEvent> events;
};

// Key words of a US PC keyboard (scan code << 8 | character).
constexpr uint16_t kAltG = 0x2200, kAltX = 0x2D00, kAltO = 0x1800, kAlt1 = 0x7800, kAltMinus = 0x8200;
constexpr uint16_t kEsc = 0x011B, kHome = 0x4700, kEnd = 0x4F00, kUp = 0x4800, kLeft = 0x4B00;
constexpr uint16_t kDel = 0x5300, kPgDn = 0x5100, kF1 = 0x3B00, kF5 = 0x3F00, kF12 = 0x8600;
constexpr uint16_t kCtrlLeft = 0x7300, kCtrlHome = 0x7700, kAltUp = 0x9800, kShiftF1 = 0x5400;
constexpr uint16_t kAltF4 = 0x6B00, kShiftTab = 0x0F00, kEnter = 0x1C0D;
// Characters carry their key's scan code in the high byte. kEAcute has only a character byte.
constexpr uint16_t kG = 0x2267, kH = 0x2348, kX = 0x2D78, kA = 0x1E61, kEAcute = 0x0082;

TEST(TermKeyDecoderTest, ByteSequencesOfTerminals) {
  // Example: "\xc3\xa7" is UTF-8 for U+00E7. Clearing bit 7 leaves 0x67, 'g', so it becomes Alt-G,
  // and "\xc3\x87" gives 'G', the same key. A lone 0xC3 with nothing after it falls back to 8-bit
  // meta 0x43, 'C', giving Alt-C.
  const Case cases[] = {
      // xterm's default Alt in a UTF-8 locale: the key's character with bit 7
      // set, sent as UTF-8 ("ç" for Alt-G, "ø" for Alt-X, "±" for Alt-1).
      {"xterm utf-8 Alt-G", "\xc3\xa7", {key(kAltG)}},
      {"xterm utf-8 Alt-Shift-G", "\xc3\x87", {key(kAltG)}},
      {"xterm utf-8 Alt-X", "\xc3\xb8", {key(kAltX)}},
      {"xterm utf-8 Alt-1", "\xc2\xb1", {key(kAlt1)}},
      {"xterm utf-8 Alt-minus", "\xc2\xad", {key(kAltMinus)}},
      // 8-bit meta: one byte with bit 7 set.
      {"8-bit meta Alt-G", "\xe7", {key(kAltG)}},
      {"8-bit meta Alt-X", "\xf8", {key(kAltX)}},
      {"8-bit meta Alt-C is not a UTF-8 lead", "\xc3", {key(0x2E00)}},
      {"8-bit meta twice", "\xe7\xf8", {key(kAltG), key(kAltX)}},
      {"8-bit meta then a letter", "\xe7x", {key(kAltG), key(kX)}},
      // Esc-prefixed Alt (tmux, most terminals, xterm when asked).
      {"Esc g", "\x1bg", {key(kAltG)}},
      {"Esc X", "\x1bX", {key(kAltX)}},
      {"Esc P is Alt-P, not a DCS", "\x1bP", {key(0x1900)}},
      {"Esc O alone is Alt-O", "\x1bO", {key(kAltO)}},
      {"Esc 1", "\x1b" "1", {key(kAlt1)}},
      {"lone Esc", "\x1b", {key(kEsc)}},
      {"two Escs", "\x1b\x1b", {key(kEsc), key(kEsc)}},
      {"Esc then Enter", "\x1b\r", {key(kEsc), key(kEnter)}},
      {"Esc then Ctrl-C", "\x1b\x03", {key(kEsc), TermEvent{Kind::Break, 0, {}, {}}}},
      // Home and End as VT100-family terminals send them.
      {"Home, normal cursor keys", "\x1b[H", {key(kHome)}},
      {"End, normal cursor keys", "\x1b[F", {key(kEnd)}},
      {"Home, application cursor keys", "\x1bOH", {key(kHome)}},
      {"End, application cursor keys", "\x1bOF", {key(kEnd)}},
      {"Home, VT220", "\x1b[1~", {key(kHome)}},
      {"End, VT220", "\x1b[4~", {key(kEnd)}},
      {"Home, rxvt", "\x1b[7~", {key(kHome)}},
      {"End, rxvt", "\x1b[8~", {key(kEnd)}},
      {"Ctrl-Home", "\x1b[1;5H", {key(kCtrlHome)}},
      // Other keys.
      {"Up, application", "\x1bOA", {key(kUp)}},
      {"Left", "\x1b[D", {key(kLeft)}},
      {"Ctrl-Left", "\x1b[1;5D", {key(kCtrlLeft)}},
      {"Ctrl-Left, modifier after SS3", "\x1bO5D", {key(kCtrlLeft)}},
      {"Alt-Up", "\x1b[1;3A", {key(kAltUp)}},
      {"Del", "\x1b[3~", {key(kDel)}},
      {"PgDn", "\x1b[6~", {key(kPgDn)}},
      {"F1, VT100", "\x1bOP", {key(kF1)}},
      {"F1, VT220", "\x1b[11~", {key(kF1)}},
      {"F5", "\x1b[15~", {key(kF5)}},
      {"F12", "\x1b[24~", {key(kF12)}},
      {"Shift-F1", "\x1b[1;2P", {key(kShiftF1)}},
      {"Alt-F4", "\x1b[1;3S", {key(kAltF4)}},
      {"F1, Linux console", "\x1b[[A", {key(kF1)}},
      {"Shift-Tab", "\x1b[Z", {key(kShiftTab)}},
      {"keypad Enter, application", "\x1bOM", {key(kEnter)}},
      {"8-bit CSI Home", "\x9bH", {key(kHome)}},
      {"a key after a sequence", "\x1b[Hg", {key(kHome), key(kG)}},
      // Unknown sequences are swallowed whole, never typed.
      {"unknown VT220 code", "\x1b[99~", {}},
      {"bracketed paste start", "\x1b[200~", {}},
      {"kitty keyboard report", "\x1b[97;5u", {}},
      {"SGR mouse report", "\x1b[<0;10;5M", {}},
      {"X10 mouse report", "\x1b[M !!", {}},
      {"unknown SS3 key", "\x1bOz", {}},
      {"unknown CSI with intermediates", "\x1b[2 q", {}},
      {"cut-off sequence", "\x1b[1;", {}},
      {"OSC answer", "\x1b]11;rgb:0000/0000/0000\x1b\\", {}},
      {"overlong sequence", "\x1b[" + std::string(200, '1') + "~x", {key(kX)}},
      {"cancelled sequence", "\x1b[1\x18" "a", {key(kA)}},
      // Characters.
      {"letters", "gH", {key(kG), key(kH)}},
      {"Ctrl-C", "\x03", {TermEvent{Kind::Break, 0, {}, {}}}},
      {"a character beyond Latin-1", "\xe2\x94\x80", {key(0x00C4)}},
  };
  // Each case runs on a fresh decoder, so no setting carries over from one case to the next.
  // Unfinished input is settled by the flush. An Esc with one byte after it becomes an Alt key,
  // while an unfinished CSI such as ESC [1; is dropped. A sequence broken by CAN, or grown
  // overlong, is dropped, and the bytes after it are typed normally.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.bytes), c.events);
  }
}

TEST(TermKeyDecoderTest, AnswersOfTheTerminal) {
  // Answers are told apart by prefix and final byte: '?…c' for device attributes, '?…$y' for a
  // mode report, 't' for cell size, '?…S' for the graphics limit, and APC 'G' for kitty. A
  // graphics limit whose status is 3 yields no event.
  const Case cases[] = {
      {"device attributes with sixel", "\x1b[?62;4;22c", {TermEvent{Kind::DeviceAttributes, 0, {62, 4, 22}, {}}}},
      {"device attributes of a VT100", "\x1b[?1;2c", {TermEvent{Kind::DeviceAttributes, 0, {1, 2}, {}}}},
      {"mode report", "\x1b[?1036;1$y", {TermEvent{Kind::ModeReport, 0, {1036, 1}, {}}}},
      {"cell size", "\x1b[6;20;10t", {TermEvent{Kind::CellSize, 0, {6, 20, 10}, {}}}},
      {"sixel limit", "\x1b[?2;0;1000;1000S", {TermEvent{Kind::GraphicsLimit, 0, {2, 0, 1000, 1000}, {}}}},
      {"sixel limit refused", "\x1b[?2;3;0S", {}},
      {"kitty graphics answer", "\x1b_Gi=31;OK\x1b\\", {TermEvent{Kind::GraphicsReply, 0, {}, "i=31;OK"}}},
      {"answer then a key", "\x1b[?1;2cg", {TermEvent{Kind::DeviceAttributes, 0, {1, 2}, {}}, key(kG)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.bytes), c.events);
  }
}

TEST(TermKeyDecoderTest, LatinLettersAreTypedOnceTheTerminalSendsEscForAlt) {
  // With latin1_is_alt false, é arriving as UTF-8 is typed as a character, not read as Alt.
  EXPECT_EQ(decode("\xc3\xa9", false), std::vector<TermEvent>{key(kEAcute)});
  const TermEvent set{Kind::ModeReport, 0, {1036, 1}, {}};
  const TermEvent reset{Kind::ModeReport, 0, {1036, 2}, {}};
  // An Esc-prefixed Alt key, or a report that mode 1036 is set (value 1), makes later Latin-1
  // letters typed characters. A report with value 2 keeps them as Alt keys.
  const Case cases[] = {
      {"after an Esc-prefixed Alt key", "\x1bx\xc3\xa9", {key(kAltX), key(kEAcute)}},
      {"after the terminal reports meta-sends-escape set", "\x1b[?1036;1$y\xc3\xa9", {set, key(kEAcute)}},
      {"a report of the mode reset keeps Latin letters as Alt", "\x1b[?1036;2$y\xc3\xa7", {reset, key(kAltG)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.bytes), c.events);
  }
}

TEST(TermKeyDecoderTest, PendingUntilTheSequenceEndsOrThePause) {
  TermKeyDecoder d;
  std::vector<TermEvent> out;
  // feed also takes a single byte. pending stays true while an Esc sequence or a UTF-8 lead waits
  // for more bytes.
  d.feed(0x1B, out);
  EXPECT_TRUE(d.pending());
  d.feed('[', out);
  EXPECT_TRUE(d.pending());
  d.feed('H', out);
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(out, std::vector<TermEvent>{key(kHome)});
  out.clear();
  d.feed(0xC3, out);  // a UTF-8 lead, or Alt-C as an 8-bit byte
  EXPECT_TRUE(d.pending());
  EXPECT_TRUE(out.empty());
  // The continuation byte settles 0xC3 as a UTF-8 lead, giving Alt-G as in the UTF-8 cases above.
  d.feed(0xA7, out);
  EXPECT_EQ(out, std::vector<TermEvent>{key(kAltG)});
}

TEST(TermKeyDecoderTest, AnAnswerInPiecesSurvivesThePauses) {
  TermKeyDecoder d;
  std::vector<TermEvent> out;
  d.feed(std::string("\x1b_Gi=31"), out);
  // pending is false halfway through the kitty answer, so the flush for a pause does not cut it
  // off. The rest arrives later, and the reply is reported once, whole.
  EXPECT_FALSE(d.pending());
  d.flush(out);
  d.feed(std::string(";OK\x1b\\"), out);
  EXPECT_EQ(out, (std::vector<TermEvent>{TermEvent{Kind::GraphicsReply, 0, {}, "i=31;OK"}}));
}

}  // namespace
}  // namespace frontend
