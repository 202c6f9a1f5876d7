// Passes host mouse buttons to the driver, holding each press for a moment:
// the program polls the button state between its other work, and a tap on a
// touchpad (press and release within a few milliseconds) would otherwise fall
// between two polls and never be seen.
#pragma once
#include <cstdint>
#include <functional>

namespace frontend {

class ButtonRelay {
 public:
  static constexpr uint64_t kMinHoldMs = 80;
  static constexpr int kButtons = 3;
  using Sink = std::function<void(int button, bool down)>;

  explicit ButtonRelay(Sink sink);
  void down(int button, uint64_t now_ms);
  void up(int button, uint64_t now_ms);
  // Lets a held-back release through once its press has lasted long enough.
  void tick(uint64_t now_ms);

 private:
  Sink sink_;
  uint64_t down_at_[kButtons] = {};
  bool release_pending_[kButtons] = {};
};

}  // namespace frontend
