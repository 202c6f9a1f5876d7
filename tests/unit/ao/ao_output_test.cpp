// The AO unit's position output: through a D/A card at its I/O port and
// through the parallel camera's driver to the simulated unit, its range,
// the relay pulses of the AO parameter set, nudges and telescope bumps.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ao/ao_guide.h"
#include "ao/ao_output.h"
#include "core/program.h"
#include "core/settings.h"
#include "guide/relays.h"
#include "link/camera_command.h"
#include "link/parallel_driver.h"
#include "pc/da_card.h"
#include "sim/ao_unit.h"
#include "support/fake_machine.h"
#include "support/parallel_camera.h"

namespace {

using namespace tarvek;

// What a D/A card saw: every access in order, as "out PORT VALUE" and "in PORT".
std::vector<std::string>* g_accesses = nullptr;

// Records each access into g_accesses as "out PORT VALUE" or "in PORT", where PORT is the opened
// base plus the offset; open always succeeds and every read returns 0, so g_accesses must be set
// before the card is used.
class RecordingCard : public pc::DaBackend {
 public:
  bool open(uint16_t base, std::string&) override {
    base_ = base;
    return true;
  }
  void write_word(int offset, uint16_t value) override {
    g_accesses->push_back("out " + std::to_string(base_ + offset) + " " + std::to_string(value));
  }
  uint8_t read_byte(int offset) override {
    g_accesses->push_back("in " + std::to_string(base_ + offset));
    return 0;
  }

 private:
  uint16_t base_ = 0;
};

std::unique_ptr<pc::DaBackend> recording_card() { return std::make_unique<RecordingCard>(); }

// SetUp points g_accesses at this case's vector before installing the factory, and TearDown
// removes the factory before clearing the pointer, so no recording card writes through a stale
// pointer.
class AoDaCard : public testing_support::FakeMachine {
 protected:
  void SetUp() override {
    FakeMachine::SetUp();
    g_accesses = &accesses_;
    pc::set_da_backend_factory(recording_card);
    settings().DA_address = 0x300;
  }
  void TearDown() override {
    pc::set_da_backend_factory(nullptr);
    g_accesses = nullptr;
    FakeMachine::TearDown();
  }
  std::vector<std::string> accesses_;
};

// The base 0x300 is 768, so X goes to offset 4 (772), Y to offset 6 (774), and a byte is read from
// offset 3 (771) afterwards.
TEST_F(AoDaCard, WritesXThenYAndReadsTheLatchPort) {
  ASSERT_EQ(ao_set(1000, 3000), err::kNoError);
  const std::vector<std::string> expected = {"out 772 1000", "out 774 3000", "in 771"};
  EXPECT_EQ(accesses_, expected);
  EXPECT_EQ(ao_output().x, 1000);
  EXPECT_EQ(ao_output().y, 3000);
}

TEST_F(AoDaCard, TheFullSwingRunsFromOneTo4095) {
  settings().DA_swing = 2047;
  struct Case {
    int x, y, want_x, want_y;
  };
  // With a swing of 2047 the range is 2048 - 2047 = 1 to 2048 + 2047 = 4095, so -5 and 0 clamp to
  // 1 and 4096 and 5000 clamp to 4095.
  const Case cases[] = {{-5, 5000, 1, 4095}, {0, 4096, 1, 4095}, {1, 4095, 1, 4095}, {2048, 2048, 2048, 2048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    ASSERT_EQ(ao_set(c.x, c.y), err::kNoError);
    EXPECT_EQ(ao_output().x, c.want_x);
    EXPECT_EQ(ao_output().y, c.want_y);
  }
}

TEST_F(AoDaCard, AMovePastTheRangeStopsAtTheLimit) {
  settings().DA_swing = 1000;
  ASSERT_EQ(ao_set(2048, 2048), err::kNoError);
  // With a swing of 1000 the range is 1048 to 3048: the first move gives 2948 and 1148, the second
  // would give 3848 and 248 and stops at 3048 and 1048.
  ASSERT_EQ(ao_move(900, -900), err::kNoError);
  ASSERT_EQ(ao_move(900, -900), err::kNoError);
  EXPECT_EQ(ao_output().x, 3048);
  EXPECT_EQ(ao_output().y, 1048);
  EXPECT_EQ(accesses_.back(), "in 771");
  // Each set makes three accesses, X, Y and the read, so the X write is third from the end.
  EXPECT_EQ(accesses_[accesses_.size() - 3], "out 772 3048");
}

TEST_F(AoDaCard, PercentOfTheRange) {
  settings().DA_swing = 2047;
  EXPECT_EQ(ao_percent(1), 0);
  EXPECT_EQ(ao_percent(2048), 50);
  EXPECT_EQ(ao_percent(4095), 100);
  settings().DA_swing = 1000;
  // (2548 - 1048) / 2000 = 0.75, so three quarters of the swing-1000 range.
  EXPECT_EQ(ao_percent(2548), 75);
}

TEST_F(AoDaCard, RelayPulsesOfTheAoSetMoveThePosition) {
  settings().AO = 1;
  ao_select_set();
  ASSERT_EQ(active_set(), kAoSet);
  connect_ao_drive();
  ASSERT_EQ(ao_set(2048, 2048), err::kNoError);
  // Each relay moves its axis by the pulse's hundredths.
  ASSERT_EQ(pulse_relay(kRelayPlusX, 1.5, false), err::kNoError);
  ASSERT_EQ(pulse_relay(kRelayMinusY, 0.25, false), err::kNoError);
  // A pulse of 1.5 s moves 150 counts and one of 0.25 s moves 25, each on its own axis.
  EXPECT_EQ(ao_output().x, 2048 + 150);
  EXPECT_EQ(ao_output().y, 2048 - 25);
  ASSERT_EQ(pulse_relay(kRelayMinusX, 99.0, false), err::kNoError);
  // 99 s would be 9900 counts below centre, so X clamps to the lower limit of 1.
  EXPECT_EQ(ao_output().x, 1);
  EXPECT_EQ(accesses_[accesses_.size() - 3], "out 772 1");
  // Switches back to the relay set and drops the AO drive so the following cases start without it.
  settings().AO = 0;
  ao_select_set();
  EXPECT_EQ(active_set(), kRelaySet);
  set_ao_drive({});
}

TEST(AoDaCardMissing, AnEmptySlotIsReportedWithItsPort) {
  // The reset leaves no D/A factory installed, so no card can open at 0x2F0 and the port appears
  // in the text in hex.
  testing_support::reset_program_state();
  settings().DA_address = 0x2F0;
  ao_output().x = 2048;
  EXPECT_EQ(ao_set(3000, 2048), kDaCardMissing);
  EXPECT_EQ(ao_error_text(kDaCardMissing), "The D/A card at port 2F0h cannot be used: no card answers at this address.");
}

class AoParallel : public testing_support::FakeMachine {
 protected:
  void SetUp() override {
    FakeMachine::SetUp();
    camera_ = testing_support::attach_parallel_camera("QM-4");
    const std::array<uint16_t, 2> p = {0, pc::lpt_bios_address(0)};
    std::vector<uint8_t> code(2);
    ASSERT_EQ(driver_command(dcmd::kEstablishLink, p, code), 0);
    // A D/A address of 0 sends the positions through the camera's driver to the simulated unit
    // instead of a card.
    settings().DA_address = 0;
  }
  sim::ParallelCamera* camera_ = nullptr;
};

TEST_F(AoParallel, ThePositionReachesTheUnitThroughTheDriver) {
  ASSERT_EQ(ao_set(3000, 1000), err::kNoError);
  EXPECT_EQ(camera_->ao_unit().x(), 3000);
  EXPECT_EQ(camera_->ao_unit().y(), 1000);
  settings().DA_swing = 500;
  ASSERT_EQ(ao_set(0, 4095), err::kNoError);
  // A swing of 500 limits the range to 1548 to 2548, so 0 and 4095 clamp to its ends.
  EXPECT_EQ(camera_->ao_unit().x(), 1548);
  EXPECT_EQ(camera_->ao_unit().y(), 2548);
  ASSERT_EQ(ao_centre(), err::kNoError);
  EXPECT_EQ(camera_->ao_unit().x(), 2048);
  // Two sets and one centring, one command each.
  EXPECT_EQ(camera_->ao_unit().commands(), 3u);
}

TEST_F(AoParallel, AUnitThatDoesNotAnswerIsACameraError) {
  camera_->ao_unit().options().present = false;
  const CameraError e = ao_set(3000, 1000);
  EXPECT_NE(e, err::kNoError);
  EXPECT_FALSE(camera_error_text(e).empty());
  // A failed set leaves the unit where it was, at its centre of 2048.
  EXPECT_EQ(camera_->ao_unit().x(), 2048);
  // The link is still there for everything else.
  camera_->ao_unit().options().present = true;
  EXPECT_EQ(ao_set(3000, 1000), err::kNoError);
  EXPECT_EQ(camera_->ao_unit().x(), 3000);
}

TEST(AoNudge, CountsFromTheWorkingSpeeds) {
  testing_support::reset_program_state();
  const std::array<double, 4> speeds = {2.0, 2.0, 0.5, 0.05};
  struct Case {
    int relay;
    double pixels;
    bool quad;
    std::array<int, 2> want;
  };
  const Case cases[] = {
      {0, 1.0, false, {50, 0}},   // 100 x 1 / 2
      {1, 0.1, false, {-5, 0}},   // 100 x 0.1 / 2 = 5
      {2, 1.0, false, {0, -200}}, // +Y direction moves Y down
      {0, 1.0, true, {100, 0}},   // quad-cell pixels: speed halved
      {3, 1.0, false, {0, 0}},    // speed 0.05: not calibrated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relay);
    // Counts are 100 times the pixels over the relay's speed, for example 100 x 1 / 0.5 = 200 on
    // relay 2, with the sign taken from the relay.
    EXPECT_EQ(ao_nudge_counts(c.relay, c.pixels, c.quad, speeds), c.want);
  }
}

TEST(AoBump, BeyondTheThresholdTheNearestRelayTakesOver) {
  testing_support::reset_program_state();
  Settings& s = settings();
  s.DA_swing = 2047;
  s.AO_relay_threshold = 75;
  // Set 2: the AO axes as calibrated (+X moves the star toward CCD +X).
  for (int r = 0; r < 4; ++r) relay_speed(s, r, kAoSet) = 0.7;
  struct Case {
    int x, y, want;
  };
  // Set 0 relay directions are the defaults -90, 0, 90, 180 degrees.
  const Case cases[] = {
      {2048 + 1600, 2048, -2},  // 1600 / 2047 = 0.78 > 0.75
      {2048 + 1500, 2048, -1},  // 0.73: within the band
      {2048, 2048 - 1700, -2},
      {2048, 2048, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    const int relay = ao_bump_relay(c.x, c.y);
    if (c.want == -1) {
      EXPECT_EQ(relay, -1);
    } else {
      // The chosen relay's set-0 direction is the one closest to the motion.
      ASSERT_GE(relay, 0);
      const double motion_x = c.x - 2048, motion_y = c.y - 2048;
      const double angle = relay_direction(motion_x, motion_y);
      // Four relay directions lie 90 degrees apart, so the nearest one is never more than 45
      // degrees from the motion.
      EXPECT_LE(std::abs(angle_difference(angle, relay_dir(s, relay, kRelaySet))), 45.0);
    }
  }
}

}  // namespace

namespace {

using namespace tarvek;

// Exposes a CCD for a second through the driver.
void expose_ccd(pc::FakeClock& clock, int ccd) {
  // The exposure is started on the chosen CCD and the fake clock is advanced 1100 ms, past the
  // second, before it is ended.
  const std::array<uint16_t, 5> start = {static_cast<uint16_t>(ccd), 100, 0, 0, 1};
  ASSERT_EQ(driver_command(dcmd::kStartExposure, start, {}), 0);
  clock.advance_ms(1100);
  const std::array<uint16_t, 1> end = {static_cast<uint16_t>(ccd)};
  ASSERT_EQ(driver_command(dcmd::kEndExposure, end, {}), 0);
}

// Centroid of the brightest pixel's 11 x 11 neighbourhood.
void brightest(const std::vector<uint16_t>& f, int w, int h, double& x, double& y) {
  size_t best = 0;
  for (size_t i = 0; i < f.size(); ++i)
    if (f[i] > f[best]) best = i;
  // The flat index of the brightest pixel splits into column and row by the width.
  const int bx = static_cast<int>(best) % w, by = static_cast<int>(best) / w;
  double sum = 0, sx = 0, sy = 0;
  // The 11 x 11 window is clipped to the frame's edges.
  for (int r = std::max(0, by - 5); r <= std::min(h - 1, by + 5); ++r)
    for (int c = std::max(0, bx - 5); c <= std::min(w - 1, bx + 5); ++c) {
      // Pixels at or below 120 counts add nothing, so the background does not pull the centroid
      // toward the window's middle.
      const double v = std::max(0.0, f[static_cast<size_t>(r) * w + c] - 120.0);
      sum += v, sx += v * c, sy += v * r;
    }
  x = sx / sum;
  y = sy / sum;
}

TEST_F(AoParallel, TheUnitMovesTheStarOnTheTrackingCcd) {
  expose_ccd(clock_, 1);
  const std::vector<uint16_t> before = camera_->last_exposure(1);
  ASSERT_FALSE(before.empty());
  // The tracking frame is taken as 190 pixels wide; the height follows from the frame's size.
  const int w = 190, h = static_cast<int>(before.size()) / 190;
  double x0, y0, x1, y1;
  brightest(before, w, h, x0, y0);
  // X goes from its centre to the top of the default 2047 swing while Y stays at the centre.
  ASSERT_EQ(ao_set(4095, 2048), err::kNoError);
  expose_ccd(clock_, 1);
  brightest(camera_->last_exposure(1), w, h, x1, y1);
  // A full swing: about 20 arcseconds, some 13 tracking pixels.
  EXPECT_GT(std::hypot(x1 - x0, y1 - y0), 8.0) << x0 << "," << y0 << " -> " << x1 << "," << y1;
}

}  // namespace
