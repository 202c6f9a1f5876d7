// The AO self-guide against the simulated QM-4: a star that wanders a few
// hertz and drifts, held by the AO unit while the imaging CCD integrates.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ao/ao_run.h"
#include "ao_sim.h"
#include "guide/guide_state.h"
#include "ui/boxes.h"
#include "ui/status.h"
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
  // simulator's own record of the mount and the unit.
  double imaging_rms() {
    const AoRunSummary& run = last_ao_run();
    const double now_s = camera_->now_s();
    const double start_s = now_s - (clock_.monotonic_ms() - run.imaging_start_ms) / 1000.0;
    const double end_s = start_s + settings().Imaging_time / 100.0 - 0.2;
    std::vector<sim::SkyOffset> path;
    for (double t = start_s + 0.2; t < end_s; t += 0.001) path.push_back(camera_->mount().pointing(t));
    double me = 0, mn = 0;
    for (const auto& p : path) me += p.east, mn += p.north;
    me /= path.size();
    mn /= path.size();
    double sq = 0;
    for (const auto& p : path) sq += (p.east - me) * (p.east - me) + (p.north - mn) * (p.north - mn);
    return std::sqrt(sq / path.size());
  }
};

TEST_F(AoGuideSim, Probe) {
  for (int quad : {0, 1}) {
    for (bool on : {true, false}) {
      start();
      calibrate();
      for (int set : {0, 2}) {
        for (int k = 0; k < 4; ++k)
          std::printf("set %d dir%d move %d speed %.3f dirdeg %.1f\n", set, k, settings().Move[k][set],
                      relay_speed(settings(), k, set), relay_dir(settings(), k, set));
      }
      settings().AO_use_quad = static_cast<int16_t>(quad);
      guide(10.0, on);
      const AoRunSummary& r = last_ao_run();
      std::printf("quad %d on %d: passes %d corr %d bumps %d reason %d started %d dl %d rms %.3f\n", quad, on,
                  r.passes, r.corrections, r.bumps, r.reason, r.started, r.downloaded, imaging_rms());
      TearDown();
    }
  }
}

}  // namespace
}  // namespace tarvek
