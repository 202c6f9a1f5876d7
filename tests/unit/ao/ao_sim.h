// A machine with the simulated QM-4 on LPT1, its tip/tilt unit on the
// auxiliary port, a fake clock that types keys when the program waits for
// them or at set times, and the image memory ready.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ao/ao_output.h"
#include "camera/camera_info.h"
#include "camera/exposure.h"
#include "core/image_buffer.h"
#include "core/link_state.h"
#include "core/program.h"
#include "core/settings.h"
#include "frontend/sim_backend.h"
#include "guide/calibration.h"
#include "guide/relays.h"
#include "link/lpt_protocol.h"
#include "pc/clock.h"
#include "pc/da_card.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/parallel_port.h"
#include "pc/text_screen.h"
#include "sim/parallel_camera.h"
#include "support/program_state.h"
#include "support/typing_clock.h"
#include "ui/screen.h"
#include "ui/toolkit.h"
#include "ui/unattended.h"

namespace ao_test {

// A fake clock that also moves on while the program looks at it, as a real
// one does while the program works: a millisecond every few readings. Loops
// that poll the camera without sleeping then still see their time pass.
class RunningClock : public testing_support::TypingClock {
 public:
  uint32_t bios_ticks() override {
    tick();
    return TypingClock::bios_ticks();
  }
  uint64_t monotonic_ms() override {
    tick();
    return TypingClock::monotonic_ms();
  }

 private:
  static constexpr int kReadingsPerMs = 32;
  void tick() {
    if (++readings_ % kReadingsPerMs == 0) advance_ms(1);
  }
  int readings_ = 0;
};

class AoSim : public ::testing::Test {
 protected:
  AoSim() {
    options.model = "QM-4";
    options.seed = 11;
    sim::MountOptions& m = options.world.mount;
    m.drift_ra = 0.05;
    m.drift_dec = -0.03;
    m.pe_amplitude = 0.0;
    m.dec_backlash_s = 0.0;
    options.world.optics.jitter_arcsec = 0.0;
    options.tilt_jitter_arcsec = 0.6;
    options.tilt_jitter_hz = 2.0;
  }

  void start() {
    pc::install_clock(&clock_);
    clock_.only_when_asked = true;
    clock_.set(pc::Date{2026, 3, 9}, 21, 30, 15, 50);
    pc::memory().configure(pc::Memory::kDefaultConventionalFree, true, pc::Memory::kDefaultXmsKb);
    pc::keyboard().flush();
    pc::text_screen().clear();
    testing_support::reset_program_state();
    tarvek::select_colour_scheme(0);
    tarvek::set_unattended(false);
    tarvek::free_image_memory();
    tarvek::scratch_lines().area = nullptr;
    ASSERT_TRUE(tarvek::init_image_memory());
    tarvek::init_camera_models();
    pc::lpt_port(0).attach(pc::make_parallel_simulator_backend(options, &camera_));
    tarvek::lpt::set_base(pc::lpt_bios_address(0));
    tarvek::link_state().type = tarvek::LinkType::Parallel;
    // One guide star in the middle of the field, bright enough for 25 ms.
    camera_->sky().clear();
    camera_->sky().add({0.0, 0.0, kGuideStarMag});
    ASSERT_EQ(tarvek::identify_camera(1), tarvek::err::kNoError);
    tarvek::Settings& s = tarvek::settings();
    s.Focal_length = static_cast<float>(options.world.optics.focal_length_mm / 25.4);
    s.DA_address = 0;
    tarvek::connect_ao_drive();
  }

  void TearDown() override {
    pc::release_lpt_ports();
    pc::set_da_backend_factory(nullptr);
    pc::release_da_card();
    pc::install_clock(nullptr);
    pc::keyboard().flush();
  }

  // The relays on the tracking CCD (set 0), then the AO unit (set 2), as
  // the Calibrate and Calibrate AO commands run them.
  void calibrate() {
    using namespace tarvek;
    Settings& s = settings();
    s.Tracking_time = 50;
    set_active_ccd(1, true);
    s.AO = 0;
    ao_select_set();
    s.X_cal = s.Y_cal = 10.0;
    s.Cal_steps = 1;
    s.Cal_frame = 0;
    for (int i = 0; i < 4; ++i) clock_.keys.push_back(pc::key::kEnter);
    ASSERT_EQ(run_calibration(), err::kNoError);
    clock_.keys.clear();
    s.AO = 1;
    ao_select_set();
    s.X_cal = s.Y_cal = s.DA_swing / 100.0;
    ASSERT_EQ(ao_centre(), err::kNoError);
    for (int i = 0; i < 4; ++i) clock_.keys.push_back(pc::key::kEnter);
    ASSERT_EQ(run_calibration(kAoSet), err::kNoError);
    clock_.keys.clear();
    s.X_cal = s.Y_cal = 10.0;
    ASSERT_EQ(ao_centre(), err::kNoError);
    set_active_ccd(0, true);
  }

  static constexpr double kGuideStarMag = 6.5;
  sim::ParallelCameraOptions options;
  sim::ParallelCamera* camera_ = nullptr;
  RunningClock clock_;
};

}  // namespace ao_test
