#include "frontend/session.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "program/entry.h"
#include "pc/idle.h"

namespace frontend {

namespace {
// The hand-over between the program thread, which must not print while the
// screen is held, and the main thread, which alone may let go of it.
struct ScreenGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool leave_requested = false;
  bool left = false;
  bool program_done = false;
  int status = 0;
};
}  // namespace

int run_session(FrontEnd& fe) {
  ScreenGate gate;
  pc::add_leave_screen_hook([&gate] {
    std::unique_lock<std::mutex> lock(gate.mutex);
    gate.leave_requested = true;
    gate.changed.notify_all();
    gate.changed.wait(lock, [&] { return gate.left; });
  });

  std::thread program([&gate] {
    int status = tarvek::program_main();
    // Normally the program has left the screen while printing its goodbye;
    // this covers an end without output.
    pc::leave_screen();
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.program_done = true;
    gate.status = status;
    gate.changed.notify_all();
  });

  for (;;) {
    {
      std::unique_lock<std::mutex> lock(gate.mutex);
      if (gate.leave_requested) break;
    }
    fe.poll();
  }
  fe.leave();
  int status = 0;
  {
    std::unique_lock<std::mutex> lock(gate.mutex);
    gate.left = true;
    gate.changed.notify_all();
    // A break ends the whole process from the program thread; a normal end
    // comes back here.
    gate.changed.wait(lock, [&] { return gate.program_done; });
    status = gate.status;
  }
  program.join();
  return status;
}

}  // namespace frontend
