// Colour tables end to end: a damaged "*.TBL" is refused with its message
// and nothing of it is loaded; its family keeps the standard palette.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.h"
#include "support/serial_configuration.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ColourTableTest, ADamagedTableLoadsNothingOfItsFamily) {
  e2e::RunOptions o;
  o.files = testing_support::serial_configuration();
  // As a user's editor might leave it: a VGA table cut short in its second
  // entry.
  o.files["BAD.TBL"] = "QM-3 Color Table\r\nVGA\r\n2\r\n0 0 0\r\n63 63";
  o.args = {"--sim", "QM-3"};
  o.timeout_seconds = 150;
  // The message wraps with the folder's long path: the key line is waited for.
  o.script =
      "<WaitFor Link:[QM-3]COM1>D<WaitFor Load User Color Table...>L<WaitFor Select the Color Table to Load>"
      "<Enter><WaitFor Hit any key to Continue><Dump bad><Enter><Wait 500><Dump after>"
      "<Alt-X><WaitFor Do you want to quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err << r.screen("final");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(contains(r.screen("bad"), "BAD.TBL")) << r.screen("bad");
  EXPECT_TRUE(contains(r.screen("bad"), "could not be")) << r.screen("bad");
  EXPECT_TRUE(contains(r.screen("after"), "Color Tables:----")) << r.screen("after");
  EXPECT_FALSE(contains(r.screen("after"), "loaded OK")) << r.screen("after");
}

}  // namespace
