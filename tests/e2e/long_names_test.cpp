// Long host file names end to end: an image saved under a name longer than
// the chooser's 12-column slot, listed cut and marked, opened and deleted by
// the right file, and nothing left on the screen by the chooser.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/e2e.h"
#include "support/serial_configuration.h"

namespace {

using testing_support::serial_configuration;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string kSaved = "M42_LUMINANCE_STACK_2024-03-14_SESSION_TWO.QM3";
// The same in the chooser's slot ("M42_LUMINAN»"), sorted before it; not an image.
const std::string kDecoy = "M42_LUMINANCE_STACK_2024-03-14_SESSION_ONE.QM3";
const std::string kOther = "ngc7000_halpha_300s_bin1_minus20C_0001.fits";

TEST(LongNamesTest, SavedListedOpenedAndDeletedByTheirWholeNames) {
  e2e::RunOptions o;
  o.files = serial_configuration();
  o.files[kDecoy] = "not an image";
  o.files[kOther] = "not an image either";
  o.args = {"--sim", "QM-3"};
  o.script =
      "<WaitFor Link:[QM-3]COM1><Alt-G><WaitFor Special processing>"
      "<Del>1<Tab>N<Tab>F<Tab>N<Enter><WaitFor Grab complete.>"
      "<Alt-S><WaitFor Save Image><Del>m42_luminance_stack_2024-03-14_session_two.qm3<Dump savedialog>"
      "<Enter><WaitFor Image Save completed OK.><Dump saved>"
      "<Alt-O><WaitFor Select the Image to Open><Dump chooser><Esc><Wait 300><Dump closed>"
      // 'm' goes to the decoy, the first name from M on; the saved image is next.
      "<Alt-O><WaitFor Select the Image to Open>m<Right><Enter><WaitFor CCD Parameters><Dump loaded><Enter><Wait 300>"
      "fd<WaitFor Select File(s) and hit Ctrl-D>m<Ctrl-D><Wait 300><Dump deleting><Esc><Wait 300><Dump menu>"
      "<Alt-X>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.screen("final");

  // The Save Image dialog shows the end of the typed name, marked where it goes on.
  EXPECT_TRUE(contains(r.screen("savedialog"), "File name: «ack_2024-03-14_session_two.qm3")) << r.screen("savedialog");
  EXPECT_TRUE(contains(r.screen("saved"), "Saving compressed file \"" + kSaved + "\"...")) << r.screen("saved");
  EXPECT_TRUE(contains(r.screen("saved"), "Name:[QM-3]M42_LUMINANCE_STACK_» Saved:Yes")) << r.screen("saved");

  // Listed cut and marked, each in its own slot inside the frame.
  const std::string chooser = r.screen("chooser");
  EXPECT_TRUE(contains(chooser, " M42_LUMINAN»   M42_LUMINAN» ")) << chooser;
  EXPECT_TRUE(contains(chooser, " ngc7000_hal» ")) << chooser;
  EXPECT_FALSE(contains(chooser, "SESSION")) << chooser;
  // After Esc nothing of the chooser is left above the status panel.
  std::vector<std::string> rows = r.screen_rows("closed");
  ASSERT_EQ(rows.size(), 25u) << r.screen("closed");
  for (int i = 1; i < 12; ++i)
    EXPECT_EQ(rows[static_cast<size_t>(i)].find_first_not_of(' '), std::string::npos)
        << "row " << i + 1 << "\n" << r.screen("closed");

  // The right file was opened...
  EXPECT_TRUE(contains(r.screen("loaded"), "File name: M42_LUMINANCE_STACK_2024-03-14_SESSION_T»")) << r.screen("loaded");
  EXPECT_TRUE(contains(r.screen("loaded"), "Exposure: 1.00 Seconds")) << r.screen("loaded");
  // ... and the right one deleted.
  const std::string deleting = r.screen("deleting");
  EXPECT_TRUE(contains(deleting, " - deleted - ")) << deleting;
  EXPECT_EQ(deleting.find("M42_LUMINAN»"), deleting.rfind("M42_LUMINAN»")) << "one left\n" << deleting;
  EXPECT_FALSE(std::filesystem::exists(r.dir / kDecoy));
  ASSERT_TRUE(std::filesystem::exists(r.dir / kSaved));
  EXPECT_GT(std::filesystem::file_size(r.dir / kSaved), 2048u);
  EXPECT_TRUE(std::filesystem::exists(r.dir / kOther));
  EXPECT_FALSE(std::filesystem::exists(r.dir / "M42_LUMI.QM3")) << "not saved under a cut name";
}

}  // namespace
