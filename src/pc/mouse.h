// The mouse driver (INT 33h functions): presence, pointer shown or hidden,
// position in driver coordinates (text mode: 8 units a cell, 0..639 x 0..199;
// graphics: pixels), buttons, motion counters and limits. The front end
// reports what the host mouse does; the program reads it as from the driver.
#pragma once
#include <cstdint>
#include <mutex>

namespace pc {

// Mickeys counted for a motion of 8 pixels (the driver's default ratio).
constexpr int kMickeysPer8X = 8;
constexpr int kMickeysPer8Y = 16;

class Mouse {
 public:
  // Function 0: reset; true when a mouse is installed (the front end offers one).
  bool reset();
  bool present() const;
  void set_present(bool p);  // front end
  // Functions 1 and 2: the driver keeps a show counter; the pointer is visible at 0.
  void show();
  void hide();
  bool visible() const;
  // Function 3: position and button state (bit 0 left, bit 1 right, bit 2 middle).
  void state(int& x, int& y, int& buttons) const;
  // Function 4: set the position.
  void set_position(int x, int y);
  // Functions 5 and 6: presses and releases of a button since the last call.
  int presses(int button, int& x, int& y);
  int releases(int button, int& x, int& y);
  // Functions 7 and 8: limits of the pointer.
  void set_x_limits(int min, int max);
  void set_y_limits(int min, int max);
  // Function 0Bh: motion counters (mickeys) since the last call.
  void motion(int& dx, int& dy);

  // Front end side: the host pointer moved to (x, y) in driver coordinates,
  // or a button went down or up.
  void host_move(int x, int y);
  void host_button(int button, bool down);

 private:
  mutable std::mutex mutex_;
  bool present_ = false;
  int show_count_ = -1;
  int x_ = 0, y_ = 0, buttons_ = 0;
  int min_x_ = 0, max_x_ = 639, min_y_ = 0, max_y_ = 199;
  int press_count_[3] = {}, release_count_[3] = {};
  int press_x_[3] = {}, press_y_[3] = {}, release_x_[3] = {}, release_y_[3] = {};
  int mickey_x_ = 0, mickey_y_ = 0;
};

Mouse& mouse();

}  // namespace pc
