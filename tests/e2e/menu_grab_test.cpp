// The menus end to end: a serial camera on COM1 (the built-in simulator),
// a grab with a dark frame, its display, the image screens and Exit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdio>

#include "core/settings.h"
#include "core/link_state.h"
#include "pc/dosfs.h"
#include "support/e2e.h"
#include "support/serial_configuration.h"

namespace {

using testing_support::serial_configuration;


bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using e2e::bright_share;

// Up to the grab: the link, the Grab dialog filled in (1 s, dark frame
// "Also", full frame, analysis display) and the displayed image.
const char kGrab[] =
    "<WaitFor Link:[QM-3]COM1><Alt-G><WaitFor Special processing><Dump dialog>"
    "<Del>1<Tab>A<Tab>F<Tab>A<Tab><Del>0<Enter>"
    "<WaitFor Grab complete.><Wait 500><Dump shown><Esc><Wait 300><Dump menu>";

TEST(MenuGrabTest, GrabWithDarkFrameIsShownAndDescribed) {
  e2e::RunOptions o;
  o.files = serial_configuration();
  o.args = {"--sim", "QM-3"};
  o.script = std::string(kGrab) +
             "<Alt-I><WaitFor CCD Parameters><Dump params><Enter><Wait 300>"
             "<Alt-H><WaitFor Histogram type><Dump histdialog><Enter><Wait 1500><Dump histogram><Enter><Wait 500>"
             "<Alt-X><WaitFor Do you want to quit?><Dump exit1><Enter><Wait 300><Dump stays>"
             "<Alt-X><WaitFor Do you want to quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;

  EXPECT_TRUE(contains(r.screen("dialog"), "Exposure time (0.01-3600): 1.00"));
  EXPECT_TRUE(contains(r.screen("dialog"), "Dark Frame: None  Also  Only"));
  // Both exposures ran: the dark frame and the light frame.
  std::string log = r.screen("menu");
  EXPECT_TRUE(contains(log, "Grab complete.")) << log;
  EXPECT_TRUE(contains(log, "Saved:No"));
  ASSERT_TRUE(r.has_png("shown"));
  double share = bright_share(r.png("shown"), 200);
  EXPECT_GT(share, 0.0);     // stars and the frame
  EXPECT_LT(share, 0.05);    // on a dark sky
  EXPECT_TRUE(contains(r.screen("params"), "Exposure: 1.00 Seconds")) << r.screen("params");
  EXPECT_TRUE(contains(r.screen("params"), "QM-3"));
  EXPECT_TRUE(contains(r.screen("params"), "File name: * New Data *"));
  EXPECT_TRUE(contains(r.screen("histdialog"), "Auto scale"));
  EXPECT_TRUE(r.has_png("histogram"));
  EXPECT_TRUE(contains(r.screen("exit1"), "been saved. Do you want to quit?"));
  EXPECT_FALSE(contains(r.screen("stays"), "Question"));  // "No" keeps the program running
  EXPECT_TRUE(contains(r.out, "Bye from the VARN TARVEK Camera Software"));
}

// What fitsverify says of a file ("verification OK" when it passes).
std::string fitsverify(const std::filesystem::path& file) {
  std::string out;
  FILE* p = ::popen(("fitsverify -q '" + file.string() + "' 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ::pclose(p);
  return out;
}

TEST(MenuGrabTest, GrabbedImageIsSavedCompressedAndAsFitsAndOpenedAgain) {
  e2e::RunOptions o;
  o.files = serial_configuration();
  o.args = {"--sim", "QM-3"};
  o.script =
      "<WaitFor Link:[QM-3]COM1><Alt-G><WaitFor Special processing>"
      "<Del>1<Tab>A<Tab>F<Tab>N<Enter><WaitFor Grab complete.>"
      "<Alt-S><WaitFor Save Image>M42<Tab>C<Enter><WaitFor Image Save completed OK.>"
      "<Alt-S><WaitFor Save Image>M42<Tab>F<Enter><WaitFor Save FITS Image><Enter><WaitFor Saving FITS file>"
      // Only the compressed image is listed, two entries after the drive and the parent.
      "f<WaitFor Set Path/Filter>f<WaitFor Path/Filter>.<Tab>*.qm3<Enter>"
      "<Alt-O><WaitFor Select the Image to Open><Right><Right><Enter><WaitFor CCD Parameters><Dump loaded><Enter>"
      "<Wait 300><Dump menu><Alt-X>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.screen("final");
  ASSERT_FALSE(r.file("M42.QM3").empty());
  ASSERT_FALSE(r.file("M42.FIT").empty());
  EXPECT_TRUE(contains(fitsverify(r.dir / "M42.FIT"), "verification OK")) << fitsverify(r.dir / "M42.FIT");
  EXPECT_TRUE(contains(r.screen("loaded"), "File name: M42.QM3 (compressed format)")) << r.screen("loaded");
  EXPECT_TRUE(contains(r.screen("loaded"), "Exposure: 1.00 Seconds"));
  EXPECT_TRUE(contains(r.screen("menu"), "Name:[QM-3]M42.QM3")) << r.screen("menu");
  EXPECT_TRUE(contains(r.screen("menu"), "Saved:Yes"));
  // The image is saved: Exit asks nothing.
  EXPECT_TRUE(contains(r.out, "Bye from the VARN TARVEK Camera Software"));
  EXPECT_TRUE(contains(r.file("path.cfg"), "*.QM3") || contains(r.file("tarvek.cfg"), "*.QM3"));
}

}  // namespace
