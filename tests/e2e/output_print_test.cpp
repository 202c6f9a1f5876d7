// Printing end to end: a grabbed image printed through the Print dialog to a
// PostScript file, to a command on LPT1, and to destinations that fail.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.h"
#include "support/serial_configuration.h"

namespace {

using testing_support::serial_configuration;

// An empty part always counts as found, since find returns 0 for it.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Shared by both tests: waits for the simulated QM-3 on COM1, then grabs a 1 s frame with a dark
// frame, full frame, so Print has an image.
const char kGrab[] =
    "<WaitFor Link:[QM-3]COM1><Alt-G><WaitFor Special processing>"
    "<Del>1<Tab>A<Tab>F<Tab>N<Enter><WaitFor Grab complete.>";

TEST(OutputPrintE2e, PostScriptToAFileTheUserNames) {
  e2e::RunOptions o;
  o.files = serial_configuration();
  o.args = {"--sim", "QM-3"};
  o.script = std::string(kGrab) +
             "<Alt-P><WaitFor Printer type><Dump printdlg>P<Tab>F<Tab>P<Enter>"
             "<WaitFor Save Print File><Dump filedlg>m42.ps<Enter><WaitFor Printing complete.><Dump done>"
             "<Alt-X><WaitFor Do you want to quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.screen("final");
  EXPECT_TRUE(contains(r.screen("printdlg"), "Destination")) << r.screen("printdlg");
  // The file dialog proposes PRINT.TXT before the typed name replaces it; the file then appears as
  // M42.PS, in upper case.
  EXPECT_TRUE(contains(r.screen("filedlg"), "PRINT.TXT")) << r.screen("filedlg");
  EXPECT_TRUE(contains(r.screen("done"), "Printing complete.")) << r.screen("done");
  std::string ps = r.file("M42.PS");
  ASSERT_FALSE(ps.empty());
  // rfind from position 0 matches only at the start, so the header must be the file's first line,
  // ended by a bare carriage return.
  EXPECT_EQ(ps.rfind("%!PS-Adobe 2.0\r", 0), 0u);
  EXPECT_TRUE(contains(ps, "(TARVEK Ver. 3.97) show\r"));
  EXPECT_TRUE(contains(ps, "showpage\r\x04"));
  // The printer type chosen in the dialog is written back to tarvek.cfg.
  EXPECT_TRUE(contains(r.file("tarvek.cfg"), "Printer_type = 2")) << r.file("tarvek.cfg");
}

TEST(OutputPrintE2e, HpPclToLpt1ThroughACommand) {
  e2e::RunOptions o;
  o.files = serial_configuration();
  // The leading pipe makes LPT1 a shell command, so what is printed there lands in LPT1.PCL in the
  // work directory.
  o.args = {"--sim", "QM-3", "--lpt1", "|cat > LPT1.PCL"};
  o.script = std::string(kGrab) +
             "<Alt-P><WaitFor Printer type>H<Tab>L<Tab>N<Enter><WaitFor Printing complete.>"
             // A second printer port that leads nowhere.
             "<Alt-P><WaitFor Printer type>H<Tab>L<Right><Enter><WaitFor Please make sure><Dump offline><Enter>"
             "<Alt-X><WaitFor Do you want to quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.screen("final");
  std::string pcl = r.file("LPT1.PCL");
  EXPECT_EQ(pcl.rfind("\033E\033*t300R\033*p637X\033*r1A", 0), 0u);
  EXPECT_EQ(pcl.back(), '\x0C');
  EXPECT_TRUE(contains(r.screen("offline"), "image: Printer")) << r.screen("offline");
  EXPECT_TRUE(contains(r.screen("offline"), "Offline.  Please make sure")) << r.screen("offline");
  // The second port has no destination, so the error box stands where the completion message would
  // be.
  EXPECT_FALSE(contains(r.screen("offline"), "Printing complete.")) << r.screen("offline");
}

}  // namespace
