// Serial link faults against the simulated camera's faults: lines longer
// than a packet buffer, replies that come late, and a device on the port that
// never stops talking.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "../exposure/exposure_sim.h"
#include "camera/exposure_request.h"
#include "sim/wire.h"

namespace tarvek {
namespace {

using exposure_test::ExposureSim;

// A compressed line sends a large jump as an absolute value without its low
// two bits.
bool same_pixel(uint16_t got, uint16_t sent) { return got == sent || got == (sent & ~3u); }

class LinkFaults : public ExposureSim {
 protected:
  // The grabbed image against the camera's own frame, pixel by pixel; the
  // first row that differs, or -1.
  int first_wrong_row() {
    const ReadoutWindow& w = readout_window();
    std::vector<uint16_t> px = block_pixels(image_buffer().current_block);
    if (px.size() != static_cast<size_t>(w.rows) * w.columns) return -2;
    for (size_t i = 0; i < px.size(); ++i) {
      int row = w.first_row + static_cast<int>(i / w.columns), col = w.first_column + static_cast<int>(i % w.columns);
      if (!same_pixel(px[i], camera_->firmware().pixel(1, row, col))) return static_cast<int>(i / w.columns);
    }
    return -1;
  }
  // The longest Get Line reply data of the camera's frame, in bytes.
  size_t longest_line() {
    const ReadoutWindow& w = readout_window();
    size_t longest = 0;
    std::vector<uint16_t> row(static_cast<size_t>(w.columns));
    for (int r = 0; r < w.rows; ++r) {
      for (int c = 0; c < w.columns; ++c)
        row[static_cast<size_t>(c)] = camera_->firmware().pixel(1, w.first_row + r, w.first_column + c);
      longest = std::max(longest, 2 + sim::compress_line(row.data(), row.size()).size());
    }
    return longest;
  }
};

// Item 1: a bright background (a warm QM-X near 10,000 counts) makes
// neighbouring pixels differ by more than 63 counts, and a 768-pixel row
// compresses to more than the 1018 data bytes a 1024-byte packet can hold.
TEST_F(LinkFaults, QMXLinesLongerThanAPacketBufferArriveWhole) {
  camera_options.seed = 2;
  camera_options.world.ambient_c = 80;
  start("QM-X", 0);
  ASSERT_EQ(grab(kFullFrame, 0, 1200), err::kNoError);
  EXPECT_GT(longest_line(), 1018u) << "the frame has lines longer than a packet buffer";
  EXPECT_EQ(first_wrong_row(), -1);
  EXPECT_EQ(command_counters().retry_total, 0);
}

// Item 2: a reply held back past the time-out makes the retry produce a
// second reply; neither may be taken for the next row.
TEST_F(LinkFaults, LateLineReplyIsNeverTakenForTheNextRow) {
  camera_options.seed = 4;
  start("QM-X", 0, "delay=0.1:130,only=7,seed=3");
  ASSERT_EQ(grab(kFullFrame, 0, 100), err::kNoError);
  EXPECT_GT(command_counters().retry_total, 0) << "some replies came late";
  EXPECT_EQ(first_wrong_row(), -1);
}

// The same with the simulator's default delay, longer than the time-out
// and the retry together.
TEST_F(LinkFaults, RepliesHeldBackLongerThanTheRetryAreDropped) {
  camera_options.seed = 4;
  start("QM-3", 1, "delay=0.05,only=7,seed=5");
  ASSERT_EQ(grab(kFullFrame, 0, 100), err::kNoError);
  EXPECT_GT(command_counters().retry_total, 0) << "some replies came late";
  EXPECT_EQ(first_wrong_row(), -1);
}

// Item 3: a device that talks without pause (a GPS on the camera's port).
// Each byte used to renew the reply's deadline, so the wait never ended.
TEST_F(LinkFaults, DeviceThatKeepsTalkingCannotHoldAReplyOpen) {
  start("QM-3", 1, "babble=1000-120000");
  clock_.advance_ms(1000);
  uint64_t t0 = clock_.monotonic_ms();
  std::array<uint8_t, 2> rom{};
  EXPECT_EQ(send_command(CameraCommand::GetRomVersion, {}, rom), err::kTimeOut);
  EXPECT_LT(clock_.monotonic_ms() - t0, 3000u) << "four attempts, each within its caps";
  // A line reply is capped as well.
  t0 = clock_.monotonic_ms();
  std::array<uint16_t, 4> p = {0, 0, 0, 375};
  std::vector<uint16_t> row(375);
  EXPECT_EQ(send_command(CameraCommand::GetLine, p, {reinterpret_cast<uint8_t*>(row.data()), row.size() * 2}),
            err::kTimeOut);
  EXPECT_LT(clock_.monotonic_ms() - t0, 10000u);
}

TEST_F(LinkFaults, EscEndsTheWaitForADeviceThatKeepsTalking) {
  start("QM-3", 1, "babble=1000-120000");
  clock_.advance_ms(1000);
  uint64_t t0 = clock_.monotonic_ms();
  clock_.timed.push_back({t0 + 50, pc::key::kEsc});
  std::array<uint8_t, 2> rom{};
  EXPECT_EQ(camera_command(CameraCommand::GetRomVersion, {}, rom), err::kUserAbort);
  EXPECT_LT(clock_.monotonic_ms() - t0, 100u) << "Esc is honoured while the program waits";
  EXPECT_EQ(pc::keyboard().peek(), pc::key::kEsc) << "left for the caller";
}

// Once the device is quiet again the link works as before.
TEST_F(LinkFaults, LinkRecoversWhenTheTalkingStops) {
  start("QM-3", 1, "babble=1000-2000");
  clock_.advance_ms(1000);
  std::array<uint8_t, 2> rom{};
  EXPECT_EQ(send_command(CameraCommand::GetRomVersion, {}, rom), err::kTimeOut);
  clock_.advance_ms(1500);
  EXPECT_EQ(send_command(CameraCommand::GetRomVersion, {}, rom), err::kNoError);
  EXPECT_EQ(rom[1], 0x03);
}

}  // namespace
}  // namespace tarvek
