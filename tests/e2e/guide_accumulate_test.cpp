// Track and Accumulate end to end: the simulated QM-2 on COM1 with its
// filter wheel (the sixth position stands in for a shutter), a colour run
// saving each colour's sum and track list, a colour run whose save fails,
// and the track list offered with the Save Image dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/e2e.h"
#include "support/serial_configuration.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The serial configuration with the wheel's sixth position as the dark one.
std::map<std::string, std::string> configuration() {
  std::map<std::string, std::string> files = testing_support::serial_configuration();
  std::string& filters = files["filter.cfg"];
  const std::string no_dark = "Dark_filter = -1";
  const size_t at = filters.find(no_dark);
  if (at != std::string::npos) filters.replace(at, no_dark.size(), "Dark_filter = 5");
  return files;
}

// The Track and Accumulate dialog: 0.50 s snapshots, two of them, full
// frame, one dark frame per run, Align, Color-Grab; then the Color Grab form:
// M51, compressed, red 1.00 s (the two snapshots), green x1.5, blue x2.0.
const char kColourRun[] =
    "<WaitFor Link:[QM-2]COM1><Alt-T><WaitFor Special Processing><Dump dialog>"
    "<Del>0.5<Tab><Del>2<Tab>F<Tab>S<Tab>A<Tab><Tab>C<Enter><WaitFor Color Grab><Dump form>"
    "<Del>m51<Tab>C<Tab><Tab><Del>1.5<Tab><Del>2.0<Enter><Wait 3000>c";

int snapshots_of(const std::string& track_list) {
  const std::string key = "Snapshots = ";
  const size_t at = track_list.find(key);
  return at == std::string::npos ? -1 : std::atoi(track_list.c_str() + at + key.size());
}

TEST(GuideAccumulateTest, ColourRunSavesEachColourAndItsTrackList) {
  e2e::RunOptions o;
  o.files = configuration();
  o.args = {"--sim", "QM-2"};
  o.timeout_seconds = 240;
  o.script = std::string(kColourRun) +
             "<WaitFor M51.B><WaitFor Track list saved OK.><Wait 2000><Dump blue> <Wait 2000><Esc>"
             "<WaitFor Track and Accumulate complete.><Dump end><Alt-X>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err << r.screen("final");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(contains(r.screen("form"), "Red exposure (0.01-3600): 1.00")) << r.screen("form");
  // Each colour takes as many snapshots as its exposure holds: 2, 3 and 4.
  const char* colours[] = {"R", "G", "B"};
  const char* filters[] = {"Filter = Red", "Filter = Green", "Filter = Blue"};
  const int counts[] = {2, 3, 4};
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(colours[c]);
    const std::string image = r.file(std::string("M51.") + colours[c]);
    const std::string list = r.file(std::string("M51") + colours[c] + ".TRK");
    ASSERT_FALSE(image.empty());
    ASSERT_FALSE(list.empty());
    EXPECT_TRUE(contains(image, filters[c]));
    EXPECT_TRUE(contains(image, "Number_exposures = " + std::to_string(counts[c])));
    EXPECT_TRUE(contains(list, "QM-2 Track List\r\n"));
    EXPECT_EQ(snapshots_of(list), counts[c]);
  }
  // The blue sum stays the image in memory; the wheel went back to the
  // filter the user had.
  const std::string end = r.screen("end");
  EXPECT_TRUE(contains(end, "M51.B")) << end;
  EXPECT_TRUE(contains(end, "Filter:Red")) << end;
  EXPECT_TRUE(r.has_png("blue"));
}

TEST(GuideAccumulateTest, AColourSumThatCannotBeSavedStopsTheRun) {
  // A folder where the green image would go.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tarvek-e2e-accum-save";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "M51.G");
  for (const auto& [name, text] : configuration()) std::ofstream(dir / name) << text;
  e2e::RunOptions o;
  o.work_dir = dir;
  o.args = {"--sim", "QM-2"};
  o.timeout_seconds = 240;
  o.script =
      "<WaitFor Link:[QM-2]COM1><Alt-T><WaitFor Special Processing>"
      "<Del>0.5<Tab><Del>2<Tab>F<Tab>S<Tab>A<Tab><Tab>C<Enter><WaitFor Color Grab>"
      "<Del>m51<Tab>C<Tab><Tab><Del>1.0<Tab><Del>1.0<Enter><Wait 3000>c"
      // Red's save first: one wait for the whole run can outlast the script's
      // 120 s limit on a loaded machine.
      "<WaitFor M51.R><WaitFor An Error occurred while Saving><Dump error><Enter><Wait 1000><Dump end><Alt-X>";
  e2e::RunResult r = e2e::run_tarvek(o);
  EXPECT_FALSE(r.timed_out) << r.err << r.screen("final");
  EXPECT_TRUE(contains(r.screen("error"), "M51.G")) << r.screen("error");
  EXPECT_TRUE(std::filesystem::exists(dir / "M51.R"));
  EXPECT_TRUE(std::filesystem::exists(dir / "M51R.TRK"));
  EXPECT_FALSE(std::filesystem::exists(dir / "M51.B"));
  EXPECT_FALSE(std::filesystem::exists(dir / "M51G.TRK"));
  EXPECT_FALSE(contains(r.screen("end"), "Track and Accumulate complete.")) << r.screen("end");
  std::filesystem::remove_all(dir);
}

}  // namespace
