#include "pc/idle.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "pc/clock.h"

namespace pc {

namespace {
std::atomic<bool> g_break{false};
BreakHandler g_break_handler = nullptr;
bool g_in_break = false;

std::mutex g_hook_mutex;
std::vector<std::function<void()>> g_leave_hooks;

// The event: an eventfd counter that signal_event raises and a wait reads
// back to zero. Made before main() so that a signal handler never creates it.
int make_event_fd() { return eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
const int g_event_fd = make_event_fd();
// True on the thread that waits: while it runs it is not asleep, and it looks
// at everything again before it waits, so its own signals need no wake-up.
thread_local bool t_waiter = false;

void raise_event() {
  if (g_event_fd < 0) return;
  uint64_t one = 1;
  ssize_t r = ::write(g_event_fd, &one, sizeof one);
  (void)r;
}

void on_sigint(int) {
  int saved = errno;
  g_break.store(true);
  raise_event();
  errno = saved;
}
}  // namespace

void signal_event() {
  if (!t_waiter) raise_event();
}

namespace {
std::atomic<uint64_t> g_last_activity_ms{0};
// After this long without activity the machine rests a little longer each time.
constexpr uint64_t kQuietAfterMs = 250;
constexpr int kBusyRestMs = 1;
constexpr int kQuietRestMs = 4;
}  // namespace

void note_activity() {
  g_last_activity_ms.store(clock().monotonic_ms());
  signal_event();
}

namespace {
// A test clock's step: time passes as it did when every wait was a short rest.
void test_clock_step(ClockDevice& c, uint64_t now, uint64_t deadline_ms) {
  bool quiet = now - g_last_activity_ms.load() > kQuietAfterMs;
  uint64_t step = quiet ? kQuietRestMs : kBusyRestMs;
  c.sleep_ms(static_cast<int>(std::min(step, deadline_ms - now)));
}
}  // namespace

void wait_event_until(uint64_t deadline_ms) {
  check_break();
  ClockDevice& c = clock();
  uint64_t now = c.monotonic_ms();
  if (deadline_ms <= now) return;
  if (!c.waits_for_events()) {
    test_clock_step(c, now, deadline_ms);
    return;
  }
  t_waiter = true;
  if (g_event_fd < 0) {  // no eventfd: rest briefly instead
    c.sleep_ms(static_cast<int>(std::min<uint64_t>(deadline_ms - now, kBusyRestMs)));
    return;
  }
  int timeout = deadline_ms == kNoDeadline ? -1 : static_cast<int>(std::min<uint64_t>(deadline_ms - now, INT_MAX));
  pollfd p{g_event_fd, POLLIN, 0};
  if (::poll(&p, 1, timeout) > 0) {
    uint64_t count = 0;
    ssize_t r = ::read(g_event_fd, &count, sizeof count);
    (void)r;
  }
  check_break();
}

void idle() {
  ClockDevice& c = clock();
  uint64_t now = c.monotonic_ms();
  if (!c.waits_for_events()) {
    check_break();
    test_clock_step(c, now, now + kQuietRestMs);
    return;
  }
  wait_event_until(now + c.ms_until_ticks(1));
}

void install_break_handler(BreakHandler h) { g_break_handler = h; }
void request_break() {
  g_break.store(true);
  raise_event();  // from any thread, the program's own included: a wait ends
}
bool break_requested() { return g_break.load(); }

void check_break() {
  if (!g_break.load() || g_in_break) return;
  g_break.store(false);
  if (!g_break_handler) return;
  g_in_break = true;  // the shutdown itself polls; it must not start again
  g_break_handler();
  g_in_break = false;
}

void install_sigint() {
  struct sigaction sa {};
  sa.sa_handler = on_sigint;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
}

void add_leave_screen_hook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_leave_hooks.push_back(std::move(hook));
}

void leave_screen() {
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    hooks.swap(g_leave_hooks);
  }
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
}

void console_print(std::string_view text) {
  leave_screen();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void terminate_process(int status) {
  leave_screen();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace pc
