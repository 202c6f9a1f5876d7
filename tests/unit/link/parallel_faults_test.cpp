// A parallel camera that misbehaves mid-conversation: the command fails with
// its error within the handshake time-outs, never hangs, and the next
// command works once the camera answers properly again.
#include <gtest/gtest.h>

#include <array>

#include "core/link_state.h"
#include "link/camera_command.h"
#include "link/parallel_driver.h"
#include "support/fake_machine.h"
#include "support/parallel_camera.h"

namespace {

using namespace tarvek;

class ParallelFaultsTest : public testing_support::FakeMachine {
 protected:
  void SetUp() override {
    FakeMachine::SetUp();
    camera_ = testing_support::attach_parallel_camera("QM-6");
    link_state().type = LinkType::Parallel;
    std::array<uint8_t, 2> rom{};
    ASSERT_EQ(send_command(CameraCommand::GetRomVersion, {}, rom), err::kNoError);
  }
  CameraError thermistor() {
    std::array<uint8_t, 2> counts{};
    return send_command(CameraCommand::ReadThermistor, {}, counts);
  }
  sim::ParallelCamera* camera_ = nullptr;
};

TEST_F(ParallelFaultsTest, EachFaultFailsInTimeAndTheLinkRecovers) {
  struct Case {
    const char* name;
    void (*set)(sim::ParallelFaults&);
    CameraError error;
  };
  const Case cases[] = {
      {"stops handshaking mid-reply", [](sim::ParallelFaults& f) { f.stop_after_reply_nibbles = 5; },
       err::kCommandTimeout},
      {"wrong length nibble", [](sim::ParallelFaults& f) { f.wrong_length = true; }, err::kBadPacketLength},
      {"takes no nibble", [](sim::ParallelFaults& f) { f.no_handshake = true; }, err::kCommandTimeout},
      {"camera gone", [](sim::ParallelFaults& f) { f.absent = true; }, err::kCommandTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(camera_->faults());
    const uint64_t before = clock_.monotonic_ms();
    EXPECT_EQ(thermistor(), c.error);
    // Four attempts, each at most a few handshake time-outs of 5 ticks.
    EXPECT_LT(clock_.monotonic_ms() - before, 4 * 3 * 300u);
    EXPECT_EQ(link_state().link_ok, 0);
    EXPECT_FALSE(driver_state().busy);
    camera_->faults() = sim::ParallelFaults{};
    EXPECT_EQ(thermistor(), err::kNoError);
    EXPECT_EQ(link_state().link_ok, 1);
  }
}

}  // namespace
