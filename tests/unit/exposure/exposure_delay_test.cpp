/*
 * Checks exposure_delay, the wait before an exposure. With Grab_delay at 0 it returns at once.
 * Otherwise it waits the full Grab_delay seconds in timer ticks, ends early on a key, and returns
 * a user abort for Esc. The fixture's KeyClock controls both time and key arrival.
 */
#include <gtest/gtest.h>

#include "support/program_state.h"
#include "camera/exposure.h"
#include "core/program.h"
#include "core/settings.h"
#include "exposure_sim.h"
#include "ui/unattended.h"

namespace tarvek {
namespace {

class ExposureDelay : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::reset_program_state();
    pc::install_clock(&clock_);
    pc::keyboard().flush();
    reset_tick_state();
    settings() = Settings{};
    set_unattended(false);
  }
  void TearDown() override {
    set_unattended(true);
    pc::keyboard().flush();
    pc::install_clock(nullptr);
  }
  exposure_test::KeyClock clock_;
};

TEST_F(ExposureDelay, NoDelaySetting) {
  uint32_t start = read_ticks();
  EXPECT_EQ(exposure_delay(), 0);
  EXPECT_EQ(read_ticks(), start);
}

TEST_F(ExposureDelay, RunsItsFullTimeWithoutAKey) {
  settings().Grab_delay = 2;
  uint32_t start = read_ticks();
  EXPECT_EQ(exposure_delay(), 0);
  uint32_t waited = read_ticks() - start;
  // 2 s x 18.2065 = 36.4 ticks, so 36 or 37.
  EXPECT_GE(waited, 36u);  // 2 s of 18.2065 ticks
  EXPECT_LE(waited, 37u);
}

TEST_F(ExposureDelay, AKeySkipsTheRestAndEscAborts) {
  const struct {
    uint16_t key;
    CameraError result;
  } cases[] = {{0x1E61 /* a */, 0}, {pc::key::kF1, 0}, {pc::key::kEsc, err::kUserAbort}};
  for (const auto& c : cases) {
    // 999 seconds would go far past the 19-tick bound below, so only the key can end the wait in
    // time.
    settings().Grab_delay = 999;
    clock_.keys = {c.key};
    uint32_t start = read_ticks();
    EXPECT_EQ(exposure_delay(), c.result) << c.key;
    // The box stays up for a second at least, then the rest of the delay is skipped.
    EXPECT_LE(read_ticks() - start, 19u);
    EXPECT_EQ(pc::keyboard().pending(), 0) << "the key was taken";
  }
}

}  // namespace
}  // namespace tarvek
