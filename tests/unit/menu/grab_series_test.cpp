// The rules of the grab series: the names an auto grab keeps, the images that
// take a dark frame, the interval slots, the colour exposures; and a series
// stopped by Esc in the middle of an exposure.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "files/native_file.h"
#include "pc/dosfs.h"
#include "menu/grab_series.h"
#include "unit/exposure/exposure_sim.h"

namespace {

using namespace tarvek;

TEST(GrabSeriesRules, AutoGrabNamesStayDosNames) {
  struct Row {
    const char* typed;
    const char* base;
    const char* extension;
  };
  const Row rows[] = {
      {"m42", "M42", ""},
      {"ninelongs", "NINELON", ""},        // seven letters without an extension
      {"jupiter.fits", "JUPI", ".FIT"},    // four and three with one
      {"ab.c", "AB", ".C"},
      {"", "AUTO", ""},
      {".fit", "AUTO", ".FIT"},
      {"..\\..\\evil", "AUTO", ".EVI"},    // no path reaches the name
      {"a/b:c", "ABC", ""},
      {"sp ace", "SPACE", ""},
      {"x.", "X", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    SeriesName n = auto_grab_name(r.typed);
    EXPECT_EQ(n.base, r.base);
    EXPECT_EQ(n.extension, r.extension);
    // The last number of the longest series still makes an 8.3 name.
    std::string last = sequence_name(n.base, n.extension, 9999);
    size_t dot = last.find('.');
    EXPECT_LE(dot == std::string::npos ? last.size() : dot, 8u) << last;
    EXPECT_LE(dot == std::string::npos ? 0 : last.size() - dot - 1, 3u) << last;
  }
}

TEST(GrabSeriesRules, ColourNamesHaveNoExtension) {
  EXPECT_EQ(colour_grab_name("m42.tif"), "M42");
  EXPECT_EQ(colour_grab_name("orionneb1"), "ORIONNEB");
  EXPECT_EQ(colour_grab_name(""), "COLOR");
  EXPECT_EQ(colour_grab_name("..\\x"), "COLOR");
  EXPECT_EQ(colour_name("M42", "", 'G'), "M42.G");
}

TEST(GrabSeriesRules, DarkFramesByTheDarkInterval) {
  // "4" (choice 2) over ten images: images 1, 5 and 9; "Series": image 1 only.
  std::vector<int> every_four, series;
  for (int i = 0; i < 10; ++i) {
    if (series_takes_dark(i, 2)) every_four.push_back(i + 1);
    if (series_takes_dark(i, 4)) series.push_back(i + 1);
  }
  EXPECT_EQ(every_four, (std::vector<int>{1, 5, 9}));
  EXPECT_EQ(series, (std::vector<int>{1}));
  const int intervals[5] = {1, 2, 4, 8, 32767};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(dark_interval(c), intervals[c]);
}

TEST(GrabSeriesRules, LateImageStartsTheNextAtOnce) {
  // A 10 s interval: the second image ends 25 s after the first began, so the
  // third starts at once (slot 2) and the fourth waits for slot 3 (30 s).
  const uint32_t interval = static_cast<uint32_t>(10 * 18.2065);
  const uint32_t start = 1000;
  EXPECT_EQ(series_slot(start + static_cast<uint32_t>(25 * 18.2065), start, interval), 2u);
  EXPECT_EQ(series_slot(start + static_cast<uint32_t>(29.9 * 18.2065), start, interval), 2u);
  EXPECT_EQ(series_slot(start + static_cast<uint32_t>(30.1 * 18.2065), start, interval), 3u);
  // The tick counter may wrap between two images.
  EXPECT_EQ(series_slot(5u, 0xFFFFFFF0u, interval), 0u);
}

TEST(GrabSeriesRules, ColourExposuresFollowTheMultipliers) {
  EXPECT_EQ(colour_exposure(1000, 1.5), 1500);
  EXPECT_EQ(colour_exposure(1000, 2.0), 2000);
  EXPECT_EQ(colour_exposure(1, 0.1), 1);            // at least a hundredth
  EXPECT_EQ(colour_exposure(360000, 9.9), 360000);  // at most an hour
}

class AutoGrabSim : public exposure_test::ExposureSim {
 protected:
  // The images go to a drive of their own.
  void use_image_drive() {
    char tmpl[] = "/tmp/tarvek-agrab-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_drive_ = pc::current_drive();
    pc::map_drive('K', dir_.string());
    ASSERT_TRUE(pc::set_current_drive('K' - 'A'));
  }
  void TearDown() override {
    if (!dir_.empty()) {
      pc::set_current_drive(old_drive_);
      std::filesystem::remove_all(dir_);
    }
    ExposureSim::TearDown();
  }
  std::filesystem::path dir_;
  int old_drive_ = 0;
};

TEST_F(AutoGrabSim, EscDuringAnExposureKeepsTheImagesSavedBefore) {
  start("QM-3", 7);  // a small window, quick to read at the camera's 9600 baud
  use_image_drive();
  Settings& s = settings();
  s.Path = "K:\\";
  s.Imaging_time = 2000;
  s.Grab_dark = 0;
  s.Grab_size = 0;
  s.AGrab_name = "STOP";
  s.AGrab_ext = "";
  s.AGrab_type = 0;
  s.AGrab_no = 4;
  s.AGrab_interval = 0;
  ASSERT_TRUE(prepare(kFullFrame));
  // Esc while the second exposure counts down.
  const uint64_t started = clock_.monotonic_ms();
  clock_.snapshot_at.push_back(started + 45000);
  clock_.timed.push_back({started + 45000, pc::key::kEsc});
  auto_grab_run();
  ASSERT_FALSE(clock_.snapshots.empty());
  EXPECT_NE(clock_.snapshots[0].find("Time left"), std::string::npos) << clock_.snapshots[0];
  // Every image before the interrupted one was saved, and nothing after.
  const uint32_t taken = takes();
  ASSERT_GE(taken, 2u);
  ASSERT_LT(taken, 4u);
  for (uint32_t i = 1; i < taken; ++i) EXPECT_TRUE(std::filesystem::exists(dir_ / ("STOP.00" + std::to_string(i)))) << i;
  EXPECT_FALSE(std::filesystem::exists(dir_ / ("STOP.00" + std::to_string(taken))));
  EXPECT_EQ(camera_->firmware().commands_seen(2), 1u);  // the interrupted one was abandoned
  EXPECT_EQ(s.Grab_dark, 0);
  EXPECT_EQ(link_state().link_ok, 1);
  // The saved image is whole: it loads again.
  choose_path("K:\\STOP.001");
  ASSERT_TRUE(load_image(false));
  EXPECT_EQ(image_header().exposure, 2000);
}

}  // namespace
