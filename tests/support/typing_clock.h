// The fake clock of the tests that type: whenever the program sleeps while
// waiting for input, it types the next key (keeping what the screen showed
// at that moment) or carries out the next mouse action; keys can also be
// pressed at a set time, and screens kept at set times.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/text_screen.h"

namespace testing_support {

class TypingClock : public pc::FakeClock {
 public:
  void sleep_ms(int ms) override {
    pc::Keyboard& kb = pc::keyboard();
    if (!actions.empty()) {
      screens.push_back(pc::text_screen().text());
      auto act = actions.front();
      actions.pop_front();
      act();
    } else if (!keys.empty() && (only_when_asked ? kb.program_waiting() : kb.pending() == 0)) {
      screens.push_back(pc::text_screen().text());
      kb.push(keys.front());
      keys.pop_front();
    }
    pc::FakeClock::sleep_ms(ms);
    while (!snapshot_at.empty() && monotonic_ms() >= snapshot_at.front()) {
      snapshots.push_back(pc::text_screen().text());
      snapshot_at.pop_front();
    }
    while (!timed.empty() && monotonic_ms() >= timed.front().at_ms) {
      kb.push(timed.front().key);
      timed.pop_front();
    }
  }

  // A key is typed when the keyboard is empty; with only_when_asked, only
  // when the program waits for a key (a countdown's Esc test is no wait).
  bool only_when_asked = false;
  std::deque<uint16_t> keys;
  std::deque<std::function<void()>> actions;  // mouse moves and clicks, one per wait, before keys
  std::vector<std::string> screens;           // the screen each time a key was typed
  struct Timed {
    uint64_t at_ms;
    uint16_t key;
  };
  std::deque<Timed> timed;            // keys pressed at a time, waiting or not
  std::deque<uint64_t> snapshot_at;   // times at which to keep the screen
  std::vector<std::string> snapshots;
};

}  // namespace testing_support
