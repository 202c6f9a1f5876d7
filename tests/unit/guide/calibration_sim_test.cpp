#include <array>
#include <cmath>
#include <vector>

#include "core/program.h"
#include "guide/calibration.h"
#include "guide/relays.h"
#include "guide_sim.h"
#include "pc/keyboard.h"

namespace tarvek {
namespace {

using guide_test::GuideSim;

class CalibrationSim : public GuideSim {
 protected:
  void calibrate() {
    Settings& s = settings();
    s.X_cal = 5.0;
    s.Y_cal = 5.0;
    s.Cal_steps = 1;
    s.Cal_frame = 1;  // Half: the star moves about 35 pixels each way
    // The QM-2 has no shutter: the telescope is covered for the dark frame
    // and uncovered again; then the results box (and any alert) waits.
    for (int i = 0; i < 6; ++i) clock_.keys.push_back(pc::key::kEnter);
    result_ = run_calibration();
  }
  CameraError result_ = 99;
};

TEST_F(CalibrationSim, FindsTheCameraAngleAndTheGuideRatesWithBacklash) {
  start_qm2();
  settings().Y_back = 1.2;  // the observer's estimate of the declination gears' slack (the mount's is 1.0 s)
  calibrate();
  ASSERT_EQ(result_, 0);
  const Settings& s = settings();
  EXPECT_EQ(s.Active_dirs, kDirsAll);
  for (int relay = 0; relay < 4; ++relay) {
    SCOPED_TRACE(std::string(relay_name(relay)));
    double dx, dy;
    true_motion(relay, dx, dy);
    EXPECT_NEAR(angle_difference(relay_dir(const_cast<Settings&>(s), relay, 0), vector_angle(dx, dy)), 0.0, 1.0);
  }
  // Each CCD direction got the relay whose motion has the largest component
  // that way, timed by that component.
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    int relay = s.Move[static_cast<size_t>(d)][0];
    ASSERT_GE(relay, 0);
    double dx, dy;
    true_motion(relay, dx, dy);
    double component = d < 2 ? dx : dy;
    EXPECT_EQ(component > 0, d % 2 == 0);
    EXPECT_NEAR(relay_speed(const_cast<Settings&>(s), relay, 0) / std::fabs(component), 1.0, 0.05);
  }
  // The camera angle itself: east on the sky is the +X relay's direction.
  double east_deg = relay_dir(const_cast<Settings&>(s), kRelayPlusX, 0);
  double expected = vector_angle(-std::cos(30.0 * 3.14159265358979 / 180.0), -std::sin(30.0 * 3.14159265358979 / 180.0));
  EXPECT_NEAR(angle_difference(east_deg, expected), 0.0, 1.0);
}

TEST_F(CalibrationSim, RelaysThatMoveNothingFailWithTheMessage) {
  camera_options.world.mount.guide_rate = 0.0;
  start_qm2();
  calibrate();
  ASSERT_EQ(result_, 0);
  EXPECT_EQ(settings().Active_dirs, kDirsNone);
  bool shown = false;
  for (const std::string& screen : clock_.screens) {
    if (screen.find("The tracking calibration routine failed.") != std::string::npos) shown = true;
  }
  EXPECT_TRUE(shown);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(settings().Move[static_cast<size_t>(d)][0], kNoRelay);
}

TEST_F(CalibrationSim, StepsSplitEachRelayTimeWithPausesBetween) {
  start_qm2();
  Settings& st = settings();
  st.X_cal = 6.0;
  st.Y_cal = 6.0;
  st.Cal_steps = 3;
  st.Cal_frame = 0;
  for (int i = 0; i < 6; ++i) clock_.keys.push_back(pc::key::kEnter);
  ASSERT_EQ(run_calibration(), 0);
  // Each relay: three pulses of 2 s; 6 s from the end of one to the next.
  for (int relay = 0; relay < 4; ++relay) {
    SCOPED_TRACE(relay);
    std::vector<double> starts;
    for (const sim::RelayPulse& p : firmware().mount().pulses()) {
      if (p.hundredths[static_cast<size_t>(relay)] > 0) {
        EXPECT_EQ(p.hundredths[static_cast<size_t>(relay)], 200);
        starts.push_back(p.at_s);
      }
    }
    ASSERT_EQ(starts.size(), 3u);
    for (size_t i = 1; i < starts.size(); ++i) {
      EXPECT_GE(starts[i] - starts[i - 1], 8.0);
      EXPECT_LT(starts[i] - starts[i - 1], 9.0);
    }
  }
}

TEST_F(CalibrationSim, MoveTelescopePulsesOneRelayAndTheAuxiliaryAtTheSetRate) {
  start_qm2();
  ASSERT_EQ(move_telescope(kRelayMinusY, 150, true), 0);
  ASSERT_EQ(firmware().mount().pulses().size(), 1u);
  const sim::RelayPulse& p = firmware().mount().pulses()[0];
  EXPECT_EQ(p.hundredths, (std::array<int, 5>{0, 0, 0, 150, 150}));
  // The command waited until the relays were open again.
  EXPECT_FALSE(firmware().mount().relays_busy(firmware().now()));
}

}  // namespace
}  // namespace tarvek
