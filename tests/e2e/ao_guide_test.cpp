// The AO self-guide end to end on the simulated QM-4 whose star wanders a
// few hertz: the AO unit calibrated, the loop run through a 20-second
// exposure, its screen, the image downloaded and the track log written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/parallel_configuration.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The calibration of the AO unit and of the relays on the tracking CCD, with
// the track log on, then the AO Self Guide dialog with a 20 s exposure.
std::string prepare_script() {
  return "<WaitFor Link:[QM-4]LPT1><Wait 300>"
         "A<Wait 300>U<WaitFor Use AO for Guiding>Y<Enter><Wait 300>"
         "A<Wait 300>C<WaitFor Calibrate AO><Del>0.5<Enter><WaitFor CCD Minus Y><Enter><Wait 300>";
}

TEST(AoGuideTest, TheLoopHoldsTheStarThroughAnExposure) {
  e2e::RunOptions o;
  o.files = testing_support::parallel_configuration();
  // The large box and the track log.
  std::string& cfg = o.files["tarvek.cfg"];
  for (const char* key : {"AO_track_box = 1", "Log_tracking = 0"}) {
    const size_t at = cfg.find(key);
    ASSERT_NE(at, std::string::npos) << key;
  }
  cfg.replace(cfg.find("AO_track_box = 1"), 16, "AO_track_box = 2");
  cfg.replace(cfg.find("Log_tracking = 0"), 16, "Log_tracking = 1");
  o.args = {"--sim", "QM-4", "--sim-tilt", "1.0"};
  o.timeout_seconds = 170;
  o.script = prepare_script() +
             "A<Wait 300>S<WaitFor AO Self Guide><Dump dialog><Del>20<Enter>"
             "<Wait 3000><Dump select>c"
             "<Wait 4000><Dump loop> <Wait 4500><Dump imaging>"
             "<WaitFor Self Guiding is Complete><Dump done><Enter><Wait 300>"
             "<Alt-X><WaitFor Do you want to quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err << r.screen("final");
  EXPECT_EQ(r.exit_status, 0) << r.err << r.screen("final");
  const std::string dialog = r.screen("dialog");
  for (const char* label : {"Exposure time", "Track time", "Track Box", "Dither exposure"})
    EXPECT_TRUE(contains(dialog, label)) << label << "\n" << dialog;
  EXPECT_TRUE(r.has_png("loop")) << r.screen("loop");
  EXPECT_TRUE(r.has_png("imaging")) << r.screen("imaging");
  // The track log: its header, then a record and the 16 x 16 box pixels per sample.
  const std::string log = r.file("track.dat");
  const size_t sample_bytes = 76 + 2 * 16 * 16;
  EXPECT_GT(log.size(), 2048 + 50 * sample_bytes) << log.size();
  EXPECT_EQ((log.size() - 2048) % sample_bytes, 0u) << log.size();
  EXPECT_TRUE(contains(r.screen("done"), "Self Guiding is Complete.  Don't forget to Subtract a Dark Frame."))
      << r.screen("done");
  // The imaging CCD is the active one again, and the panel says so.
  EXPECT_TRUE(contains(r.screen("done"), "Res:Imaging-")) << r.screen("done");
}

}  // namespace
