// The headless front end as users and other tests rely on it.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>

#include "support/e2e.h"

namespace {

// Runs the real program headless through e2e::run_script and e2e::run_tarvek, then checks its exit
// status, standard output, screen dumps and the files left in its working folder. A normal end
// gives status 0 and the goodbye line, a used-up script gives status 3, and bad scripts or options
// give status 2 with nothing on standard output. A kept folder carries files from one run into the
// next. Text screens are dumped as 25 rows with no PNG.
constexpr char kGoodbye[] = "Bye from the VARN TARVEK Camera Software";

// Trailing newline and carriage-return characters are stripped first, so "...Software\r\n" still
// matches; an output shorter than the line gives false.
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
  // The "final" dump is never asked for by the empty script, yet it must exist with all 25 rows.
  EXPECT_EQ(r.screen_rows("final").size(), 25u);
  EXPECT_TRUE(ends_with_line(r.out, kGoodbye)) << r.out;
}

TEST(HeadlessTest, DumpsGoToTheDumpFolder) {
  e2e::RunOptions o;
  o.script = "<Dump here><Ctrl-Break>";
  o.args = {"--dump-dir", "shots"};
  e2e::RunResult r = e2e::run_tarvek(o);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // With --dump-dir the dump is found under its folder prefix, and the bare name finds nothing, so
  // screen() returns empty.
  EXPECT_EQ(r.screen_rows("shots/here").size(), 25u);
  EXPECT_TRUE(r.screen("here").empty());
}

TEST(HeadlessTest, BadScriptsAndOptionsExitWithStatus2) {
  struct Case {
    const char* script;
    std::vector<std::string> args;
  };
  // Each case changes one thing from an otherwise empty run: an unknown script key, a --com9
  // option, an unknown front end, or an unknown simulated camera.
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

namespace {

TEST(HeadlessTest, ASecondRunSeesTheFilesOfTheFirst) {
  e2e::RunOptions first;
  first.script = "<Ctrl-Break>";
  first.files = {{"marker.txt", "left by the test"}};
  e2e::RunResult r1 = e2e::run_tarvek(first);
  ASSERT_EQ(r1.exit_status, 0) << r1.err;
  // keep_dir keeps the first folder after r1 goes, so the second run can start in it; the test
  // removes it by hand at the end.
  r1.keep_dir();
  e2e::RunOptions second;
  second.script = "<Ctrl-Break>";
  second.work_dir = r1.dir;
  {
    e2e::RunResult r2 = e2e::run_tarvek(second);
    EXPECT_EQ(r2.exit_status, 0) << r2.err;
    EXPECT_EQ(r2.file("marker.txt"), "left by the test");
  }
  EXPECT_TRUE(std::filesystem::exists(r1.dir / "marker.txt"));  // not removed by the second run
  std::filesystem::remove_all(r1.dir);
}

}  // namespace

namespace {

TEST(HarnessTest, ReadsPngPixelsAsArgbWords) {
  std::filesystem::path p = std::filesystem::temp_directory_path() / ("e2e_png_" + std::to_string(getpid()) + ".png");
  // Two RGB pixels; read_png must put an opaque alpha byte in front of each, giving 0xFFFF0000 and
  // 0xFF123456.
  const uint8_t rgb[] = {0xFF, 0x00, 0x00, 0x12, 0x34, 0x56};
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = 2;
  img.height = 1;
  img.format = PNG_FORMAT_RGB;
  ASSERT_TRUE(png_image_write_to_file(&img, p.c_str(), 0, rgb, 0, nullptr));
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(e2e::read_png(p, w, h, px));
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(px, (std::vector<uint32_t>{0xFFFF0000, 0xFF123456}));
  std::filesystem::remove(p);
  // The same path once removed: a missing file makes read_png return false.
  EXPECT_FALSE(e2e::read_png(p, w, h, px));
}

}  // namespace

namespace {

TEST(HeadlessTest, ClickOnAMenuTitleOpensItsPullDown) {
  // "Camera" is the third title of the menu bar: its letters sit at columns
  // 13-18 of row 1.
  e2e::RunResult r = e2e::run_script("<WaitFor Hit any key><Enter><Click 14 1><WaitFor Grab...><Dump menu><Esc><Ctrl-Break>");
  ASSERT_EQ(r.exit_status, 0) << r.err << r.screen("final");
  std::vector<std::string> rows = r.screen_rows("menu");
  ASSERT_GE(rows.size(), 3u);
  EXPECT_NE(rows[2].find("Grab..."), std::string::npos) << r.screen("menu");
}

}  // namespace
