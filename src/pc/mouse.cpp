/*
 * Holds the state of an INT 33h mouse driver behind one mutex. The front end writes it through
 * host_move and host_button, and the program reads it through calls that mirror the driver
 * functions. The pointer position is kept within the current limits at all times. Press, release
 * and mickey counters build up between reads and are zeroed by the call that reports them. reset
 * restores the show counter, the limits and the counters, but keeps the position and the buttons
 * held.
 */
#include "pc/mouse.h"

#include <algorithm>

#include "pc/idle.h"

namespace pc {

Mouse& mouse() {
  static Mouse m;
  return m;
}

bool Mouse::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  show_count_ = -1;
  min_x_ = 0;
  max_x_ = 639;
  min_y_ = 0;
  max_y_ = 199;
  for (int i = 0; i < 3; ++i) press_count_[i] = release_count_[i] = 0;
  mickey_x_ = mickey_y_ = 0;
  // The state is reset whether or not a mouse is present; the return value only reports presence.
  return present_;
}

bool Mouse::present() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return present_;
}

void Mouse::set_present(bool p) {
  std::lock_guard<std::mutex> lock(mutex_);
  present_ = p;
}

void Mouse::show() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stops at 0, so extra shows need no matching hides: from -1 a show makes the pointer visible, a
  // second show stays at 0, and one hide hides it again.
  if (show_count_ < 0) ++show_count_;
}

void Mouse::hide() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Hides are not bounded, so after two hides it takes two shows to see the pointer again.
  --show_count_;
}

bool Mouse::visible() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return present_ && show_count_ >= 0;
}

void Mouse::state(int& x, int& y, int& buttons) const {
  std::lock_guard<std::mutex> lock(mutex_);
  x = x_;
  y = y_;
  buttons = buttons_;
}

void Mouse::set_position(int x, int y) {
  std::lock_guard<std::mutex> lock(mutex_);
  x_ = std::clamp(x, min_x_, max_x_);
  y_ = std::clamp(y, min_y_, max_y_);
}

int Mouse::presses(int button, int& x, int& y) {
  std::lock_guard<std::mutex> lock(mutex_);
  // For a button outside 0..2 the result is 0 and x and y are not written.
  if (button < 0 || button > 2) return 0;
  int n = press_count_[button];
  press_count_[button] = 0;
  // The position of the last press is reported even when the count is 0.
  x = press_x_[button];
  y = press_y_[button];
  return n;
}

int Mouse::releases(int button, int& x, int& y) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (button < 0 || button > 2) return 0;
  int n = release_count_[button];
  release_count_[button] = 0;
  x = release_x_[button];
  y = release_y_[button];
  return n;
}

void Mouse::set_x_limits(int min, int max) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Limits given in reverse order are put right, and the current position is pulled inside the new
  // range.
  min_x_ = std::min(min, max);
  max_x_ = std::max(min, max);
  x_ = std::clamp(x_, min_x_, max_x_);
}

void Mouse::set_y_limits(int min, int max) {
  std::lock_guard<std::mutex> lock(mutex_);
  min_y_ = std::min(min, max);
  max_y_ = std::max(min, max);
  y_ = std::clamp(y_, min_y_, max_y_);
}

void Mouse::motion(int& dx, int& dy) {
  std::lock_guard<std::mutex> lock(mutex_);
  dx = mickey_x_;
  dy = mickey_y_;
  mickey_x_ = mickey_y_ = 0;
}

void Mouse::host_move(int x, int y) {
  // noted is declared before the lock, so its destructor runs after the mutex is released, and
  // note_activity is called with the state already updated.
  struct Noted {  // signalled once the move is recorded
    ~Noted() { note_activity(); }
  } noted;
  std::lock_guard<std::mutex> lock(mutex_);
  int nx = std::clamp(x, min_x_, max_x_);
  int ny = std::clamp(y, min_y_, max_y_);
  // The driver's default ratio: 8 mickeys per 8 pixels across, 16 per 8 down.
  mickey_x_ += (nx - x_) * kMickeysPer8X / 8;
  mickey_y_ += (ny - y_) * kMickeysPer8Y / 8;
  x_ = nx;
  y_ = ny;
}

void Mouse::host_button(int button, bool down) {
  struct Noted {  // signalled once the button is recorded
    ~Noted() { note_activity(); }
  } noted;
  std::lock_guard<std::mutex> lock(mutex_);
  if (button < 0 || button > 2) return;
  int bit = 1 << button;
  // Only real transitions count: a repeated down or up for a button already in that state changes
  // nothing.
  if (down && !(buttons_ & bit)) {
    buttons_ |= bit;
    ++press_count_[button];
    press_x_[button] = x_;
    press_y_[button] = y_;
  } else if (!down && (buttons_ & bit)) {
    buttons_ &= ~bit;
    ++release_count_[button];
    release_x_[button] = x_;
    release_y_[button] = y_;
  }
}

}  // namespace pc
