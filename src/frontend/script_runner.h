// Types a key script into the program the way a person would: a key (or a
// dump or click) only once the program has taken what was typed before and is
// waiting for input; waits and text waits on the host's time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/key_script.h"

namespace frontend {

// What the runner acts on: the real machine, or a fake in tests.
class ScriptTarget {
 public:
  virtual ~ScriptTarget() = default;
  // The keyboard ring is empty and the program is waiting for a key.
  virtual bool ready_for_input() = 0;
  virtual void push_key(uint16_t key_word) = 0;
  virtual void ctrl_break() = 0;
  virtual bool screen_contains(const std::string& utf8_text) = 0;
  virtual void dump(const std::string& name) = 0;
  // The selecting button goes down or up at script coordinates (x, y).
  virtual void mouse_button(int x, int y, bool down) = 0;
};

class ScriptRunner {
 public:
  // A text wait, or a key the program never becomes ready for, gives up after this.
  static constexpr uint64_t kWaitLimitMs = 120000;
  // After the last item the program gets this long to end by itself.
  static constexpr uint64_t kEndGraceMs = 10000;
  // How long a scripted click holds the button down.
  static constexpr uint64_t kClickHoldMs = 100;

  enum class State { Running, ScriptDone, TimedOut };

  ScriptRunner(std::vector<ScriptItem> items, ScriptTarget& target);

  // Does what is due at host time now_ms (monotonic). ScriptDone: the script is
  // used up and the grace time has passed; TimedOut: a wait hit its limit.
  State step(uint64_t now_ms);

  // What the runner was doing when it timed out, for the message.
  std::string stuck_on() const;

  // When step() next has something to do by the clock alone: the end of a
  // Wait, of a click's hold or of the grace time; now_ms while the runner
  // looks at the screen or the keyboard (which change without telling it).
  uint64_t next_due_ms(uint64_t now_ms) const;

 private:
  std::vector<ScriptItem> items_;
  ScriptTarget& target_;
  size_t next_ = 0;
  bool item_active_ = false;
  uint64_t item_since_ = 0;  // when the current item began waiting
  bool click_down_ = false;
  uint64_t done_since_ = 0;
  bool done_ = false;
};

}  // namespace frontend
