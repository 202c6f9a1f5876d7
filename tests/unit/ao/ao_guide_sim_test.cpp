// The AO self-guide against the simulated QM-4: a star that wanders a few
// hertz and drifts, held by the AO unit while the imaging CCD integrates;
// the telescope bumped when the unit runs out of travel; a unit or a D/A
// card that cannot be reached.
#include <cmath>
#include <string>
#include <vector>

#include "ao/ao_run.h"
#include "ao_sim.h"
#include "core/image_header.h"
#include "guide/autoguide.h"
#include "link/parallel_driver.h"
#include "ui/unattended.h"

namespace tarvek {
namespace {

using ao_test::AoSim;

class AoGuideSim : public AoSim {
 protected:
  // Runs the self-guide through an exposure of so many seconds, started
  // with Space a while into the loop; "a" first turns the AO off.
  void guide(double seconds, bool ao_on) {
    Settings& s = settings();
    s.Imaging_time = static_cast<int32_t>(seconds * 100);
    s.AO_exp = 25;
    s.AO_track_box = 1;
    s.Log_tracking = 0;
    set_unattended(true);
    clock_.keys = {'c'};
    const uint64_t t0 = clock_.monotonic_ms();
    if (!ao_on) clock_.timed.push_back({t0 + 2500, 'a'});
    clock_.timed.push_back({t0 + 3000, ' '});
    run_ao_self_guide();
    set_unattended(false);
  }

  // How far the star strayed on the imaging CCD over the exposure: the RMS
  // of the beam's pointing about its mean, in arcseconds, from the
  // simulator's own record of the mount, the air and the unit.
  double imaging_rms() {
    const AoRunSummary& run = last_ao_run();
    const double start_s = camera_->now_s() - (clock_.monotonic_ms() - run.imaging_start_ms) / 1000.0;
    const double end_s = start_s + settings().Imaging_time / 100.0 - 0.2;
    std::vector<sim::SkyOffset> path;
    for (double t = start_s + 0.2; t < end_s; t += 0.001) path.push_back(camera_->mount().pointing(t));
    double me = 0, mn = 0;
    for (const auto& p : path) me += p.east, mn += p.north;
    me /= static_cast<double>(path.size());
    mn /= static_cast<double>(path.size());
    double sq = 0;
    for (const auto& p : path) sq += (p.east - me) * (p.east - me) + (p.north - mn) * (p.north - mn);
    return std::sqrt(sq / static_cast<double>(path.size()));
  }
};

TEST_F(AoGuideSim, TheUnitAtLeastHalvesTheStarsMotionOnTheImagingCcd) {
  for (int quad : {0, 1}) {
    SCOPED_TRACE(quad ? "quad cell" : "whole box");
    double rms[2] = {0, 0};
    for (int on : {1, 0}) {
      start();
      calibrate();
      settings().AO_use_quad = static_cast<int16_t>(quad);
      guide(10.0, on != 0);
      const AoRunSummary& r = last_ao_run();
      EXPECT_EQ(r.reason, 0);
      EXPECT_TRUE(r.started);
      EXPECT_TRUE(r.downloaded);
      EXPECT_FALSE(r.partial);
      // The loop ran at well over ten hertz.
      EXPECT_GT(r.passes, 130);
      rms[on] = imaging_rms();
      // The exposure came down whole with the track time.
      EXPECT_EQ(image_header().exposure, 1000);
      EXPECT_EQ(image_header().track_time, 3);
      EXPECT_EQ(last_alert_text(), "Self Guiding is Complete.  Don't forget to Subtract a Dark Frame.");
      // The unit is back in the middle, the shutter given back.
      EXPECT_EQ(camera_->ao_unit().x(), 2048);
      EXPECT_EQ(camera_->ao_unit().y(), 2048);
      EXPECT_TRUE(camera_->fan_on());
      TearDown();
    }
    EXPECT_LE(rms[1], rms[0] / 2.0) << "on " << rms[1] << " off " << rms[0];
  }
}

TEST_F(AoGuideSim, TheTelescopeIsBumpedWhenTheUnitLeavesItsBand) {
  // A fast drift carries the star further than the unit reaches.
  options.world.mount.drift_ra = 1.5;
  options.world.mount.drift_dec = 1.0;
  start();
  calibrate();
  settings().AO_relay_threshold = 30;
  guide(8.0, true);
  const AoRunSummary& r = last_ao_run();
  EXPECT_EQ(r.reason, 0);
  ASSERT_GT(r.bumps, 0);
  // Each bump is a tenth of a second on one relay of the mount.
  int pulses = 0;
  for (const sim::RelayPulse& p : camera_->mount().pulses()) {
    int closed = 0;
    for (int i = 0; i < 4; ++i) closed += p.hundredths[static_cast<size_t>(i)] > 0;
    if (closed == 1 && p.hundredths[static_cast<size_t>(r.bump_relay)] == 10) ++pulses;
  }
  EXPECT_GT(pulses, 0);
}

TEST_F(AoGuideSim, TheRunStaysPutWithoutAnyBumpWhileTheUnitIsWithinItsBand) {
  start();
  calibrate();
  guide(5.0, true);
  EXPECT_EQ(last_ao_run().bumps, 0);
}

TEST_F(AoGuideSim, AUnitThatDoesNotAnswerEndsTheRunBeforeItStarts) {
  start();
  calibrate();
  camera_->ao_unit().options().present = false;
  const size_t pulses = camera_->mount().pulses().size();
  guide(5.0, true);
  const AoRunSummary& r = last_ao_run();
  EXPECT_NE(r.reason, 0);
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.passes, 0);
  EXPECT_EQ(last_alert_text(), camera_error_text(r.reason));
  // The camera is as it was: the imaging CCD, no exposure running, the fan
  // on, the mount untouched, and it still takes an image.
  EXPECT_EQ(active_ccd(), 0);
  EXPECT_EQ(driver_state().ccd_state[0], 0);
  EXPECT_TRUE(camera_->fan_on());
  EXPECT_EQ(camera_->mount().pulses().size(), pulses);
  settings().Imaging_time = 100;
  settings().Grab_dark = 0;
  EXPECT_EQ(grab(kFullFrame, false, "light"), err::kNoError);
}

TEST_F(AoGuideSim, ADaCardThatCannotBeOpenedIsNamedWithItsPort) {
  start();
  calibrate();
  pc::set_da_backend_factory(nullptr);
  settings().DA_address = 0x300;
  guide(5.0, true);
  const AoRunSummary& r = last_ao_run();
  EXPECT_EQ(r.reason, kDaCardMissing);
  EXPECT_FALSE(r.started);
  EXPECT_EQ(last_alert_text(), "The D/A card at port 300h cannot be used: no card answers at this address.");
  EXPECT_EQ(active_ccd(), 0);
  EXPECT_TRUE(camera_->fan_on());
  settings().DA_address = 0;
}

TEST_F(AoGuideSim, EscBeforeSpaceEndsWithoutAnExposure) {
  start();
  calibrate();
  settings().Imaging_time = 1000;
  set_unattended(true);
  clock_.keys = {'c'};
  clock_.timed.push_back({clock_.monotonic_ms() + 3000, pc::key::kEsc});
  run_ao_self_guide();
  set_unattended(false);
  const AoRunSummary& r = last_ao_run();
  EXPECT_EQ(r.reason, err::kUserAbort);
  EXPECT_FALSE(r.started);
  EXPECT_FALSE(r.downloaded);
  EXPECT_GT(r.passes, 10);
  EXPECT_EQ(driver_state().ccd_state[0], 0);
}

TEST_F(AoGuideSim, EscDuringTheExposureDownloadsThePartialImage) {
  start();
  calibrate();
  settings().Imaging_time = 3000;
  set_unattended(true);
  clock_.keys = {'c'};
  const uint64_t t0 = clock_.monotonic_ms();
  clock_.timed.push_back({t0 + 3000, ' '});
  clock_.timed.push_back({t0 + 8000, pc::key::kEsc});
  run_ao_self_guide();
  set_unattended(false);
  const AoRunSummary& r = last_ao_run();
  EXPECT_EQ(r.reason, err::kUserAbort);
  EXPECT_TRUE(r.partial);
  EXPECT_TRUE(r.downloaded);
  // About five of the thirty seconds.
  EXPECT_GT(image_header().exposure, 400);
  EXPECT_LT(image_header().exposure, 700);
}

TEST_F(AoGuideSim, DitherMovesTheStarBetweenTwoPlacesDuringTheExposure) {
  start();
  calibrate();
  // Full-resolution pixels: the steps take half the unit's travel (in
  // binned pixels they would take all of it on this unit).
  settings().AO_use_quad = 0;
  ao_dither() = true;
  guide(12.0, true);
  ao_dither() = false;
  const AoRunSummary& r = last_ao_run();
  EXPECT_EQ(r.reason, 0) << r.passes << " passes, started " << r.started;
  // 91 ticks (5 s) into the exposure the unit steps 6.5 and 5.6 pixels
  // away (some 12 arcseconds), 5 s later back: the mean pointing of the
  // middle seconds differs from that of the first ones by about that.
  const double start_s = camera_->now_s() - (clock_.monotonic_ms() - r.imaging_start_ms) / 1000.0;
  auto mean = [&](double from, double to) {
    sim::SkyOffset m;
    int n = 0;
    for (double t = start_s + from; t < start_s + to; t += 0.01, ++n) {
      const sim::SkyOffset p = camera_->mount().pointing(t);
      m.east += p.east;
      m.north += p.north;
    }
    return sim::SkyOffset{m.east / n, m.north / n};
  };
  const sim::SkyOffset before = mean(0.5, 4.5), out = mean(5.5, 9.5);
  EXPECT_GT(std::hypot(out.east - before.east, out.north - before.north), 8.0);
}

}  // namespace
}  // namespace tarvek
