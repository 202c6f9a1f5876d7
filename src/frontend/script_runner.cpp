/*
 * Steps through a list of script items against a ScriptTarget, driven by a host clock the caller
 * passes in. step carries out as many items as are due and keeps the current item's start time and
 * click state in members. It returns Running, ScriptDone or TimedOut. next_due_ms tells the caller
 * when to call step again, and stuck_on describes the item a timeout stopped at.
 */
#include "frontend/script_runner.h"

namespace frontend {

using Kind = ScriptItem::Kind;

ScriptRunner::ScriptRunner(std::vector<ScriptItem> items, ScriptTarget& target)
    : items_(std::move(items)), target_(target) {}

ScriptRunner::State ScriptRunner::step(uint64_t now_ms) {
  while (next_ < items_.size()) {
    const ScriptItem& it = items_[next_];
    // On the first look at this item, its waits start counting from now.
    if (!item_active_) {
      item_active_ = true;
      item_since_ = now_ms;
      click_down_ = false;
    }
    bool finished = false;
    switch (it.kind) {
      case Kind::Wait:
        // A Wait of 0 ms finishes at once, and the loop goes on to the next item in the same call.
        finished = now_ms - item_since_ >= static_cast<uint64_t>(it.ms);
        break;
      case Kind::WaitFor:
        finished = target_.screen_contains(it.text);
        if (!finished && now_ms - item_since_ >= kWaitLimitMs) return State::TimedOut;
        break;
      case Kind::CtrlBreak:
        target_.ctrl_break();
        finished = true;
        break;
      case Kind::Key:
      case Kind::Dump:
      case Kind::Click:
        // This is the second phase of a click: the button was pressed at item_since_ and is
        // released once kClickHoldMs has passed.
        if (click_down_) {
          if (now_ms - item_since_ >= kClickHoldMs) {
            target_.mouse_button(it.x, it.y, false);
            finished = true;
          }
          break;
        }
        if (!target_.ready_for_input()) {
          if (now_ms - item_since_ >= kWaitLimitMs) return State::TimedOut;
          break;
        }
        if (it.kind == Kind::Key) {
          target_.push_key(it.key);
          finished = true;
        } else if (it.kind == Kind::Dump) {
          target_.dump(it.text);
          finished = true;
        } else {
          target_.mouse_button(it.x, it.y, true);
          click_down_ = true;
          // Restarting the clock here makes the hold count from the press, not from when the item
          // began waiting for input.
          item_since_ = now_ms;
        }
        break;
    }
    if (!finished) return State::Running;
    item_active_ = false;
    ++next_;
    // A pushed key closes the gate until the program takes it; the next item
    // is looked at on the next step.
    if (it.kind == Kind::Key) return State::Running;
  }
  if (!done_) {
    done_ = true;
    done_since_ = now_ms;
  }
  // Example: if the last item finishes at 5000 ms, step keeps returning Running until a call at
  // 15000 ms or later.
  return now_ms - done_since_ >= kEndGraceMs ? State::ScriptDone : State::Running;
}

uint64_t ScriptRunner::next_due_ms(uint64_t now_ms) const {
  // Before the first step on an empty script done_ is still false, so now_ms is returned to get
  // that step made.
  if (next_ >= items_.size()) return done_ ? done_since_ + kEndGraceMs : now_ms;
  const ScriptItem& it = items_[next_];
  if (!item_active_) return now_ms;
  if (it.kind == Kind::Wait) return item_since_ + static_cast<uint64_t>(it.ms);
  if (click_down_) return item_since_ + kClickHoldMs;
  return now_ms;
}

std::string ScriptRunner::stuck_on() const {
  if (next_ >= items_.size()) return "the end of the script";
  const ScriptItem& it = items_[next_];
  switch (it.kind) {
    case Kind::WaitFor:
      return "<WaitFor " + it.text + ">: the text did not appear";
    case Kind::Dump:
      return "<Dump " + it.text + ">: the program never waited for input";
    case Kind::Click:
      return "<Click>: the program never waited for input";
    default:
      // next_ is zero-based, so the third item is reported as 3; the count is of items, not of
      // keys.
      return "key " + std::to_string(next_ + 1) + " of the script: the program never waited for input";
  }
}

}  // namespace frontend
