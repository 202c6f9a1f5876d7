// A machine with the simulated serial camera on COM1, a fake clock that lets
// keys arrive at set times or when the program waits for one, and the image
// memory ready for a grab.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "support/typing_clock.h"
#include "support/program_state.h"
#include "ui/toolkit.h"
#include "camera/camera_info.h"
#include "camera/dark_frame.h"
#include "camera/exposure.h"
#include "core/image_buffer.h"
#include "core/program.h"
#include "core/settings.h"
#include "link/camera_command.h"
#include "core/link_state.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/text_screen.h"
#include "pc/uart.h"
#include "sim/serial_camera.h"
#include "ui/boxes.h"
#include "ui/screen.h"
#include "ui/status.h"
#include "ui/unattended.h"

namespace exposure_test {

// Keys are typed only into the prompts, never into the exposure's Esc test.
class KeyClock : public testing_support::TypingClock {
 public:
  KeyClock() { only_when_asked = true; }
};

// Adapts the simulated serial camera to the in-process serial device by forwarding each transfer
// and line-rate change with its time stamp. It does not own the camera, so the camera must outlive
// it. The fixture keeps the camera in camera_, and TearDown detaches COM1 before resetting it.
class SimDevice : public pc::InProcessDevice {
 public:
  explicit SimDevice(sim::SerialCamera* cam) : cam_(cam) {}
  void from_host(const uint8_t* data, size_t n, uint64_t now_ms) override { cam_->from_host(data, n, now_ms); }
  size_t to_host(uint8_t* out, size_t max, uint64_t now_ms) override { return cam_->to_host(out, max, now_ms); }
  void host_line_rate(int baud) override { cam_->host_line_rate(baud); }

 private:
  sim::SerialCamera* cam_;
};

class ExposureSim : public ::testing::Test {
 protected:
  // Every test must call this before grab. The clock goes in first so every later step sees the
  // set date and time. Memory is configured before init_image_memory. The camera is attached to
  // port 0 before the link is opened and identified, and the readout mode is set only after
  // identification.
  void start(const std::string& model, int readout_mode, const std::string& faults = "") {
    pc::install_clock(&clock_);
    clock_.set(pc::Date{2026, 3, 9}, 21, 30, 15, 50);
    pc::memory().configure(pc::Memory::kDefaultConventionalFree, true, pc::Memory::kDefaultXmsKb);
    pc::keyboard().flush();
    pc::text_screen().clear();
    testing_support::reset_program_state();
    tarvek::select_colour_scheme(0);
    tarvek::set_unattended(false);
    tarvek::settings() = tarvek::Settings{};
    tarvek::reset_exposure_state();
    tarvek::set_exposure_filter(tarvek::kKeepFilter);
    tarvek::free_image_memory();
    tarvek::scratch_lines().area = nullptr;  // the old area went with the old memory
    ASSERT_TRUE(tarvek::init_image_memory());
    tarvek::init_camera_models();

    // Copied, so a test can change camera_options before calling start, as the pace_at_baud test
    // does.
    sim::SerialCameraOptions o = camera_options;
    o.model = model;
    o.faults = faults;
    camera_ = std::make_unique<sim::SerialCamera>(o);
    pc::com_port(0).attach(pc::make_in_process_backend(std::make_unique<SimDevice>(camera_.get()), "sim"));
    auto& ls = tarvek::link_state();
    ls = tarvek::LinkState{};
    ls.type = tarvek::LinkType::Serial;
    ls.com_port = 0;
    // Both the chosen and the current baud index are set to 5, so open_link starts at the rate the
    // simulated camera expects.
    ls.baud_choice = 5;  // the camera's own 9600 baud
    ls.baud_index = 5;
    tarvek::command_counters() = tarvek::CommandCounters{};
    tarvek::open_link(0);
    // Identification must succeed, or the test stops here with the link half built.
    ASSERT_EQ(tarvek::identify_camera(3), 0);
    tarvek::camera_info().readout_mode = static_cast<int16_t>(readout_mode);
  }

  // Undoes start in reverse. The link closes before COM1 is detached, and the camera is destroyed
  // only after the port no longer reaches it. The tones test calls this mid-test to restart with
  // another model, and gtest calls it again at the end.
  void TearDown() override {
    tarvek::close_link();
    pc::com_port(0).detach();
    tarvek::link_state() = tarvek::LinkState{};
    tarvek::camera_info() = tarvek::CameraInfo{};
    tarvek::free_image_memory();
    tarvek::reset_exposure_state();
    camera_.reset();
    pc::keyboard().flush();
    tarvek::set_unattended(true);
    pc::install_clock(nullptr);
  }

  // The memory the Grab command prepares before it grabs.
  bool prepare(int size) {
    const tarvek::CameraModel& m = tarvek::current_model();
    int dark = tarvek::settings().Grab_dark;
    // The fourth argument is true only when a dark is wanted and the model cannot keep darks in
    // the camera, so the PC must hold it.
    return tarvek::alloc_image(size, tarvek::camera_info().readout_mode, dark, dark != 0 && !m.dark_in_camera, 0);
  }

  tarvek::CameraError grab(int size, int grab_dark, int32_t hundredths) {
    tarvek::settings().Grab_dark = static_cast<int16_t>(grab_dark);
    tarvek::settings().Imaging_time = hundredths;
    // A failed allocation returns 99, so it cannot be mistaken for the success value 0 that tests
    // assert.
    if (!prepare(size)) return 99;
    return tarvek::grab(size, false, "light");
  }

  std::vector<uint16_t> block_pixels(int block) {
    const tarvek::MemBlock& b = tarvek::image_buffer().blocks[block];
    // Copies the block row by row into one vector of lines x width pixels.
    std::vector<uint16_t> px(static_cast<size_t>(b.lines) * b.width);
    for (int r = 0; r < b.lines; ++r) tarvek::get_lines(block, r, 1, px.data() + static_cast<size_t>(r) * b.width);
    return px;
  }

  // Counts command 1 at the firmware; tests compare counts before and after a grab to learn how
  // many exposures it took.
  uint32_t takes() { return camera_->firmware().commands_seen(1); }

  KeyClock clock_;
  std::unique_ptr<sim::SerialCamera> camera_;
  // What start() builds the camera from (its model and faults aside).
  sim::SerialCameraOptions camera_options = [] {
    sim::SerialCameraOptions o;
    // A fixed seed makes every run simulate the same camera frames.
    o.seed = 7;
    return o;
  }();
};

}  // namespace exposure_test
