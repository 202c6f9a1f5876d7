// One run of the program under a front end: the program's logic on its own
// thread, the front end on the main thread doing all screen and input work.
#pragma once

namespace frontend {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // One turn on the main thread: take host input, show what changed. Returns
  // after at most a few milliseconds.
  virtual void poll() = 0;
  // Gives the terminal or the desktop back, so that what the program prints at
  // its end lands on a normal screen. Called once, on the main thread.
  virtual void leave() = 0;
};

// Runs the program until it ends and returns its exit status. Before the
// program prints its last words the front end leaves the screen, and the
// program waits until it has.
int run_session(FrontEnd& fe);

}  // namespace frontend
