// The bytes a terminal sends, turned into PC key words and into the answers
// the terminal gives to our questions. Terminals differ in how they send Alt:
// Esc before the key (most terminals, and xterm once asked), the key's
// character with bit 7 set as one byte (8-bit meta), or that Latin-1
// character as UTF-8 (xterm's default in a UTF-8 locale: Alt-G arrives as
// "ç"). All three are read as Alt. An escape sequence the decoder does not
// know is swallowed whole: it is never typed as text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace frontend {

struct TermEvent {
  enum class Kind {
    Key,               // key: a BIOS key word
    Break,             // Ctrl-C: the PC's Ctrl-Break
    DeviceAttributes,  // the primary device attributes (ESC [ ? … c): params
    ModeReport,        // a DEC private mode's state (ESC [ ? mode ; value $ y): params
    CellSize,          // a character cell in pixels (ESC [ 6 ; height ; width t): params
    GraphicsReply,     // the kitty graphics protocol's answer (ESC _ G … ESC \): text
    GraphicsLimit,     // the largest sixel image (ESC [ ? 2 ; 0 ; width ; height S): params
  };
  Kind kind = Kind::Key;
  uint16_t key = 0;
  std::vector<int> params;
  std::string text;
  bool operator==(const TermEvent&) const = default;
};

class TermKeyDecoder {
 public:
  // Feeds one byte; complete keys and answers are appended to out.
  void feed(uint8_t byte, std::vector<TermEvent>& out);
  void feed(const std::string& bytes, std::vector<TermEvent>& out);
  // Nothing more came for a moment: a lone Esc is the Esc key, a lone byte
  // with bit 7 set is Meta (Alt) with that key, a cut-off sequence is dropped.
  void flush(std::vector<TermEvent>& out);
  // True while the decoder holds the start of something that flush() ends.
  bool pending() const;

  // Whether Latin-1 letters and digits (U+00B0..U+00FF) stand for Alt plus
  // the letter with bit 7 cleared. On until the terminal shows that it sends
  // Esc for Alt (it reports the meta-sends-escape mode set, or an Esc-prefixed
  // Alt key arrives); from then on "é" is a character to type.
  bool latin1_is_alt() const { return latin1_is_alt_; }
  void set_latin1_is_alt(bool on) { latin1_is_alt_ = on; }

 private:
  enum class State { Ground, Esc, Csi, Ss3, String, StringEsc, MouseBytes, LinuxFn };
  void on_char(char32_t c, std::vector<TermEvent>& out);
  void ground(char32_t c, std::vector<TermEvent>& out);
  void meta_byte(uint8_t b, std::vector<TermEvent>& out);
  void csi_done(char32_t final_char, std::vector<TermEvent>& out);
  void ss3_done(char32_t final_char, std::vector<TermEvent>& out);
  void string_done(std::vector<TermEvent>& out);

  // UTF-8 assembly.
  uint8_t lead_ = 0;
  int need_ = 0;
  char32_t partial_ = 0;
  // Escape sequences.
  State state_ = State::Ground;
  std::string seq_;  // parameter and intermediate characters, or a string's text
  char32_t string_kind_ = 0;
  int mouse_bytes_ = 0;
  bool latin1_is_alt_ = true;
};

}  // namespace frontend
