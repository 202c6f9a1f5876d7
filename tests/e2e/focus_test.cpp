// Focus mode and the viewer end to end, against the built-in simulated camera.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.h"
#include "support/serial_configuration.h"

namespace {

using testing_support::serial_configuration;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The Focus dialog with a short exposure and the given frame size key
// (F, P, D or S typed into the choice).
std::string open_focus(const std::string& frame_key) {
  return "<WaitFor Link:[QM-3]COM1><Alt-F><WaitFor Readout type><Dump dialog>"
         "<Del>0.1<Tab><Tab><Tab><Tab>" +
         frame_key + "<Enter>";
}

TEST(FocusE2e, FullFramesRunUntilEsc) {
  e2e::RunOptions o;
  o.files = serial_configuration();
  o.args = {"--sim", "QM-3"};
  o.script = open_focus("F") + "<Wait 6000><Dump focus1><Wait 3000><Dump focus2><Esc><Wait 500><Dump menu>"
             "<Alt-X><WaitFor Do you want to quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(contains(r.screen("dialog"), "Frame size: Full  Planet  Dim  Spot")) << r.screen("dialog");
  EXPECT_TRUE(r.has_png("focus1"));
  EXPECT_TRUE(r.has_png("focus2"));
  EXPECT_FALSE(r.has_png("menu"));
}

}  // namespace
