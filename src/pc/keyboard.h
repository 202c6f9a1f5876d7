// The BIOS keyboard: a ring of 16 key words (scan code in the high byte, the
// character in the low byte; an extended key has character 0) and the shift
// flags. The front end fills it, as the keyboard interrupt would; the program
// empties it. Safe to fill from another thread.
#pragma once
#include <cstdint>
#include <mutex>
#include <optional>

namespace pc {

// Shift-state bits of the BIOS data area (0040:0017).
enum ShiftFlag : uint8_t {
  kRightShift = 0x01,
  kLeftShift = 0x02,
  kCtrl = 0x04,
  kAlt = 0x08,
  kScrollLock = 0x10,
  kNumLock = 0x20,
  kCapsLock = 0x40,
  kInsert = 0x80,
};

class Keyboard {
 public:
  static constexpr int kSlots = 16;  // the BIOS ring holds 15 keys: one slot stays empty

  // From the front end. False when the ring is full (the PC would beep).
  bool push(uint16_t key_word);
  // The program's key test (BIOS function 01h): true when a key waits. An empty
  // test tells the front end that the program is waiting for input.
  bool key_available();
  // Looks at the next key without taking it and without counting as waiting
  // for input (used by the abort tests of long operations).
  std::optional<uint16_t> peek();
  // Looks through the waiting keys, without taking any, for one whose character
  // is ch. When there is one, the keys ahead of it are discarded so that it is
  // the next key, and the result is true; otherwise nothing changes.
  bool skip_to_char(uint8_t ch);
  // BIOS function 00h: waits for a key and takes it.
  uint16_t read_key();
  // Takes the next key if there is one.
  std::optional<uint16_t> try_read();
  void flush();
  int pending();

  uint8_t shift_flags();
  void set_shift_flags(uint8_t f);

  // For script-driven front ends: true once the program found the ring empty
  // and has not been handed a key since.
  bool program_waiting();

 private:
  std::mutex mutex_;
  uint16_t ring_[kSlots] = {};
  int head_ = 0;  // next key to take
  int tail_ = 0;  // next free slot
  uint8_t shift_ = 0;
  bool waiting_ = false;
};

Keyboard& keyboard();

// Common key words (scan << 8 | character).
namespace key {
constexpr uint16_t kEsc = 0x011B;
constexpr uint16_t kEnter = 0x1C0D;
constexpr uint16_t kTab = 0x0F09;
constexpr uint16_t kShiftTab = 0x0F00;
constexpr uint16_t kBackspace = 0x0E08;
constexpr uint16_t kSpace = 0x3920;
constexpr uint16_t kUp = 0x4800;
constexpr uint16_t kDown = 0x5000;
constexpr uint16_t kLeft = 0x4B00;
constexpr uint16_t kRight = 0x4D00;
constexpr uint16_t kHome = 0x4700;
constexpr uint16_t kEnd = 0x4F00;
constexpr uint16_t kPgUp = 0x4900;
constexpr uint16_t kPgDn = 0x5100;
constexpr uint16_t kIns = 0x5200;
constexpr uint16_t kDel = 0x5300;
constexpr uint16_t kCtrlLeft = 0x7300;
constexpr uint16_t kCtrlRight = 0x7400;
constexpr uint16_t kCtrlHome = 0x7700;
constexpr uint16_t kCtrlEnd = 0x7500;
constexpr uint16_t kCtrlPgUp = 0x8400;
constexpr uint16_t kCtrlPgDn = 0x7600;
constexpr uint16_t kCtrlUp = 0x8D00;
constexpr uint16_t kCtrlDown = 0x9100;
constexpr uint16_t kF1 = 0x3B00;  // F1..F10 are 0x3B00..0x4400
constexpr uint16_t kF10 = 0x4400;
constexpr uint16_t kF11 = 0x8500;
constexpr uint16_t kF12 = 0x8600;
constexpr uint16_t kCtrlBreak = 0x0000;

constexpr uint16_t function_key(int n) { return static_cast<uint16_t>((0x3A + n) << 8); }
// Alt+letter: the letter's scan code with character 0.
uint16_t alt_letter(char c);
// Alt+digit 1..9, 0 (scan codes 0x78..0x81).
uint16_t alt_digit(char c);
// Ctrl+letter: the letter's scan code with character 1..26.
uint16_t ctrl_letter(char c);
// A plain printable ASCII character with its US-keyboard scan code.
uint16_t from_char(char c);
// Scan code of a letter key on the US layout, 0 when c is no letter.
uint8_t letter_scan(char c);
// The letter ('A'..'Z') an Alt-letter key word stands for, or 0.
char alt_letter_of(uint16_t key_word);
}  // namespace key

}  // namespace pc
