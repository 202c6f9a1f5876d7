// Self Guide end to end on the simulated QM-4: the relays calibrated on the
// tracking CCD, a run abandoned with Esc before imaging, then a guided
// one-minute exposure of the imaging CCD, shown and described.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.h"
#include "support/parallel_configuration.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SelfGuideTest, AbortBeforeImagingThenAGuidedMinute) {
  e2e::RunOptions o;
  o.files = testing_support::parallel_configuration();
  o.args = {"--sim", "QM-4"};
  o.timeout_seconds = 300;
  // Calibrate Track on the tracking CCD: 1 s exposures, 4 s pulses, full frame.
  // Self Guide with 1 s tracking exposures: first Esc while guiding waits for
  // Space, then a 60 s exposure started after a few seconds of guiding.
  o.script =
      "<WaitFor Link:[QM-4]LPT1><Wait 300>"
      "T<WaitFor Calibrate...>C<WaitFor Calibrate Track>"
      "<Del>1<Tab><Del>4<Tab><Del>4<Tab>F<Tab><Tab><Tab>T<Enter>"
      "<WaitFor CCD Minus Y><Dump calibrated><Enter><Wait 300>"
      "<Alt-Y><WaitFor Self Guide><Dump dialog><Del>60<Tab><Del>1<Tab><Tab>F<Enter>"
      "<Wait 2000>c<WaitFor Hit Space to Start Imaging><Wait 3000><Dump waiting><Esc>"
      "<WaitFor Self Guiding aborted.><Dump aborted><Wait 300>"
      "<Alt-Y><WaitFor Self Guide><Enter>"
      "<Wait 2000>c<WaitFor Hit Space to Start Imaging><Wait 6000> "
      "<WaitFor remaining><Wait 3000><Dump imaging>"
      "<WaitFor Self Guiding is Complete.><Dump complete><Enter><Wait 300>"
      "<Alt-I><WaitFor CCD Parameters><Dump params><Enter><Wait 300>"
      "<Alt-D><WaitFor Display Settings><Enter><Wait 2000><Dump image><Esc><Wait 300>"
      "<Alt-X><WaitFor Do you want to quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err << r.screen("final");
  EXPECT_EQ(r.exit_status, 0) << r.err << r.screen("final");
  EXPECT_FALSE(contains(r.screen("calibrated"), "-None-")) << r.screen("calibrated");
  const std::string dialog = r.screen("dialog");
  for (const char* field : {"Exposure time", "Track time", "Declination", "Image size"})
    EXPECT_TRUE(contains(dialog, field)) << dialog;
  const std::string waiting = r.screen("waiting");
  EXPECT_TRUE(contains(waiting, "Self guiding...")) << waiting;
  EXPECT_TRUE(contains(waiting, "X Error =")) << waiting;
  EXPECT_TRUE(contains(waiting, " pixels")) << waiting;
  EXPECT_TRUE(contains(waiting, " Hit Space to Start Imaging ")) << waiting;
  EXPECT_TRUE(contains(r.screen("aborted"), "Self Guiding aborted.")) << r.screen("aborted");
  EXPECT_FALSE(contains(r.screen("aborted"), "Starting Self Guided Image...")) << r.screen("aborted");
  const std::string imaging = r.screen("imaging");
  EXPECT_TRUE(contains(imaging, "Imaging time left:")) << imaging;
  EXPECT_TRUE(contains(imaging, "Imaging time left: 00:5")) << imaging;
  EXPECT_TRUE(contains(imaging, " remaining")) << imaging;
  const std::string complete = r.screen("complete");
  EXPECT_TRUE(contains(complete, "Self Guiding is Complete.")) << complete;
  EXPECT_FALSE(contains(complete, "terminated early")) << complete;
  EXPECT_FALSE(contains(complete, "remaining")) << complete;  // the window left nothing behind
  EXPECT_TRUE(contains(complete, "Downloading Self Guided Image...")) << complete;
  const std::string params = r.screen("params");
  EXPECT_TRUE(contains(params, "Image size: 765 Pixels Wide x 510 Pixels High")) << params;
  EXPECT_TRUE(contains(params, "Self Guided at 1.00 Second Rate")) << params;
  ASSERT_TRUE(r.has_png("image"));
  const double share = e2e::bright_share(r.png("image"), 200);
  EXPECT_GT(share, 0.0);   // stars
  EXPECT_LT(share, 0.05);  // on a dark sky
}

}  // namespace
