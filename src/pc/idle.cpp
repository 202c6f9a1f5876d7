#include "pc/idle.h"

#include <atomic>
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

void on_sigint(int) { g_break.store(true); }
}  // namespace

namespace {
std::atomic<uint64_t> g_last_activity_ms{0};
// After this long without activity the machine rests a little longer each time.
constexpr uint64_t kQuietAfterMs = 250;
constexpr int kBusyRestMs = 1;
constexpr int kQuietRestMs = 4;
}  // namespace

void note_activity() { g_last_activity_ms.store(clock().monotonic_ms()); }

void idle() {
  check_break();
  uint64_t now = clock().monotonic_ms();
  bool quiet = now - g_last_activity_ms.load() > kQuietAfterMs;
  clock().sleep_ms(quiet ? kQuietRestMs : kBusyRestMs);
}

void install_break_handler(BreakHandler h) { g_break_handler = h; }
void request_break() { g_break.store(true); }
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
