/*
 * Keeps a 16-slot ring of key words behind one mutex. The front end fills it with push, and the
 * program empties it with try_read or read_key. The ring is empty when head_ equals tail_, and one
 * slot always stays unused so that a full ring can be told from an empty one. waiting_ is set
 * whenever the program finds the ring empty and is cleared by push; program_waiting reports it
 * only while the ring is still empty. The key namespace builds key words from characters through
 * US-layout scan tables, and alt_letter_of maps Alt-letter words back to their letter.
 */
#include "pc/keyboard.h"

#include <cctype>

#include "pc/idle.h"

namespace pc {

// A function-local static, so the single keyboard is built on the first call.
Keyboard& keyboard() {
  static Keyboard k;
  return k;
}

bool Keyboard::push(uint16_t key_word) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The ring is full when advancing tail_ would meet head_. With head_ 0 and tail_ 15, next is
    // 0, so the 16th key is refused and at most 15 keys are held.
    int next = (tail_ + 1) % kSlots;
    if (next == head_) return false;
    ring_[tail_] = key_word;
    tail_ = next;
    // Clearing the flag under the same lock as the store means program_waiting can never see it
    // set next to a key that is already there.
    waiting_ = false;
  }
  note_activity();  // after the key is there: a program woken by it finds it
  return true;
}

bool Keyboard::key_available() {
  check_break();
  // The test itself never waits: a loop that waits for a key calls idle(),
  // which sleeps until the next tick or until a key is pushed.
  std::lock_guard<std::mutex> lock(mutex_);
  if (head_ != tail_) return true;
  // Only a test that finds nothing marks the program as waiting; peek and skip_to_char leave the
  // flag alone.
  waiting_ = true;
  return false;
}

std::optional<uint16_t> Keyboard::peek() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (head_ == tail_) return std::nullopt;
  return ring_[head_];
}

bool Keyboard::skip_to_char(uint8_t ch) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Walks from head_ to tail_, wrapping at kSlots. Only the low byte, the character, is compared,
  // so ch 0 stops at the first extended key.
  for (int i = head_; i != tail_; i = (i + 1) % kSlots) {
    if ((ring_[i] & 0xFF) == ch) {
      // Moving head_ forward drops the keys ahead of the match; the keys after it stay queued.
      head_ = i;
      return true;
    }
  }
  return false;
}

std::optional<uint16_t> Keyboard::try_read() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (head_ == tail_) return std::nullopt;
  uint16_t k = ring_[head_];
  head_ = (head_ + 1) % kSlots;
  return k;
}

uint16_t Keyboard::read_key() {
  for (;;) {
    if (auto k = try_read()) return *k;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A push may slip in between try_read and this flag. program_waiting also demands an empty
      // ring, so such a key never leaves the program reported as waiting.
      waiting_ = true;
    }
    idle();
  }
}

void Keyboard::flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Discards every waiting key; waiting_ keeps its value.
  head_ = tail_;
}

int Keyboard::pending() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Adding kSlots keeps the difference non-negative after a wrap: with head_ 14 and tail_ 2, (2 -
  // 14 + 16) % 16 = 4 keys.
  return (tail_ - head_ + kSlots) % kSlots;
}

uint8_t Keyboard::shift_flags() {
  std::lock_guard<std::mutex> lock(mutex_);
  return shift_;
}

void Keyboard::set_shift_flags(uint8_t f) {
  std::lock_guard<std::mutex> lock(mutex_);
  shift_ = f;
}

bool Keyboard::program_waiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_ && head_ == tail_;
}

namespace key {

namespace {
// US-layout scan codes of the letters A..Z.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

struct CharScan {
  char c;
  uint8_t scan;
};
// Unshifted and shifted characters of the other keys of the US layout.
constexpr CharScan kOtherScan[] = {
    {'1', 0x02}, {'!', 0x02}, {'2', 0x03}, {'@', 0x03}, {'3', 0x04}, {'#', 0x04}, {'4', 0x05},
    {'$', 0x05}, {'5', 0x06}, {'%', 0x06}, {'6', 0x07}, {'^', 0x07}, {'7', 0x08}, {'&', 0x08},
    {'8', 0x09}, {'*', 0x09}, {'9', 0x0A}, {'(', 0x0A}, {'0', 0x0B}, {')', 0x0B}, {'-', 0x0C},
    {'_', 0x0C}, {'=', 0x0D}, {'+', 0x0D}, {'[', 0x1A}, {'{', 0x1A}, {']', 0x1B}, {'}', 0x1B},
    {';', 0x27}, {':', 0x27}, {'\'', 0x28}, {'"', 0x28}, {'`', 0x29}, {'~', 0x29}, {'\\', 0x2B},
    {'|', 0x2B}, {',', 0x33}, {'<', 0x33}, {'.', 0x34}, {'>', 0x34}, {'/', 0x35}, {'?', 0x35},
    {' ', 0x39}, {'\r', 0x1C}, {'\t', 0x0F}, {'\b', 0x0E}, {27, 0x01},
};
}  // namespace

uint8_t letter_scan(char c) {
  // The unsigned char cast keeps std::toupper defined for negative chars, and either case of a
  // letter maps to the same scan code.
  int u = std::toupper(static_cast<unsigned char>(c));
  if (u < 'A' || u > 'Z') return 0;
  return kLetterScan[u - 'A'];
}

// A non-letter has scan 0, so the result is 0.
uint16_t alt_letter(char c) { return static_cast<uint16_t>(letter_scan(c) << 8); }

uint16_t alt_digit(char c) {
  if (c < '0' || c > '9') return 0;
  // '1'..'9' give n 0..8 and '0' gives 9, so '1' yields 0x7800 and '0' yields 0x8100.
  int n = c == '0' ? 9 : c - '1';
  return static_cast<uint16_t>((0x78 + n) << 8);
}

uint16_t ctrl_letter(char c) {
  int u = std::toupper(static_cast<unsigned char>(c));
  if (u < 'A' || u > 'Z') return 0;
  // The character is the letter's place in the alphabet: Ctrl+A gives 1 and Ctrl+Z gives 26,
  // alongside the letter's scan code.
  return static_cast<uint16_t>((kLetterScan[u - 'A'] << 8) | (u - 'A' + 1));
}

uint16_t from_char(char c) {
  auto uc = static_cast<unsigned char>(c);
  // A letter keeps its own case in the low byte, while both cases share one scan code.
  if (std::isalpha(uc)) return static_cast<uint16_t>((letter_scan(c) << 8) | uc);
  for (const auto& e : kOtherScan)
    if (e.c == c) return static_cast<uint16_t>((e.scan << 8) | uc);
  return uc;  // a character without a key of its own (typed with Alt+keypad)
}

char alt_letter_of(uint16_t key_word) {
  // Only words with character 0 qualify, so a Ctrl-letter word (character 1..26) returns 0.
  // alt_letter('q') round-trips to 'Q'.
  if ((key_word & 0xFF) != 0) return 0;
  uint8_t scan = static_cast<uint8_t>(key_word >> 8);
  for (int i = 0; i < 26; ++i)
    if (kLetterScan[i] == scan) return static_cast<char>('A' + i);
  return 0;
}

}  // namespace key
}  // namespace pc
