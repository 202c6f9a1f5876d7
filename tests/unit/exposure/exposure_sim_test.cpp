/*
 * Drives full grabs against the simulated serial camera and checks what ends up in memory, on
 * screen and in the log. It covers light frames in each readout mode with their headers, and dark
 * subtraction in the camera or through block 0 in the PC. It also covers dark reuse, Esc aborts,
 * cover prompts for cameras without a shutter, status polling, uploads, failing downloads,
 * progress boxes, the status line and tones. Each test calls start with a model and mode, then
 * grab, which sets the grab settings, allocates memory and exposes. The firmware's frames and
 * command counts are the reference.
 */
#include <algorithm>
#include <cstring>

#include "core/image_header.h"
#include "pc/speaker.h"
#include "exposure_sim.h"

namespace tarvek {
namespace {

using exposure_test::ExposureSim;

// A compressed line sends a large jump as an absolute value without its low
// two bits.
bool same_pixel(uint16_t got, uint16_t sent) { return got == sent || got == (sent & ~3u); }

// Takes the vector by value because nth_element reorders it. For an even count it returns the
// upper middle element.
uint16_t median(std::vector<uint16_t> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

struct ModeCase {
  int mode, size;
  int rows, columns;  // of the image after the download
};

class LightFrame : public ExposureSim, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(LightFrame, DownloadsEveryRowWithItsSizeAndHeader) {
  const ModeCase& c = GetParam();
  start("QM-3", c.mode);
  ASSERT_EQ(grab(c.size, 0, 100), 0);
  const MemBlock& b = image_buffer().blocks[image_buffer().current_block];
  EXPECT_EQ(image_buffer().current_block, 1);
  EXPECT_EQ(b.lines, c.rows);
  EXPECT_EQ(b.width, c.columns);
  // Row by row, the pixels are the camera's frame of the window (an HRes row
  // is two readout rows side by side).
  const ReadoutWindow& w = readout_window();
  std::vector<uint16_t> px = block_pixels(1);
  // A line can hold several readout rows. With 750 columns from a 375-column window, each line
  // takes two rows, so the line count is the window rows divided by 2.
  ASSERT_EQ(px.size(), size_t(w.rows / (c.columns / w.columns)) * (c.columns));
  for (size_t i = 0; i < px.size(); ++i) {
    // Pixel i maps to window row first_row + i / columns and column first_column + i % columns.
    // This holds even when rows share a line, because the flat order is the same.
    int row = w.first_row + static_cast<int>(i / w.columns), col = w.first_column + static_cast<int>(i % w.columns);
    ASSERT_TRUE(same_pixel(px[i], camera_->firmware().pixel(1, row, col))) << "pixel " << i;
  }
  const ImageHeader& h = image_header();
  EXPECT_EQ(h.height, c.rows);
  EXPECT_EQ(h.width, c.columns);
  EXPECT_EQ(h.exposure, 100);
  EXPECT_EQ(h.each_exposure, 100);
  EXPECT_EQ(h.number_exposures, 1);
  EXPECT_STREQ(h.date, "03/09/26");
  EXPECT_STREQ(h.iso_date, "2026-03-09");
  // The exposure started a moment after the clock was set to 21:30:15.50.
  const ExposureTime& t = exposure_request().start_time;
  EXPECT_EQ(t.hour, 21);
  EXPECT_EQ(t.minute, 30);
  EXPECT_GE(t.second, 15);
  EXPECT_LE(t.second, 20);
  std::string time = header_time_text(t);
  EXPECT_EQ(h.time, time);
  EXPECT_EQ(h.note, "Image taken 03/09/26 at " + time);
  EXPECT_STREQ(h.observer, "Observer's Name");
  EXPECT_STREQ(h.history, "0");
  EXPECT_STREQ(h.user_1, "TARVEK for DOS Version 3.97");
  EXPECT_STREQ(h.user_4, "Y2KYear = 2026");
  EXPECT_EQ(h.camera, 4);
  EXPECT_EQ(h.readout_mode, c.mode);
  const ReadoutMode& m = current_model().modes[static_cast<size_t>(c.mode)];
  EXPECT_EQ(h.e_gain, m.gain);
  EXPECT_EQ(h.x_pixel_size, m.pixel_width);
  EXPECT_EQ(h.y_pixel_size, m.pixel_height);
  EXPECT_EQ(h.focal_length, settings().Focal_length);
  EXPECT_EQ(h.aperture, settings().Area);
  EXPECT_EQ(h.exposure_state, 0x40 | 0x04 | 0x20);  // antiblooming off, low-noise readout
  EXPECT_GT(h.temperature, -60.0);
  EXPECT_LT(h.temperature, 40.0);
  EXPECT_EQ(image_state().image_present, 1);
  EXPECT_EQ(image_state().image_untitled, 1);
  // A fresh grab leaves the image present, untitled and modified.
  EXPECT_EQ(image_state().image_modified, 1);
}

INSTANTIATE_TEST_SUITE_P(Qm3Modes, LightFrame,
                         ::testing::Values(ModeCase{1, kFullFrame, 241, 375}, ModeCase{1, kHalfFrame, 120, 187},
                                           ModeCase{3, kFullFrame, 120, 250}, ModeCase{0, kFullFrame, 120, 750},
                                           ModeCase{5, kFullFrame, 30, 750}, ModeCase{8, kFullFrame, 1, 375}));

TEST_F(ExposureSim, AlsoTakesADarkThenALightFrameThatArrivesDarkSubtracted) {
  start("QM-3", 3);
  // A plain light frame first, to give the uncorrected median.
  ASSERT_EQ(grab(kFullFrame, 0, 500), 0);
  uint16_t plain = median(block_pixels(1));
  uint32_t before = takes();
  ASSERT_EQ(grab(kFullFrame, 1, 500), 0);
  // Grab_dark 1 costs two exposures, one dark and one light.
  EXPECT_EQ(takes(), before + 2);
  std::vector<uint16_t> px = block_pixels(1);
  const ReadoutWindow& w = readout_window();
  // Bias and dark current are gone: the sky sits on the pedestal of 100.
  std::vector<uint16_t> dark;
  for (int r = 0; r < w.rows; ++r)
    for (int c = 0; c < w.columns; ++c) dark.push_back(camera_->firmware().pixel(0, w.first_row + r, c));
  uint16_t corrected = median(px);
  EXPECT_GT(median(dark), 200);
  // The corrected median should equal the plain median minus the dark median plus the pedestal of
  // 100, within 30.
  EXPECT_NEAR(corrected, plain - median(dark) + 100, 30);
  for (size_t i = 0; i < px.size(); i += 97)
    ASSERT_TRUE(same_pixel(px[i], camera_->firmware().pixel(1, w.first_row + int(i / w.columns), int(i % w.columns))));
  EXPECT_STREQ(image_header().history, "R");  // AutoDark
  EXPECT_EQ(dark_record().valid, kDarkInCamera);
}

TEST_F(ExposureSim, OnlyStoresADarkThatALaterAlsoReuses) {
  start("QM-3", 3);
  settings().Reuse_dark[cam::kQM3] = 1;
  // Grab_dark 2 exposes a dark only and stores it in the camera at 300 hundredths.
  ASSERT_EQ(grab(kFullFrame, 2, 300), 0);
  EXPECT_EQ(dark_record().valid, kDarkInCamera);
  EXPECT_EQ(dark_record().exposure_low, 300);
  uint32_t before = takes();
  ASSERT_EQ(grab(kFullFrame, 1, 300), 0);
  EXPECT_EQ(takes(), before + 1) << "only the light frame is exposed";
  // The reused dark still brings the sky down to about the pedestal.
  EXPECT_NEAR(median(block_pixels(1)), 100, 60);
  // A different exposure time needs a new dark.
  before = takes();
  ASSERT_EQ(grab(kFullFrame, 1, 400), 0);
  EXPECT_EQ(takes(), before + 2);
  // Without the setting the dark is never reused.
  settings().Reuse_dark[cam::kQM3] = 0;
  before = takes();
  ASSERT_EQ(grab(kFullFrame, 1, 400), 0);
  EXPECT_EQ(takes(), before + 2);
}

TEST_F(ExposureSim, DarksInThePcGoThroughBlockZero) {
  start("QM-X", 1);
  ASSERT_EQ(grab(kFullFrame, 0, 500), 0);
  uint16_t plain = median(block_pixels(1));
  ASSERT_EQ(grab(kFullFrame, 1, 500), 0);
  EXPECT_EQ(dark_record().valid, kDarkInPc);
  EXPECT_EQ(image_buffer().dark_block_lost, 0);
  const MemBlock& dark = image_buffer().blocks[kDarkBlock];
  // The PC dark keeps the camera's full frame size, 256 rows of 384 columns.
  EXPECT_EQ(dark.lines, 256);
  EXPECT_EQ(dark.width, 384);
  std::vector<uint16_t> d = block_pixels(kDarkBlock);
  for (size_t i = 0; i < d.size(); i += 89) ASSERT_TRUE(same_pixel(d[i], camera_->firmware().pixel(0, int(i / 384), int(i % 384))));
  EXPECT_EQ(image_buffer().current_block, 1);
  uint16_t corrected = median(block_pixels(1));
  EXPECT_LT(corrected, plain);
  EXPECT_NEAR(corrected, 100, 60);

  // "Only" leaves its dark in block 0 for a later "Also".
  settings().Reuse_dark[cam::kQMX] = 1;
  ASSERT_EQ(grab(kFullFrame, 2, 200), 0);
  // A dark-only grab leaves block 0 as the current block.
  EXPECT_EQ(image_buffer().current_block, 0);
  EXPECT_EQ(dark_record().valid, kDarkInPc);
  uint32_t before = takes();
  ASSERT_EQ(grab(kFullFrame, 1, 200), 0);
  EXPECT_EQ(takes(), before + 1);
  EXPECT_EQ(image_buffer().current_block, 1);
  EXPECT_NEAR(median(block_pixels(1)), 100, 60);
  // Freeing block 0 tells the dark record that the PC dark is gone.
  block_free(kDarkBlock);
  image_buffer().dark_block_lost = 1;
  // Only at this allocation is dark_block_lost seen and the PC dark record cleared.
  ASSERT_TRUE(alloc_image(kFullFrame, 1, 0, false, 0));
  EXPECT_EQ(dark_record().valid, kNoDark);
}

TEST_F(ExposureSim, EscDuringTheCountdownEndsTheExposureAndTheCameraStaysUsable) {
  start("QM-3", 1);
  // Esc arrives 3 s into a 10 s exposure.
  clock_.timed.push_back({clock_.monotonic_ms() + 3000, pc::key::kEsc});
  EXPECT_EQ(grab(kFullFrame, 0, 1000), err::kUserAbort);
  // Command 2 was sent exactly once and the firmware is back to Idle, so the next grab works
  // without a reset.
  EXPECT_EQ(camera_->firmware().commands_seen(2), 1u);
  EXPECT_EQ(camera_->firmware().phase(), sim::Firmware::Phase::Idle);
  EXPECT_EQ(pc::keyboard().pending(), 0);
  EXPECT_EQ(link_state().link_ok, 1);
  EXPECT_EQ(grab(kFullFrame, 0, 100), 0);
  EXPECT_EQ(image_state().image_present, 1);
}

TEST_F(ExposureSim, CameraWithoutShutterAsksForTheCoverAndUncover) {
  start("QM-1X", 0);
  // Two Enters: one answers the cover prompt and one the uncover prompt.
  clock_.keys = {pc::key::kEnter, pc::key::kEnter};
  ASSERT_EQ(grab(kFullFrame, 1, 200), 0);
  EXPECT_TRUE(clock_.keys.empty()) << "both prompts took their key";
  ASSERT_EQ(clock_.screens.size(), 2u);
  EXPECT_NE(clock_.screens[0].find("Please cover the telescope and hit any key."), std::string::npos);
  EXPECT_NE(clock_.screens[0].find(" Hit Esc to Abort "), std::string::npos);
  EXPECT_NE(clock_.screens[1].find("Please uncover the telescope and hit any key."), std::string::npos);
  EXPECT_FALSE(telescope_covered());
  EXPECT_EQ(takes(), 2u);
  EXPECT_EQ(image_header().height, 164);
  EXPECT_EQ(image_header().width, 192);

  // A dark frame only: cover, and the telescope stays covered for the next one.
  ASSERT_EQ((clock_.keys = {pc::key::kEnter}, grab(kFullFrame, 2, 200)), 0);
  EXPECT_TRUE(telescope_covered());
  // The telescope is still covered, so no key is needed, and the total comes to 4 exposures.
  ASSERT_EQ(grab(kFullFrame, 2, 200), 0);
  EXPECT_EQ(takes(), 4u);
}

TEST_F(ExposureSim, EscAtTheCoverPromptAbortsBeforeTheExposure) {
  start("QM-1X", 0);
  clock_.keys = {pc::key::kEsc};
  // Esc at the first prompt aborts before any exposure and does not mark the telescope covered.
  EXPECT_EQ(grab(kFullFrame, 1, 200), err::kUserAbort);
  EXPECT_EQ(takes(), 0u);
  EXPECT_FALSE(telescope_covered());
  clock_.keys = {pc::key::kEnter};
  settings().Grab_dark = 0;
  EXPECT_EQ(grab(kFullFrame, 0, 200), 0);
}

TEST_F(ExposureSim, StatusPollsOfAThrottledCameraAreSixTicksApart) {
  start("QM-3", 3);
  uint32_t start_tick = read_ticks();
  // A 10 s exposure leaves time for many status polls.
  ASSERT_EQ(grab(kFullFrame, 0, 1000), 0);
  uint32_t elapsed = read_ticks() - start_tick;
  uint32_t polls = camera_->firmware().commands_seen(5);
  EXPECT_GE(polls, 10u);
  // n polls at least 6 ticks apart span (n - 1) x 6 ticks or more.
  EXPECT_LE((polls - 1) * 6, elapsed);
  EXPECT_EQ(camera_->firmware().head_offset(), settings().Head_offset);
}

TEST_F(ExposureSim, UploadedRowsComeBackFromTheCamera) {
  start("QM-3", 1);
  std::vector<uint16_t> row(375);
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint16_t>(1000 + 37 * i);
  row[100] = 60000;  // a jump the compressed form sends as an absolute value
  for (bool compressed : {true, false}) {
    // Row 5 goes compressed and row 6 uncompressed, so each form is checked on its own row.
    int frame_row = compressed ? 5 : 6;
    ASSERT_EQ(upload_line(0, frame_row, 0, 375, compressed, row.data()), 0);
    for (int c = 0; c < 375; ++c)
      ASSERT_TRUE(same_pixel(camera_->firmware().pixel(0, frame_row, c), row[size_t(c)])) << compressed << " " << c;
  }
  EXPECT_EQ(camera_->firmware().pixel(0, 6, 100), 60000) << "uncompressed rows are exact";
}

TEST_F(ExposureSim, ALineThatKeepsFailingStopsTheDownloadAndLeavesNoImage) {
  // Every Get Line is refused half the time: sooner or later one is refused
  // four times running (the line receiver sees no reply, only a time-out).
  start("QM-3", 1, "nak=0.5,only=7");
  EXPECT_EQ(grab(kFullFrame, 0, 100), err::kTimeOut);
  EXPECT_EQ(image_state().image_present, 0);
  EXPECT_GT(camera_->firmware().commands_seen(7), 4u) << "some rows were read first";
}

bool contains(const std::vector<std::string>& texts, const std::string& what) {
  for (const auto& t : texts)
    if (t.find(what) != std::string::npos) return true;
  return false;
}

TEST_F(ExposureSim, CountdownBoxFromThreeSecondsAndTheProgressBoxes) {
  // Bytes take their time on the wire, so the download lasts long enough to be seen.
  camera_options.pace_at_baud = true;
  start("QM-3", 1);
  for (int32_t hundredths : {299, 300}) {
    clock_.snapshots.clear();
    // A screen snapshot every 50 ms of the fake clock for 15 s, which outlasts exposure and
    // download.
    for (uint64_t t = 0; t < 15000; t += 50) clock_.snapshot_at.push_back(clock_.monotonic_ms() + t);
    // Cleared first, so log_lines holds only this grab's messages.
    clear_log();
    ASSERT_EQ(grab(kFullFrame, 0, hundredths), 0);
    clock_.snapshot_at.clear();
    EXPECT_TRUE(contains(log_lines(), "Taking light exposure...")) << hundredths;
    bool box = contains(clock_.snapshots, "Starting a 3.00 second light exposure.");
    // 299 hundredths is just under the 3 s at which the countdown box appears.
    EXPECT_EQ(box, hundredths == 300);
    EXPECT_EQ(contains(clock_.snapshots, "Time left:  0:03"), hundredths == 300);
    EXPECT_TRUE(contains(clock_.snapshots, "Downloading image..."));
  }
  // These snapshots are from the 300-hundredth run, the last of the loop.
  EXPECT_TRUE(contains(clock_.snapshots, "Time left:  0:01")) << "the countdown runs";
  EXPECT_FALSE(info_is_open());
  // After the grab returns, the progress box is closed and its text is gone from the screen.
  EXPECT_EQ(pc::text_screen().text().find("Downloading image..."), std::string::npos) << "the box is closed";
  EXPECT_TRUE(contains(clock_.snapshots, "Digitizing image..."));
}

TEST_F(ExposureSim, StatusLineNamesAReusedDark) {
  start("QM-3", 3);
  settings().Reuse_dark[cam::kQM3] = 1;
  ASSERT_EQ(grab(kFullFrame, 1, 100), 0);
  // The first grab has no stored dark yet, so it exposes one and keeps it; only the second grab
  // reuses it.
  EXPECT_FALSE(contains(log_lines(), "Reusing Dark Frame stored in Camera."));
  ASSERT_EQ(grab(kFullFrame, 1, 100), 0);
  EXPECT_TRUE(contains(log_lines(), "Reusing Dark Frame stored in Camera."));
}

TEST_F(ExposureSim, HalfFrameOfACameraThatKeepsTheFullWidthIsTheLowerHalf) {
  start("QM-1X", 0);
  clock_.keys = {pc::key::kEnter};  // no shutter: the prompt to uncover comes first
  ASSERT_EQ(grab(kHalfFrame, 0, 100), 0);
  const ReadoutWindow& w = readout_window();
  // The lower half of the 164-row frame: rows 82..163, all 192 columns.
  EXPECT_EQ(w.first_row, 82);
  EXPECT_EQ(w.rows, 82);
  EXPECT_EQ(w.first_column, 0);
  EXPECT_EQ(w.columns, 192);
  EXPECT_EQ(exposure_request().top, 82);
  EXPECT_EQ(image_header().height, 82);
  EXPECT_EQ(image_header().width, 192);
  std::vector<uint16_t> px = block_pixels(1);
  for (size_t i = 0; i < px.size(); i += 13)
    ASSERT_TRUE(same_pixel(px[i], camera_->firmware().pixel(1, 82 + int(i / 192), int(i % 192))));
}

// Frequencies of the recorded tones in order; a 0 is a pause.
std::vector<int> tones() {
  std::vector<int> hz;
  for (const pc::Tone& t : pc::speaker().recorded()) hz.push_back(t.hz);
  return hz;
}

TEST_F(ExposureSim, TonesAtTheStartTheEndAndTheCompletion) {
  // The start tone rises from 440 to 880 and the end tone falls back. Completion is three 440
  // beeps with pauses, then 349.
  const std::vector<int> start_tone = {440, 880, 0}, end_tone = {880, 440, 0}, done = {440, 0, 440, 0, 440, 0, 349};
  auto joined = [](std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // The QM-3 sounds the end of the exposure at once; the QM-X after its download.
  for (const char* model : {"QM-3", "QM-X"}) {
    start(model, std::string(model) == "QM-3" ? 3 : 1);
    settings().Annunciator_on = 1;
    pc::speaker().start_recording();
    ASSERT_EQ(grab(kFullFrame, 0, 100), 0);
    EXPECT_EQ(tones(), joined({start_tone, end_tone, done})) << model;
    // A dark frame has neither start nor end tone.
    pc::speaker().start_recording();
    ASSERT_EQ(grab(kFullFrame, 2, 100), 0);
    EXPECT_EQ(tones(), done) << model;
    // Tears down explicitly so start can rebuild everything for the next model.
    TearDown();
  }
  start("QM-3", 3);
  pc::speaker().start_recording();
  ASSERT_EQ(grab(kFullFrame, 0, 100), 0);
  // With Annunciator_on left at its default, no tone is recorded.
  EXPECT_TRUE(tones().empty()) << "silent without Annunciator_on";
}

}  // namespace
}  // namespace tarvek
