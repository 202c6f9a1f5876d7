/*
 * Sends each press to the sink at once but holds back a release arriving less than kMinHoldMs
 * after its press; tick lets it through later, and a new press of the same button first sends it.
 * The per-button arrays down_at_ and release_pending_ carry this between calls, so tick must run
 * regularly.
 */
#include "frontend/button_relay.h"

namespace frontend {

ButtonRelay::ButtonRelay(Sink sink) : sink_(std::move(sink)) {}

void ButtonRelay::down(int button, uint64_t now_ms) {
  if (button < 0 || button >= kButtons) return;
  if (release_pending_[button]) {
    // A second press before the first was let go: finish the first click.
    release_pending_[button] = false;
    sink_(button, false);
  }
  down_at_[button] = now_ms;
  sink_(button, true);
}

void ButtonRelay::up(int button, uint64_t now_ms) {
  if (button < 0 || button >= kButtons) return;
  if (now_ms - down_at_[button] >= kMinHoldMs) sink_(button, false);
  else release_pending_[button] = true;
}

void ButtonRelay::tick(uint64_t now_ms) {
  for (int b = 0; b < kButtons; ++b) {
    if (release_pending_[b] && now_ms - down_at_[b] >= kMinHoldMs) {
      release_pending_[b] = false;
      sink_(b, false);
    }
  }
}

}  // namespace frontend
