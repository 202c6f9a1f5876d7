// The headless front end as users and other tests rely on it.
#include <gtest/gtest.h>

#include "support/e2e.h"

namespace {

constexpr char kGoodbye[] = "Bye from the VARN TARVEK Camera Software";

bool ends_with_line(const std::string& out, const std::string& line) {
  std::string t = out;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  return t.size() >= line.size() && t.compare(t.size() - line.size(), line.size(), line) == 0;
}

TEST(HeadlessTest, CtrlBreakEndsTheProgramWithItsGoodbye) {
  e2e::RunResult r = e2e::run_script("<Dump start><Ctrl-Break>");
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(ends_with_line(r.out, kGoodbye)) << r.out;
  EXPECT_EQ(r.screen_rows("start").size(), 25u);
  EXPECT_FALSE(r.has_png("start"));  // a text screen has no picture
}

TEST(HeadlessTest, UsedUpScriptIsStoppedWithFinalScreen) {
  e2e::RunResult r = e2e::run_script("");
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_EQ(r.screen_rows("final").size(), 25u);
  EXPECT_TRUE(ends_with_line(r.out, kGoodbye)) << r.out;
}

TEST(HeadlessTest, DumpsGoToTheDumpFolder) {
  e2e::RunOptions o;
  o.script = "<Dump here><Ctrl-Break>";
  o.args = {"--dump-dir", "shots"};
  e2e::RunResult r = e2e::run_tarvek(o);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.screen_rows("shots/here").size(), 25u);
  EXPECT_TRUE(r.screen("here").empty());
}

TEST(HeadlessTest, BadScriptsAndOptionsExitWithStatus2) {
  struct Case {
    const char* script;
    std::vector<std::string> args;
  };
  const Case cases[] = {{"<NoSuchKey>", {}}, {"", {"--com9", "/dev/null"}}, {"", {"--frontend", "teletype"}},
                          {"", {"--sim", "NO-SUCH-CAMERA"}}};
  for (const auto& c : cases) {
    e2e::RunOptions o;
    o.script = c.script;
    o.args = c.args;
    e2e::RunResult r = e2e::run_tarvek(o);
    EXPECT_EQ(r.exit_status, 2) << c.script;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_FALSE(r.err.empty());
  }
}

}  // namespace
