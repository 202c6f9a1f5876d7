// Guiding end to end: the relays of the simulated mount calibrated through
// the Track menu, then the parameters as the Autoguide Parameters dialog
// shows them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/e2e.h"
#include "support/serial_configuration.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(GuideCalibrateTest, CalibrationThroughTheTrackMenuFindsEveryRelay) {
  e2e::RunOptions o;
  o.files = testing_support::serial_configuration();
  o.args = {"--sim", "QM-3"};
  o.timeout_seconds = 150;
  // Calibrate: 1 s exposures, 4 s pulses, a quarter frame, one step.
  o.script =
      "<WaitFor Link:[QM-3]COM1>T<WaitFor Calibrate...>C<WaitFor Calibrate Track><Dump dialog>"
      "<Del>1<Tab><Del>4<Tab><Del>4<Tab>Q<Tab><Enter>"
      "<WaitFor CCD Minus Y><Dump results><Enter><Wait 300><Dump log>"
      "T<WaitFor Calibrate...>P<WaitFor Autoguide Parameters><Dump params><Esc><Wait 300>"
      "<Alt-X><WaitFor Do you want to quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err << r.screen("final");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(contains(r.screen("dialog"), "Calibrate Track")) << r.screen("dialog");
  const std::string results = r.screen("results");
  for (const char* d : {"CCD Plus X", "CCD Minus X", "CCD Plus Y", "CCD Minus Y"}) {
    EXPECT_TRUE(contains(results, d)) << results;
  }
  EXPECT_FALSE(contains(results, "-None-")) << results;
  EXPECT_TRUE(contains(results, "CCD Plus Y   :Relay Plus Y    with Speed =")) << results;
  const std::string log = r.screen("log");
  EXPECT_TRUE(contains(log, "Relay Minus Y  :Star at pixel")) << log;
  EXPECT_TRUE(contains(r.screen("params"), "Active directions")) << r.screen("params");
  EXPECT_TRUE(contains(r.screen("params"), "All")) << r.screen("params");
}

}  // namespace

namespace {

TEST(GuideAutoguideTest, GuidingOnTheCentredStarShowsItsErrorsAndLogs) {
  e2e::RunOptions o;
  o.files = testing_support::serial_configuration();
  o.args = {"--sim", "QM-3"};
  o.timeout_seconds = 150;
  // Log tracking on (Autoguide Parameters), then Autoguide with 1 s
  // exposures on the star the box starts on, guiding to its centroid.
  o.script =
      "<WaitFor Link:[QM-3]COM1>T<WaitFor Calibrate...>P<WaitFor Autoguide Parameters>"
      "<Tab><Tab><Tab>Y<Enter><Wait 300>"
      "T<WaitFor Calibrate...>A<WaitFor Resolution mode><Enter>"
      "<Wait 500>c"
      "<WaitFor pixels><Wait 6000><Dump guiding><Esc><WaitFor RMS error over run><Dump end>"
      "<Alt-X><WaitFor Do you want to quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err << r.screen("final");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  const std::string guiding = r.screen("guiding");
  EXPECT_TRUE(contains(guiding, "Tracking/Logging...")) << guiding;
  EXPECT_TRUE(contains(guiding, "X Error =")) << guiding;
  EXPECT_TRUE(contains(guiding, " pixels")) << guiding;
  EXPECT_TRUE(contains(r.screen("end"), "X,Y RMS error over run =")) << r.screen("end");
  std::error_code ec;
  EXPECT_GT(std::filesystem::file_size(r.dir / "track.dat", ec), 2048u + 76u + 1800u);
}

}  // namespace
