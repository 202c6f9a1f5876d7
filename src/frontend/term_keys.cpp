#include "frontend/term_keys.h"

#include "frontend/key_maps.h"
#include "pc/keyboard.h"

namespace frontend {

namespace {
constexpr char32_t kEscChar = 0x1B;
constexpr char32_t kCtrlC = 0x03;
constexpr char32_t kBell = 0x07;
constexpr char32_t kCancel = 0x18;
constexpr char32_t kSubstitute = 0x1A;
// The 8-bit forms of the sequence introducers, from terminals set to send them.
constexpr char32_t kC1Csi = 0x9B;
constexpr char32_t kC1Ss3 = 0x8F;
constexpr char32_t kC1St = 0x9C;
constexpr uint8_t kMetaBit = 0x80;
// Longer sequences than these are nobody's key or answer: they are read to
// their end and dropped.
constexpr size_t kMaxSequence = 64;
constexpr size_t kMaxString = 4096;
constexpr int kX10MouseBytes = 3;  // ESC [ M is followed by button, column, row
// Modifier parameter of xterm-style sequences: 1 + (Shift 1, Alt 2, Ctrl 4).
constexpr int kModShift = 1, kModAlt = 2, kModCtrl = 4;
constexpr int kModifiedKeyMode = 1036;  // xterm: meta sends escape
constexpr int kGraphicsGeometry = 2;    // XTSMGRAPHICS item: the largest sixel image

// Final characters shared by CSI and SS3 forms.
struct FinalKey {
  char32_t final_char;
  bool is_nav;
  NavKey nav;
  int fn;  // F-key number when !is_nav
};
constexpr FinalKey kFinalKeys[] = {
    {'A', true, NavKey::Up, 0},     {'B', true, NavKey::Down, 0},  {'C', true, NavKey::Right, 0},
    {'D', true, NavKey::Left, 0},   {'H', true, NavKey::Home, 0},  {'F', true, NavKey::End, 0},
    {'E', true, NavKey::Centre, 0}, {'P', false, NavKey::Up, 1},   {'Q', false, NavKey::Up, 2},
    {'R', false, NavKey::Up, 3},    {'S', false, NavKey::Up, 4},
};

// ESC [ n ~ (VT220 editing keys and function keys; 7 and 8 are rxvt's Home and End).
struct TildeKey {
  int code;
  bool is_nav;
  NavKey nav;
  int fn;
};
constexpr TildeKey kTildeKeys[] = {
    {1, true, NavKey::Home, 0},  {2, true, NavKey::Ins, 0},   {3, true, NavKey::Del, 0},   {4, true, NavKey::End, 0},
    {5, true, NavKey::PgUp, 0},  {6, true, NavKey::PgDn, 0},  {7, true, NavKey::Home, 0},  {8, true, NavKey::End, 0},
    {11, false, NavKey::Up, 1},  {12, false, NavKey::Up, 2},  {13, false, NavKey::Up, 3},  {14, false, NavKey::Up, 4},
    {15, false, NavKey::Up, 5},  {17, false, NavKey::Up, 6},  {18, false, NavKey::Up, 7},  {19, false, NavKey::Up, 8},
    {20, false, NavKey::Up, 9},  {21, false, NavKey::Up, 10}, {23, false, NavKey::Up, 11}, {24, false, NavKey::Up, 12},
};

// The application keypad (ESC O x): the characters of its keys.
struct KeypadChar {
  char32_t final_char;
  char32_t ch;
};
constexpr KeypadChar kKeypadChars[] = {
    {'M', '\r'}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'}, {'o', '/'}, {'X', '='},
    {'p', '0'},  {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'}, {'w', '7'},
    {'x', '8'},  {'y', '9'},
};

// Numeric parameters of a sequence body ("1;5", "?62;4"); an empty one is 0,
// sub-parameters after ':' are ignored.
std::vector<int> numbers(const std::string& body) {
  std::vector<int> out;
  int value = 0;
  bool sub = false;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      if (!sub && value < 100000) value = value * 10 + (c - '0');
    } else if (c == ':') {
      sub = true;
    } else if (c == ';') {
      out.push_back(value);
      value = 0;
      sub = false;
    }
  }
  out.push_back(value);
  return out;
}

std::optional<uint16_t> modified_key(bool is_nav, NavKey nav, int fn, int modifier) {
  int bits = modifier > 1 ? modifier - 1 : 0;
  bool shift = bits & kModShift, alt = bits & kModAlt, ctrl = bits & kModCtrl;
  return is_nav ? nav_key(nav, shift, ctrl, alt) : fn_key(fn, shift, ctrl, alt);
}

void emit_key(std::optional<uint16_t> key, std::vector<TermEvent>& out) {
  if (key) out.push_back(TermEvent{TermEvent::Kind::Key, *key, {}, {}});
}
}  // namespace

void TermKeyDecoder::feed(const std::string& bytes, std::vector<TermEvent>& out) {
  for (char b : bytes) feed(static_cast<uint8_t>(b), out);
}

void TermKeyDecoder::feed(uint8_t b, std::vector<TermEvent>& out) {
  if (need_ > 0) {
    if ((b & 0xC0) == 0x80) {
      partial_ = (partial_ << 6) | (b & 0x3F);
      if (--need_ == 0) on_char(partial_, out);
      return;
    }
    // Not UTF-8 after all: the lead byte stood alone, an 8-bit meta key.
    need_ = 0;
    meta_byte(lead_, out);
  }
  if (b < 0x80 || b == kC1Csi || b == kC1Ss3 || b == kC1St) {
    on_char(b, out);
  } else if (b >= 0xC2 && b <= 0xF4) {
    lead_ = b;
    need_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    partial_ = b & (0x3F >> need_);
  } else {
    meta_byte(b, out);
  }
}

void TermKeyDecoder::flush(std::vector<TermEvent>& out) {
  if (need_ > 0) {
    need_ = 0;
    meta_byte(lead_, out);
  }
  switch (state_) {
    case State::Esc:
      emit_key(pc::key::kEsc, out);
      state_ = State::Ground;
      break;
    case State::Ss3:
      // ESC O with nothing after it is Alt-O sent with Esc.
      if (seq_.empty()) {
        emit_key(terminal_alt_key('O'), out);
        latin1_is_alt_ = false;
      }
      state_ = State::Ground;
      break;
    case State::String:
    case State::StringEsc:
      // An answer may come in pieces over a slow link: keep reading it.
      if (!seq_.empty()) break;
      state_ = State::Ground;
      break;
    case State::Csi:
    case State::MouseBytes:
    case State::LinuxFn:
      state_ = State::Ground;
      break;
    case State::Ground:
      break;
  }
}

bool TermKeyDecoder::pending() const {
  return need_ > 0 || (state_ != State::Ground && !(state_ == State::String && !seq_.empty()));
}

void TermKeyDecoder::meta_byte(uint8_t b, std::vector<TermEvent>& out) {
  if (state_ != State::Ground) {
    on_char(b, out);
    return;
  }
  emit_key(terminal_alt_key(static_cast<char32_t>(b & ~kMetaBit)), out);
}

void TermKeyDecoder::ground(char32_t c, std::vector<TermEvent>& out) {
  if (c == kEscChar) {
    state_ = State::Esc;
  } else if (c == kC1Csi) {
    state_ = State::Csi;
    seq_.clear();
  } else if (c == kC1Ss3) {
    state_ = State::Ss3;
    seq_.clear();
  } else if (c == kCtrlC) {
    out.push_back(TermEvent{TermEvent::Kind::Break, 0, {}, {}});
  } else if (c >= 0x80 && c < 0xA0) {
    // Other C1 controls: no key.
  } else if (c >= 0xA0 && c <= 0xFF && latin1_is_alt_ && terminal_alt_key(c & ~char32_t{kMetaBit})) {
    emit_key(terminal_alt_key(c & ~char32_t{kMetaBit}), out);
  } else {
    emit_key(terminal_char_key(c), out);
  }
}

void TermKeyDecoder::on_char(char32_t c, std::vector<TermEvent>& out) {
  switch (state_) {
    case State::Ground:
      ground(c, out);
      return;
    case State::Esc:
      seq_.clear();
      if (c == '[') {
        state_ = State::Csi;
      } else if (c == 'O') {
        state_ = State::Ss3;
      } else if (c == ']' || c == '_' || c == '^') {
        // OSC, APC, PM: strings ended by ST. (ESC P and ESC X would start
        // DCS and SOS, but they are Alt-P and Alt-X; nothing we ask is
        // answered with them.)
        state_ = State::String;
        string_kind_ = c;
      } else if (c == kEscChar) {
        emit_key(pc::key::kEsc, out);  // the first of two Escs; the second may start a sequence
      } else if (auto k = terminal_alt_key(c)) {
        state_ = State::Ground;
        emit_key(k, out);
        latin1_is_alt_ = false;  // this terminal sends Esc for Alt
      } else {
        state_ = State::Ground;
        emit_key(pc::key::kEsc, out);
        ground(c, out);
      }
      return;
    case State::Csi:
      if (c >= 0x20 && c <= 0x3F) {
        if (seq_.size() <= kMaxSequence) seq_ += static_cast<char>(c);
      } else if (c >= 0x40 && c <= 0x7E) {
        state_ = State::Ground;
        if (seq_.size() <= kMaxSequence) csi_done(c, out);
      } else if (c == kEscChar) {
        state_ = State::Esc;
      } else {
        // Not a sequence after all; CAN and SUB cancel it by definition.
        state_ = State::Ground;
        if (c != kCancel && c != kSubstitute) ground(c, out);
      }
      return;
    case State::Ss3:
      if ((c >= '0' && c <= '9') || c == ';') {
        if (seq_.size() <= kMaxSequence) seq_ += static_cast<char>(c);
      } else if (c >= 0x40 && c <= 0x7E) {
        state_ = State::Ground;
        ss3_done(c, out);
      } else if (c == kEscChar) {
        state_ = State::Esc;
      } else {
        state_ = State::Ground;
        ground(c, out);
      }
      return;
    case State::String:
      if (c == kBell || c == kC1St) {
        state_ = State::Ground;
        string_done(out);
      } else if (c == kEscChar) {
        state_ = State::StringEsc;
      } else if (seq_.size() < kMaxString) {
        seq_ += static_cast<char>(c & 0x7F);
      }
      return;
    case State::StringEsc:
      state_ = State::Ground;
      string_done(out);
      if (c != '\\') {
        state_ = State::Esc;
        on_char(c, out);
      }
      return;
    case State::MouseBytes:
      if (--mouse_bytes_ <= 0) state_ = State::Ground;
      return;
    case State::LinuxFn:
      state_ = State::Ground;
      if (c >= 'A' && c <= 'E') emit_key(fn_key(static_cast<int>(c - 'A') + 1, false, false, false), out);
      return;
  }
}

void TermKeyDecoder::csi_done(char32_t final_char, std::vector<TermEvent>& out) {
  char marker = !seq_.empty() && (seq_[0] == '?' || seq_[0] == '<' || seq_[0] == '>' || seq_[0] == '=') ? seq_[0] : 0;
  std::string body = marker ? seq_.substr(1) : seq_;
  std::string intermediates;
  while (!body.empty() && body.back() >= 0x20 && body.back() <= 0x2F) {
    intermediates.insert(intermediates.begin(), body.back());
    body.pop_back();
  }
  std::vector<int> p = numbers(body);
  if (marker == '?' && intermediates.empty() && final_char == 'c') {
    out.push_back(TermEvent{TermEvent::Kind::DeviceAttributes, 0, p, {}});
    return;
  }
  if (marker == '?' && intermediates == "$" && final_char == 'y') {
    if (p.size() >= 2 && p[0] == kModifiedKeyMode && (p[1] == 1 || p[1] == 3)) latin1_is_alt_ = false;
    out.push_back(TermEvent{TermEvent::Kind::ModeReport, 0, p, {}});
    return;
  }
  if (marker == '?' && intermediates.empty() && final_char == 'S') {
    if (p.size() == 4 && p[0] == kGraphicsGeometry && p[1] == 0)
      out.push_back(TermEvent{TermEvent::Kind::GraphicsLimit, 0, p, {}});
    return;
  }
  if (marker || !intermediates.empty()) return;
  if (final_char == 't') {
    if (p.size() == 3 && p[0] == 6) out.push_back(TermEvent{TermEvent::Kind::CellSize, 0, p, {}});
    return;
  }
  if (final_char == '[' && body.empty()) {
    state_ = State::LinuxFn;  // the Linux console's F1..F5: ESC [ [ A..E
    return;
  }
  if (final_char == 'M' && body.empty()) {
    state_ = State::MouseBytes;
    mouse_bytes_ = kX10MouseBytes;
    return;
  }
  int modifier = p.size() >= 2 ? p[1] : 1;
  if (final_char == '~') {
    for (const auto& t : kTildeKeys)
      if (t.code == p[0]) emit_key(modified_key(t.is_nav, t.nav, t.fn, modifier), out);
    return;
  }
  if (final_char == 'Z') {
    emit_key(pc::key::kShiftTab, out);
    return;
  }
  for (const auto& f : kFinalKeys)
    if (f.final_char == final_char) emit_key(modified_key(f.is_nav, f.nav, f.fn, modifier), out);
}

void TermKeyDecoder::ss3_done(char32_t final_char, std::vector<TermEvent>& out) {
  // Some terminals put the modifier straight after ESC O ("ESC O 5 C").
  std::vector<int> p = numbers(seq_);
  int modifier = p.back() > 0 ? p.back() : 1;
  for (const auto& f : kFinalKeys)
    if (f.final_char == final_char) {
      emit_key(modified_key(f.is_nav, f.nav, f.fn, modifier), out);
      return;
    }
  for (const auto& k : kKeypadChars)
    if (k.final_char == final_char) {
      emit_key(terminal_char_key(k.ch), out);
      return;
    }
}

void TermKeyDecoder::string_done(std::vector<TermEvent>& out) {
  if (string_kind_ == '_' && !seq_.empty() && seq_[0] == 'G')
    out.push_back(TermEvent{TermEvent::Kind::GraphicsReply, 0, {}, seq_.substr(1)});
  seq_.clear();
}

}  // namespace frontend
