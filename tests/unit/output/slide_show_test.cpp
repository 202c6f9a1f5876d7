// Slide shows: scripts written and read back, and shows played on a fake
// clock: the first slide's extra time, the interval, pause, skip and Esc,
// looping, and a script naming an image that is gone.
#include <gtest/gtest.h>

#include <cstring>

#include "display/display.h"
#include "output/slide_show.h"
#include "pc/graphics.h"
#include "pc/video.h"
#include "unit/files/files_fixture.h"
#include "ui/status.h"

namespace {

using testing_support::TypingFilesTest;

// A native image as the camera program wrote it: the header block, then
// 16-bit pixels, uncompressed.
std::vector<uint8_t> native_image(const std::string& note, uint16_t level) {
  std::string text =
      "QM-4 Image\n\rFile_version = 3\n\rData_version = 1\n\rExposure = 100\n\rFocal_length = 80\n\r"
      "Aperture = 12\n\rResponse_factor = 2\n\rNote = " + note + "\n\rBackground = 0\n\rRange = 4096\n\rHeight = 4\n\r"
      "Width = 6\n\rDate = 01/02/03\n\rTime = 04:05:06\n\rExposure_state = 0\n\rTemperature = 0\n\r"
      "Number_exposures = 1\n\rEach_exposure = 100\n\rHistory = 0\n\rObserver = -\n\rX_pixel_size = 0.009\n\r"
      "Y_pixel_size = 0.009\n\rPedestal = 100\n\rE_gain = 2\n\rEnd\n\r\x1a";
  std::vector<uint8_t> bytes(2048, 0);
  std::memcpy(bytes.data(), text.data(), text.size());
  for (int i = 0; i < 24; ++i) {
    bytes.push_back(static_cast<uint8_t>(level & 0xFF));
    bytes.push_back(static_cast<uint8_t>(level >> 8));
  }
  return bytes;
}

// Records when each slide's image was loaded (the image's name changes).
class SlideClock : public testing_support::TypingClock {
 public:
  void sleep_ms(int ms) override {
    const std::string& name = tarvek::image_state().image_name;
    if (name != last_) {
      last_ = name;
      loads.push_back({name, monotonic_ms()});
    }
    TypingClock::sleep_ms(ms);
  }
  struct Load {
    std::string name;
    uint64_t at_ms;
  };
  std::vector<Load> loads;

 private:
  std::string last_;
};

constexpr double kTickMs = 1000.0 / 18.2065;

class SlideShow : public TypingFilesTest {
 protected:
  void SetUp() override {
    TypingFilesTest::SetUp();
    clock_.set(pc::Date{2026, 3, 14}, 21, 30, 0);
    pc::install_clock(&clock_);
    tarvek::reset_tick_state();
    pc::video().configure(pc::VideoConfig{});
    tarvek::clear_display_state();
    tarvek::graphics_state() = tarvek::GraphicsState{};
    tarvek::register_drivers();
    ASSERT_TRUE(tarvek::detect_adapter());
    write_host("A.QM4", native_image("Andromeda", 1000));
    write_host("B.QM4", native_image("Bode", 2000));
    write_host("C.QM4", native_image("Cigar", 3000));
  }
  void TearDown() override {
    pc::graphics::close();
    tarvek::graphics_state().graphics_on = false;
    pc::video().configure(pc::VideoConfig{});
    TypingFilesTest::TearDown();
  }
  void script(const std::string& name, const std::vector<std::string>& lines) {
    tarvek::SlideScriptWriter w;
    ASSERT_TRUE(w.create("D:\\" + name));
    for (const auto& l : lines) ASSERT_TRUE(w.add(l));
    ASSERT_TRUE(w.close());
  }
  void press_at(uint64_t ms_after_start, uint16_t key) { clock_.timed.push_back({start_ + ms_after_start, key}); }
  // Plays and returns the time the show took.
  uint64_t play(const std::string& name, double interval, bool loop = false) {
    start_ = clock_.monotonic_ms();
    EXPECT_TRUE(tarvek::play_slide_show("D:\\" + name, {interval, loop, true}));
    return clock_.monotonic_ms() - start_;
  }
  // When the named image was loaded (ms after the start), or -1.
  double loaded(const std::string& name, int nth = 0) const {
    for (const auto& l : clock_.loads)
      if (l.name == name && nth-- == 0) return static_cast<double>(l.at_ms - start_);
    return -1;
  }
  bool logged(const std::string& line) const {
    for (const auto& l : tarvek::log_lines())
      if (l == line) return true;
    return false;
  }
  SlideClock clock_;
  uint64_t start_ = 0;
};

TEST_F(SlideShow, ScriptIsWrittenAsDosTextAndReadBack) {
  script("SHOW.SLD", {"D:\\A.QM4", "D:\\B.QM4", "D:\\C.QM4"});
  auto bytes = read_host("SHOW.SLD");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "D:\\A.QM4\r\nD:\\B.QM4\r\nD:\\C.QM4\r\n");
  // A script from elsewhere: a plain line end, and a line too long.
  std::string longer(90, 'X');
  write_host("OTHER.SLD", std::vector<uint8_t>{'A', '\n', 'B', '\r', '\n'});
  {
    std::string t = longer + "\nZ";
    write_host("LONG.SLD", std::vector<uint8_t>(t.begin(), t.end()));
  }
  FILE* f = pc::dos_fopen("D:\\OTHER.SLD", "rb");
  ASSERT_NE(f, nullptr);
  std::string line;
  std::vector<std::string> got;
  while (tarvek::read_slide_line(f, line)) got.push_back(line);
  std::fclose(f);
  EXPECT_EQ(got, (std::vector<std::string>{"A", "B"}));
  f = pc::dos_fopen("D:\\LONG.SLD", "rb");
  ASSERT_NE(f, nullptr);
  got.clear();
  while (tarvek::read_slide_line(f, line)) got.push_back(line);
  std::fclose(f);
  EXPECT_EQ(got, (std::vector<std::string>{std::string(79, 'X'), "Z"}));
}

TEST_F(SlideShow, ThreeSlidesKeepTheirTimes) {
  script("SHOW.SLD", {"D:\\A.QM4", "D:\\B.QM4", "D:\\C.QM4"});
  uint64_t took = play("SHOW.SLD", 1.0);
  // A shows at once and stays 18 + 27 ticks; B is loaded meanwhile and shows
  // then, C is loaded as B shows and follows 18 ticks later, and C stays 18.
  EXPECT_NEAR(loaded("B.QM4"), 0, kTickMs);
  EXPECT_NEAR(loaded("C.QM4"), 45 * kTickMs, kTickMs + 5);
  EXPECT_NEAR(static_cast<double>(took), 81 * kTickMs, kTickMs + 5);
  EXPECT_TRUE(logged("Slide show complete."));
  EXPECT_FALSE(tarvek::image_state().image_present) << "the last slide is no image of the user's";
  EXPECT_FALSE(tarvek::graphics_active());
  EXPECT_TRUE(alerts_.empty());
}

TEST_F(SlideShow, NoIntervalStillHoldsTheFirstSlide) {
  script("SHOW.SLD", {"D:\\A.QM4", "D:\\B.QM4", "D:\\C.QM4"});
  uint64_t took = play("SHOW.SLD", 0.0);
  // A stays 27 ticks; B and C follow as fast as they load.
  EXPECT_NEAR(static_cast<double>(took), 27 * kTickMs, kTickMs + 5);
  EXPECT_EQ(tarvek::image_state().image_name, "C.QM4") << "every slide was shown";
}

TEST_F(SlideShow, SpacePausesUntilTheNextKey) {
  script("SHOW.SLD", {"D:\\A.QM4", "D:\\B.QM4", "D:\\C.QM4"});
  press_at(500, pc::key::kSpace);
  press_at(20000, pc::key::kSpace);
  play("SHOW.SLD", 1.0);
  // A stays on the screen from 0.5 s until the second Space, then B shows
  // at once (and C is loaded).
  EXPECT_NEAR(loaded("C.QM4"), 20000, kTickMs);
  EXPECT_TRUE(logged("Slide show complete."));
}

TEST_F(SlideShow, AnyOtherKeyShowsTheNextSlideAtOnce) {
  script("SHOW.SLD", {"D:\\A.QM4", "D:\\B.QM4", "D:\\C.QM4"});
  press_at(500, pc::key::from_char('x'));
  play("SHOW.SLD", 5.0);
  EXPECT_NEAR(loaded("C.QM4"), 500, kTickMs);
}

TEST_F(SlideShow, EscEndsTheShow) {
  script("SHOW.SLD", {"D:\\A.QM4", "D:\\B.QM4", "D:\\C.QM4"});
  press_at(500, pc::key::kEsc);
  uint64_t took = play("SHOW.SLD", 5.0);
  EXPECT_LT(took, 600u);
  EXPECT_LT(loaded("C.QM4"), 0) << "C was never loaded";
  EXPECT_TRUE(logged("Slide show complete."));
  EXPECT_FALSE(tarvek::graphics_active());
}

TEST_F(SlideShow, LoopStartsAgainUntilEsc) {
  script("SHOW.SLD", {"D:\\A.QM4", "D:\\B.QM4"});
  press_at(10000, pc::key::kEsc);
  play("SHOW.SLD", 1.0, true);
  // A (45 ticks), B (18), A, B, ... until Esc at 10 s: A is loaded again as
  // B shows, and again 36 ticks later.
  EXPECT_NEAR(loaded("A.QM4", 0), 45 * kTickMs, kTickMs + 5);
  EXPECT_NEAR(loaded("A.QM4", 1), 81 * kTickMs, kTickMs + 5);
  EXPECT_TRUE(logged("Slide show complete."));
}

TEST_F(SlideShow, MissingImageStopsTheShowAndNamesIt) {
  script("SHOW.SLD", {"D:\\A.QM4", "D:\\GONE.QM4", "D:\\C.QM4"});
  play("SHOW.SLD", 1.0);
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0],
            "The file \"D:\\GONE.QM4\" could not be found or was not a valid image file. Perhaps the images have "
            "been moved and the script needs to be re-made.");
  EXPECT_LT(loaded("C.QM4"), 0);
  EXPECT_FALSE(logged("Slide show complete."));
  EXPECT_FALSE(tarvek::image_state().image_present);
  EXPECT_FALSE(tarvek::graphics_active());
}

TEST_F(SlideShow, EmptyScriptEndsAtOnceEvenWhenLooping) {
  write_host("EMPTY.SLD", {});
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "loop" : "once");
    uint64_t took = play("EMPTY.SLD", 1.0, loop);
    EXPECT_EQ(took, 0u);
    EXPECT_TRUE(logged("Slide show complete."));
  }
}

TEST(SlideNote, WideNoteIsCutToTheScreenEndingInDots) {
  EXPECT_EQ(tarvek::fit_slide_note("Orion", 8, 640), "Orion");
  const std::string wide(100, 'N');
  std::string cut = tarvek::fit_slide_note(wide, 8, 640);
  ASSERT_EQ(cut.size(), 80u);
  EXPECT_EQ(cut.substr(0, 77), std::string(77, 'N'));
  EXPECT_EQ(cut.substr(77), "...");
  EXPECT_EQ(tarvek::fit_slide_note(std::string(80, 'N'), 8, 640), std::string(80, 'N')) << "exactly the width";
}

}  // namespace
