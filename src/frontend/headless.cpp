#include "frontend/headless.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "program/entry.h"
#include "core/settings.h"
#include "frontend/mouse_coords.h"
#include "frontend/screen_image.h"
#include "frontend/script_runner.h"
#include "pc/clock.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/text_screen.h"
#include "pc/video_output.h"

namespace frontend {

namespace {
constexpr int16_t kRightMask = 2;
constexpr int kLeftButton = 0;
constexpr int kRightButton = 1;
// A turn of the front end: short while the script looks at the screen or
// the keyboard, up to the longest while it only waits for time (the session
// looks for the program's end between turns).
constexpr uint64_t kTurnMs = 2;
constexpr uint64_t kLongestTurnMs = 40;
// After the front end asked the program to stop, how long it may take before
// the process is ended without it.
constexpr uint64_t kStopLimitMs = 10000;

// Ends the program as Ctrl-Break does (no configuration save), with the
// status of a stopped run.
void stop_handler() {
  tarvek::shutdown_program();
  pc::terminate_process(kExitStopped);
}

class MachineTarget : public ScriptTarget {
 public:
  MachineTarget(std::string dir, bool sixel_dumps) : dir_(std::move(dir)), sixel_dumps_(sixel_dumps) {}

  bool ready_for_input() override {
    pc::Keyboard& kb = pc::keyboard();
    return kb.pending() == 0 && kb.program_waiting();
  }
  void push_key(uint16_t key_word) override { pc::keyboard().push(key_word); }
  void ctrl_break() override { pc::request_break(); }
  bool screen_contains(const std::string& text) override {
    return screen_text(pc::text_screen().snapshot()).find(text) != std::string::npos;
  }
  void dump(const std::string& name) override {
    std::string error;
    if (!dump_screen(dir_, name, error)) std::fprintf(stderr, "tarvek: dump: %s\n", error.c_str());
    if (sixel_dumps_ && pc::video_output().graphics_active()) dump_sixel(name);
  }
  void mouse_button(int x, int y, bool down) override {
    pc::Mouse& m = pc::mouse();
    const pc::VideoOutput& video = pc::video_output();
    if (video.graphics_active()) m.host_move(driver_x_of_pixel(x, video.width()), y);
    else m.host_move(driver_units_of_cell(x - 1), driver_units_of_cell(y - 1));
    // The button the user chose as the selecting one (mask 1 left, 2 right).
    m.host_button(tarvek::mouse_select_mask() == kRightMask ? kRightButton : kLeftButton, down);
  }

 private:
  void dump_sixel(const std::string& name) {
    const pc::VideoOutput& video = pc::video_output();
    Picture p;
    video.render_rgba(p.pixels);
    p.width = video.width();
    p.height = video.height();
    std::string path = (dir_.empty() ? name : dir_ + "/" + name) + ".six";
    std::string six = sixel_image(p);
    std::ofstream out(path, std::ios::binary);
    if (six.empty() || !out.write(six.data(), static_cast<std::streamsize>(six.size())))
      std::fprintf(stderr, "tarvek: dump: %s: cannot write the sixel image\n", path.c_str());
  }

  std::string dir_;
  bool sixel_dumps_;
};

class Headless : public FrontEnd {
 public:
  Headless(std::vector<ScriptItem> script, std::string dir, bool sixel_dumps)
      : dir_(dir), target_(std::move(dir), sixel_dumps), runner_(std::move(script), target_) {
    pc::mouse().set_present(true);
  }

  void poll() override {
    uint64_t now = pc::clock().monotonic_ms();
    uint64_t next = now + kLongestTurnMs;
    if (!stopping_) {
      ScriptRunner::State s = runner_.step(now);
      if (s != ScriptRunner::State::Running) stop(s, now);
      else next = runner_.next_due_ms(now);
    } else if (now - stop_since_ >= kStopLimitMs) {
      std::fprintf(stderr, "tarvek: the program did not stop; ending it\n");
      std::fflush(stdout);
      std::_Exit(kExitStopped);
    }
    uint64_t turn = std::clamp<uint64_t>(next > now ? next - now : 0, kTurnMs, kLongestTurnMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(turn));
  }

  void leave() override {}

 private:
  void stop(ScriptRunner::State s, uint64_t now) {
    if (s == ScriptRunner::State::TimedOut)
      std::fprintf(stderr, "tarvek: script stopped at %s\n", runner_.stuck_on().c_str());
    target_.dump("final");
    stopping_ = true;
    stop_since_ = now;
    pc::install_break_handler(stop_handler);
    pc::request_break();  // after the handler: the break flag publishes it
  }

  std::string dir_;
  MachineTarget target_;
  ScriptRunner runner_;
  bool stopping_ = false;
  uint64_t stop_since_ = 0;
};
}  // namespace

std::unique_ptr<FrontEnd> make_headless(std::vector<ScriptItem> script, std::string dump_dir, TermGraphics graphics) {
  return std::make_unique<Headless>(std::move(script), std::move(dump_dir), graphics == TermGraphics::Sixel);
}

}  // namespace frontend
