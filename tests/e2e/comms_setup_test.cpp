// Communications Setup through the real program, headless, with the built-in
// simulated QM-3 on COM1: a fresh folder has no interface; the user chooses
// Serial on COM 1, establishes the link, slows it to 9600 baud, and the saved
// configuration brings the link up by itself on the next start.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/e2e.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string row(const e2e::RunResult& r, const std::string& dump, size_t y) {
  auto rows = r.screen_rows(dump);
  return y < rows.size() ? rows[y] : std::string();
}

// Removes a kept working folder when the test ends, however it ends.
struct RemoveDir {
  std::filesystem::path dir;
  ~RemoveDir() {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
};

constexpr size_t kLinkRow = 22;  // row 23 of the screen

TEST(CommsSetupTest, SerialChosenInTheMiscMenuIsLinkedSavedAndUsedAtTheNextStart) {
  e2e::RunOptions first;
  first.args = {"--sim", "QM-3"};
  first.script =
      // No configuration yet: the start-up warning, then Misc > Communications Setup.
      "<WaitFor TARVEK.CFG><Enter><Wait 300>"
      "M<Wait 300>C<WaitFor Communications Setup><Dump form>"
      "S<Alt-C><Left><Left><Left><Enter><Wait 500><Dump chosen>"
      // Camera > Establish COM link.
      "CE<WaitFor Link:[QM-3]COM1-><Dump linked>"
      // Only the baud setting changes: the camera is told to switch (the
      // run would end unfinished if that box never showed).
      "MC<WaitFor Communications Setup><Alt-B>9<Enter>"
      "<WaitFor Telling the camera to change>"
      "<WaitFor Link:[QM-3]COM1-9600><Dump slower>"
      "<Alt-X>";
  e2e::RunResult r = e2e::run_tarvek(first);
  ASSERT_FALSE(r.timed_out) << r.err;
  ASSERT_EQ(r.exit_status, 0) << r.err << r.screen("final");
  r.keep_dir();
  const RemoveDir cleanup{r.dir};

  const std::string form = r.screen("form");
  EXPECT_TRUE(contains(form, "Communications Setup")) << form;
  EXPECT_TRUE(contains(row(r, "form", 3), "      Interface: None  Parallel  Serial")) << form;
  EXPECT_TRUE(contains(row(r, "form", 4), "       COM Port: COM 1  COM 2  COM 3  COM 4")) << form;
  EXPECT_TRUE(contains(row(r, "form", 5), "      Baud rate: Auto  115K  57.6K  38.4K  19.2K  9600  1200")) << form;
  EXPECT_TRUE(contains(row(r, "form", 6), "  Parallel Port: LPT1  LPT2  LPT3")) << form;
  // Choosing the interface does not yet find the camera.
  EXPECT_TRUE(contains(row(r, "chosen", kLinkRow), "Link:Not found")) << r.screen("chosen");
  // Auto baud: the fastest rate the simulator carries.
  EXPECT_TRUE(contains(row(r, "linked", kLinkRow), "Link:[QM-3]COM1-115K")) << r.screen("linked");
  EXPECT_TRUE(contains(row(r, "slower", kLinkRow), "Link:[QM-3]COM1-9600")) << r.screen("slower");
  const std::string cfg = r.file("tarvek.cfg");
  EXPECT_TRUE(contains(cfg, "Com_type = 2")) << cfg;
  EXPECT_TRUE(contains(cfg, "Com_port = 0")) << cfg;
  EXPECT_TRUE(contains(cfg, "Desired_baud_rate = 5")) << cfg;

  e2e::RunOptions second;
  second.args = {"--sim", "QM-3"};
  second.work_dir = cleanup.dir;
  second.script = "<WaitFor Link:[QM-3]COM1-9600><Dump up><Alt-X>";
  e2e::RunResult again = e2e::run_tarvek(second);
  ASSERT_FALSE(again.timed_out) << again.err;
  EXPECT_EQ(again.exit_status, 0) << again.err << again.screen("final");
  EXPECT_TRUE(contains(row(again, "up", kLinkRow), "Link:[QM-3]COM1-9600")) << again.screen("up");
  EXPECT_TRUE(contains(row(again, "up", kLinkRow), "Setpoint:")) << again.screen("up");
}

}  // namespace
