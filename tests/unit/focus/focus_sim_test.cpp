// Focus mode against the simulated camera: the frames of each frame mode,
// the peak through focus, the star window following a drifting star, the
// keys; and the geometry of its windows.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "../exposure/exposure_sim.h"
#include "display/viewer.h"
#include "camera/exposure.h"
#include "display/display.h"
#include "display/graphics_menu.h"
#include "focus/focus.h"
#include "menu/grab_series.h"
#include "pc/dosfs.h"
#include "pc/graphics.h"
#include "pc/video.h"

namespace tarvek {
namespace {

class FocusSim : public exposure_test::ExposureSim {
 protected:
  void begin(int frame_mode, int update_mode = focus_update::kAuto, bool auto_grab = false) {
    start("QM-3", 0);
    pc::video().configure(pc::VideoConfig{});
    clear_display_state();
    graphics_state() = GraphicsState{};
    register_drivers();
    Settings& s = settings();
    s.Video_card = 4;
    s.Imaging_time = 10;
    s.Auto_contrast = 1;
    s.Focus_frame_mode = static_cast<int16_t>(frame_mode);
    s.Focus_update = static_cast<int16_t>(update_mode);
    ASSERT_TRUE(detect_adapter());
    select_resolution(2, false);
    ASSERT_TRUE(alloc_image(kFullFrame, camera_info().readout_mode, 1, false, 0));
    ASSERT_TRUE(start_focus(auto_grab));
  }
  void TearDown() override {
    if (focus_state().active) focus_exit();
    pc::graphics::close();
    graphics_state().graphics_on = false;
    program_mode() = ProgramMode::Menu;
    ExposureSim::TearDown();
  }
  // Steps until the next light frame is on the screen (step 9 done).
  CameraError next_frame() {
    FocusState& f = focus_state();
    for (int i = 0; i < 200000; ++i) {
      const int before = f.step;
      CameraError e = focus_step();
      if (e != 0) return e;
      if (before == 9 && !f.taking_dark && f.step != 1) return 0;
      if (before == 9 && f.frame_mode == focus_frame::kSpot && f.frame_stage == focus_stage::kStar &&
          !f.taking_dark)
        return 0;
    }
    ADD_FAILURE() << "no frame";
    return -99;
  }
  const MemBlock& shown() { return current_image_block(); }
  const ReadoutMode& mode() { return *exposure_readout_mode(); }
};

TEST_F(FocusSim, FullFramesComeOneAfterAnotherWithTheirPeak) {
  begin(focus_frame::kFull);
  ASSERT_EQ(next_frame(), 0);
  EXPECT_EQ(program_mode(), ProgramMode::Focus);
  EXPECT_EQ(shown().width, mode().image_width);
  EXPECT_EQ(shown().lines, mode().image_height);
  const uint32_t first = takes();
  EXPECT_GE(first, 2u);  // the dark frame, then the light frame
  const uint16_t peak = focus_state().peak;
  EXPECT_GT(peak, 100);
  // The peak readout is the brightest pixel of the frame shown.
  uint16_t brightest = 0;
  for (uint16_t v : block_pixels(image_buffer().current_block)) brightest = std::max(brightest, v);
  EXPECT_EQ(peak, brightest);
  ASSERT_EQ(next_frame(), 0);
  EXPECT_EQ(takes(), first + 1);  // no second dark
  EXPECT_EQ(graphics_menu().kind, menu_kind::kFocus);
  EXPECT_TRUE(focus_key(gkey::kEscCode));
}

TEST_F(FocusSim, PeakRisesToBestFocusAndFallsAgain) {
  camera_options.world.mount.drift_ra = camera_options.world.mount.drift_dec = 0.0;
  camera_options.world.mount.pe_amplitude = 0.0;
  begin(focus_frame::kFull);
  std::vector<int> peaks;
  for (int position = -3; position <= 3; ++position) {
    SCOPED_TRACE(position);
    camera_->firmware().optics().defocus_arcsec = 4.0 * std::abs(position);
    ASSERT_EQ(next_frame(), 0);
    peaks.push_back(focus_state().peak);
  }
  RecordProperty("peaks", ::testing::PrintToString(peaks));
  for (int i = 0; i < 3; ++i) {
    EXPECT_LT(peaks[i], peaks[i + 1]) << "towards focus, step " << i;
    EXPECT_GT(peaks[i + 3], peaks[i + 4]) << "past focus, step " << i;
  }
}

TEST_F(FocusSim, PlanetStartsWholeThenReadsTheWindowTheUserPlaced) {
  begin(focus_frame::kPlanet);
  settings().Resolution_mode[cam::kQM3] = 2;  // Low, not "Auto": the window keeps its resolution
  ASSERT_EQ(next_frame(), 0);
  FocusState& f = focus_state();
  const int w = mode().image_width, h = mode().image_height;
  EXPECT_EQ(shown().width, w);
  EXPECT_EQ(f.frame_stage, focus_stage::kPlacing);
  EXPECT_EQ(f.planet, (FrameWindow{static_cast<uint16_t>(3 * h / 8), static_cast<uint16_t>(h / 4),
                                   static_cast<uint16_t>(3 * w / 8), static_cast<uint16_t>(w / 4)}));
  // The arrows move it by 1, the keypad by 10; frames wait meanwhile.
  const uint32_t before = takes();
  focus_key(pc::key::kRight >> 8);
  focus_key(gkey::of_char('2'));
  for (int i = 0; i < 50; ++i) ASSERT_EQ(focus_step(), 0);
  EXPECT_EQ(takes(), before);
  EXPECT_EQ(f.planet.left, 3 * w / 8 + 1);
  EXPECT_EQ(f.planet.top, 3 * h / 8 + 10);
  focus_key(gkey::of_char('l'));
  EXPECT_EQ(f.frame_stage, focus_stage::kWindowInUse);
  ASSERT_EQ(next_frame(), 0);
  EXPECT_EQ(shown().width, w / 4);
  EXPECT_EQ(shown().lines, h / 4);
  EXPECT_EQ(exposure_request().left, 3 * w / 8 + 1);
  EXPECT_EQ(exposure_request().top, 3 * h / 8 + 10);
}

TEST_F(FocusSim, PlanetWindowWithAutoResolutionReadsAtHighAndComesBack) {
  begin(focus_frame::kPlanet);
  Settings& s = settings();
  s.Auto_contrast = 0;
  s.Contrast_background = 700;
  s.Contrast_range = 6000;
  ASSERT_EQ(next_frame(), 0);
  FocusState& f = focus_state();
  const int low_mode = camera_info().readout_mode;
  const FrameWindow placed = f.planet;
  focus_key(gkey::of_char('l'));
  const CameraModel& m = current_model();
  EXPECT_NE(camera_info().readout_mode, low_mode);
  EXPECT_EQ(f.planet.left, static_cast<int>(placed.left * m.track_factor_x));
  EXPECT_EQ(f.planet.width, static_cast<int>(placed.width * m.track_factor_x));
  EXPECT_EQ(f.planet.top, static_cast<int>(placed.top * m.track_factor_y));
  EXPECT_EQ(f.planet.height, static_cast<int>(placed.height * m.track_factor_y));
  // The manual contrast follows the plate factor (6 on the QM-3).
  EXPECT_EQ(s.Contrast_background, (700 - 100) / 6 + 100);
  EXPECT_EQ(s.Contrast_range, 1000);
  ASSERT_EQ(next_frame(), 0);
  EXPECT_EQ(shown().width, f.planet.width);
  // Esc leaves the window first: Low resolution, the window as placed, the contrast back.
  EXPECT_TRUE(focus_key(gkey::kEscCode));
  EXPECT_EQ(camera_info().readout_mode, low_mode);
  EXPECT_EQ(f.planet, placed);
  EXPECT_EQ(s.Contrast_background, 700);
  EXPECT_EQ(s.Contrast_range, 6000);
}

TEST_F(FocusSim, SpotReadsThirtyByThirtyAroundTheStarAndFollowsItsDrift) {
  // A fast drift: several pixels between frames.
  camera_options.world.mount.drift_ra = 3.0;
  camera_options.world.mount.drift_dec = 2.0;
  begin(focus_frame::kSpot);
  FocusState& f = focus_state();
  int first_left = -1, first_top = -1;
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(next_frame(), 0);
    EXPECT_EQ(shown().width, kStarWindow);
    EXPECT_EQ(shown().lines, kStarWindow);
    // The star stays near the middle of the window the camera found it in.
    EXPECT_NEAR(f.peak_x, kStarWindow / 2, 4);
    EXPECT_NEAR(f.peak_y, kStarWindow / 2, 4);
    // Every pixel was exposed: the window read is the window taken.
    const std::vector<uint16_t> px = block_pixels(image_buffer().current_block);
    EXPECT_GT(*std::min_element(px.begin(), px.end()), 50);
    if (i == 0) first_left = f.star_left, first_top = f.star_top;
  }
  EXPECT_TRUE(f.star_left != first_left || f.star_top != first_top) << "the window moved with the star";
}

TEST_F(FocusSim, ManualContrastDrawsRowsAsTheyArrive) {
  begin(focus_frame::kFull);
  settings().Auto_contrast = 0;
  settings().Contrast_background = 0;
  settings().Contrast_range = 200;  // the sky comes out bright
  FocusState& f = focus_state();
  // To the middle of the first light frame's download.
  for (int i = 0; i < 200000 && !(f.step == 8 && !f.taking_dark && f.row >= readout_window().rows / 2); ++i)
    ASSERT_EQ(focus_step(), 0);
  ASSERT_TRUE(f.progressive);
  const DisplayView v = current_view();
  auto lit = [&](int y) {
    int n = 0;
    for (int x = v.left; x < v.left + v.width; ++x) n += pc::graphics::get_pixel(x, y) != 0;
    return n;
  };
  EXPECT_GT(lit(v.top + 2), v.width / 2);                 // arrived rows are drawn
  EXPECT_EQ(lit(v.top + v.height - 2), 0);                // the rest is still to come
  ASSERT_EQ(next_frame(), 0);
  EXPECT_GT(lit(v.top + v.height - 2), v.width / 2);
}

// A camera whose star window is found by the program (no in-camera search):
// the window follows the star until the hold is switched on, then stays, and
// the relays bring the star back.
class FocusSimPcSpot : public FocusSim {
 protected:
  void TearDown() override {
    model_for_update(cam::kQM3).throttle_status = true;
    FocusSim::TearDown();
  }
};

TEST_F(FocusSimPcSpot, WindowFollowsTheStarThenStarHoldPulsesTheRelays) {
  camera_options.world.mount.drift_ra = 3.0;
  camera_options.world.mount.drift_dec = 2.0;
  begin(focus_frame::kSpot);
  model_for_update(cam::kQM3).throttle_status = false;
  FocusState& f = focus_state();
  f.frame_stage = focus_stage::kLocate;
  apply_focus_resolution(f);
  ASSERT_EQ(next_frame(), 0);  // the locating frame, then the first star window
  ASSERT_EQ(f.frame_stage, focus_stage::kStar);
  int moves = 0, last_left = f.star_left, last_top = f.star_top;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(next_frame(), 0);
    EXPECT_EQ(shown().width, kStarWindow);
    moves += f.star_left != last_left || f.star_top != last_top;
    last_left = f.star_left, last_top = f.star_top;
  }
  EXPECT_GT(moves, 0) << "the window follows the drifting star";
  // The hold, with a calibration that found all four directions: the next
  // frame takes the reference, later ones pulse relays.
  settings().Active_dirs = 0;
  const size_t pulses_before = camera_->firmware().mount().pulses().size();
  focus_key(gkey::of_char('/'));
  ASSERT_TRUE(f.star_hold);
  ASSERT_EQ(next_frame(), 0);
  const int held_left = f.star_left, held_top = f.star_top;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(next_frame(), 0);
  EXPECT_EQ(f.star_left, held_left);
  EXPECT_EQ(f.star_top, held_top);
  int pulsed = 0;
  const auto& pulses = camera_->firmware().mount().pulses();
  for (size_t i = pulses_before; i < pulses.size(); ++i)
    for (int r = 0; r < 4; ++r) pulsed += pulses[i].hundredths[static_cast<size_t>(r)] > 0;
  EXPECT_GT(pulsed, 0) << "relay moves were sent";
}

TEST_F(FocusSim, DimReadsTheBinnedFrame) {
  begin(focus_frame::kFull);
  ASSERT_EQ(next_frame(), 0);
  const int full_w = shown().width;
  focus_key(gkey::of_char('d'));
  ASSERT_EQ(next_frame(), 0);
  EXPECT_LE(shown().width, full_w);
  EXPECT_EQ(focus_state().frame_mode, focus_frame::kDim);
}

TEST_F(FocusSim, ManualUpdateWaitsForSpace) {
  begin(focus_frame::kFull, focus_update::kManual);
  ASSERT_EQ(next_frame(), 0);
  const uint32_t before = takes();
  for (int i = 0; i < 100; ++i) ASSERT_EQ(focus_step(), 0);
  EXPECT_EQ(takes(), before);
  EXPECT_TRUE(focus_state().paused);
  focus_key(gkey::of_char(' '));
  ASSERT_EQ(next_frame(), 0);
  EXPECT_EQ(takes(), before + 1);
  // "u" turns Manual into Auto.
  focus_key(gkey::of_char('u'));
  EXPECT_EQ(focus_state().update_mode, focus_update::kAuto);
}

TEST(FocusGeometry, PlanetWindowKeepsTwentyPixelsInsideTheFrame) {
  const FrameWindow w = initial_planet_window(375, 241);
  EXPECT_EQ(w, (FrameWindow{90, 60, 140, 93}));
  // Upper-left handle moved right until the width would drop below 20.
  FrameWindow narrow = move_planet_window(w, PlanetHandle::Upper, 500, 0, 375, 241);
  EXPECT_EQ(narrow.width, 20);
  EXPECT_EQ(narrow.left + narrow.width, w.left + w.width);
  FrameWindow moved = move_planet_window(w, PlanetHandle::Center, -1000, 1000, 375, 241);
  EXPECT_EQ(moved.left, 0);
  EXPECT_EQ(moved.top + moved.height, 241);
  FrameWindow lower = move_planet_window(w, PlanetHandle::Lower, 1000, -1000, 375, 241);
  EXPECT_EQ(lower.left + lower.width, 375);
  EXPECT_EQ(lower.height, 20);
}

TEST(FocusGeometry, LargeStepAndStarWindow) {
  EXPECT_EQ(large_step(false, 241, 375), 1);
  EXPECT_EQ(large_step(true, 241, 375), 10);   // 5 x ceil(616 / 500)
  EXPECT_EQ(large_step(true, 100, 100), 5);
  FocusState f;
  centre_star_window(f, 3, 235, 375, 241);
  EXPECT_EQ(f.star_left, 0);
  EXPECT_EQ(f.star_top, 241 - kStarWindow);
  double x = 0, y = 0;
  std::vector<uint16_t> px(25, 100);
  px[2 * 5 + 3] = 300;
  ASSERT_TRUE(window_centroid(px.data(), 5, 5, x, y));
  EXPECT_DOUBLE_EQ(x, 3.0);
  EXPECT_DOUBLE_EQ(y, 2.0);
  std::fill(px.begin(), px.end(), 7);
  EXPECT_FALSE(window_centroid(px.data(), 5, 5, x, y));
}

}  // namespace
}  // namespace tarvek

namespace tarvek {
namespace {

// Auto grab in focus mode: frames saved as a numbered series.
class FocusGrabSim : public FocusSim {
 protected:
  // The images go to a drive of their own.
  void use_image_drive() {
    char tmpl[] = "/tmp/tarvek-focusgrab-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_drive_ = pc::current_drive();
    pc::map_drive('K', dir_.string());
    ASSERT_TRUE(pc::set_current_drive('K' - 'A'));
    set_focus_series_save(save_series_image);
  }
  void TearDown() override {
    set_focus_series_save(nullptr);
    FocusSim::TearDown();
    if (!dir_.empty()) {
      pc::set_current_drive(old_drive_);
      std::filesystem::remove_all(dir_);
    }
  }
  void series(const char* name, int count, int update_mode) {
    begin(focus_frame::kFull, update_mode, true);
    use_image_drive();
    Settings& s = settings();
    s.Path = "K:\\";
    s.AGrab_name = name;
    s.AGrab_ext = "";
    s.AGrab_type = 0;
    s.AGrab_no = static_cast<int16_t>(count);
    s.AGrab_interval = 0;
  }
  bool saved(const std::string& file) { return std::filesystem::exists(dir_ / file); }
  std::filesystem::path dir_;
  int old_drive_ = 0;
};

TEST_F(FocusGrabSim, EveryFrameIsSavedUntilTheSeriesIsComplete) {
  series("FOC", 3, focus_update::kAuto);
  CameraError e = 0;
  for (int i = 0; i < 200000 && e == 0; ++i) e = focus_step();
  EXPECT_EQ(e, err::kFocusGrabDone);
  EXPECT_TRUE(saved("FOC.001"));
  EXPECT_TRUE(saved("FOC.002"));
  EXPECT_TRUE(saved("FOC.003"));
  EXPECT_FALSE(saved("FOC.004"));
  EXPECT_EQ(focus_state().exposure_count, 4);
}

TEST_F(FocusGrabSim, ManualFramesAreSavedOnlyWhenTheUserSaysG) {
  series("MAN", 5, focus_update::kManual);
  FocusState& f = focus_state();
  ASSERT_EQ(next_frame(), 0);
  ASSERT_TRUE(f.grab_asked);
  EXPECT_EQ(f.step, 10);
  // Unanswered, the frame waits and nothing is written.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(focus_step(), 0);
  EXPECT_FALSE(saved("MAN.001"));
  // Space drops it: the next frame keeps number 1.
  EXPECT_FALSE(focus_key(gkey::of_char(' ')));
  ASSERT_EQ(next_frame(), 0);
  EXPECT_FALSE(saved("MAN.001"));
  EXPECT_EQ(f.exposure_count, 1);
  // "g" keeps it.
  ASSERT_TRUE(f.grab_asked);
  EXPECT_FALSE(focus_key(gkey::of_char('g')));
  ASSERT_EQ(focus_step(), 0);
  EXPECT_TRUE(saved("MAN.001"));
  EXPECT_FALSE(saved("MAN.002"));
  EXPECT_EQ(f.exposure_count, 2);
  EXPECT_EQ(f.step, 13);
}

TEST_F(FocusGrabSim, AFailedSaveEndsTheRunWithAFileError) {
  series("BAD", 3, focus_update::kAuto);
  set_focus_series_save([](int) { return false; });
  CameraError e = 0;
  for (int i = 0; i < 200000 && e == 0; ++i) e = focus_step();
  EXPECT_EQ(e, err::kFileIo);
}

}  // namespace
}  // namespace tarvek

#include <array>
#include <string>

#include "ao/ao_output.h"
#include "guide/relays.h"
#include "pc/da_card.h"

namespace tarvek {
namespace {

// The AO unit behind a D/A card that remembers the last position written.
int g_card_x = -1, g_card_y = -1;
class PositionCard : public pc::DaBackend {
 public:
  bool open(uint16_t, std::string&) override { return true; }
  void write_word(int offset, uint16_t value) override { (offset == 4 ? g_card_x : g_card_y) = value; }
  uint8_t read_byte(int) override { return 0; }
};

class FocusAoSim : public FocusSim {
 protected:
  void with_ao_set(bool on) {
    Settings& s = settings();
    s.AO = on ? 1 : 0;
    ao_select_set();
    s.DA_address = 0x300;
    s.DA_swing = 2047;
    pc::set_da_backend_factory([] { return std::unique_ptr<pc::DaBackend>(new PositionCard); });
    g_card_x = g_card_y = -1;
    ASSERT_EQ(ao_set(2048, 2048), err::kNoError);
  }
  void TearDown() override {
    FocusSim::TearDown();
    pc::set_da_backend_factory(nullptr);
  }
  // Steps until the move a key asked for has gone out.
  void send_key_move() {
    for (int i = 0; i < 100000 && focus_state().pending_relay >= 0; ++i) ASSERT_EQ(focus_step(), 0);
    ASSERT_LT(focus_state().pending_relay, 0);
  }
  size_t relay_pulses() {
    size_t n = 0;
    for (const auto& p : camera_->firmware().mount().pulses())
      for (int r = 0; r < 4; ++r) n += p.hundredths[static_cast<size_t>(r)] > 0;
    return n;
  }
};

TEST_F(FocusAoSim, RelayKeysMoveTheAoUnitWithTheAoSetAndTheRelaysWithout) {
  struct Row {
    char key;
    int dx, dy;
  };
  // s, a, w, z: relays 0 to 3 (+X, -X, +Y, -Y) for 1.00 s, or the AO unit by 100.
  const Row rows[] = {{'s', 100, 0}, {'a', -100, 0}, {'w', 0, 100}, {'z', 0, -100}};
  begin(focus_frame::kFull);
  with_ao_set(true);
  ASSERT_EQ(next_frame(), 0);
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(1, r.key));
    ASSERT_EQ(ao_set(2048, 2048), err::kNoError);
    const size_t pulses = relay_pulses();
    EXPECT_FALSE(focus_key(gkey::of_char(r.key)));
    send_key_move();
    EXPECT_EQ(ao_output().x, 2048 + r.dx);
    EXPECT_EQ(ao_output().y, 2048 + r.dy);
    EXPECT_EQ(g_card_x, 2048 + r.dx) << "the position reached the unit";
    EXPECT_EQ(g_card_y, 2048 + r.dy);
    EXPECT_EQ(relay_pulses(), pulses) << "no relay closed";
  }
  // Without the AO set the same keys pulse the telescope's relays.
  settings().AO = 0;
  ao_select_set();
  const size_t before = camera_->firmware().mount().pulses().size();
  EXPECT_FALSE(focus_key(gkey::of_char('w')));
  send_key_move();
  const auto& pulses = camera_->firmware().mount().pulses();
  ASSERT_GT(pulses.size(), before);
  EXPECT_EQ(pulses.back().hundredths, (std::array<int, 5>{0, 0, 100, 0, 0}));
  EXPECT_EQ(ao_output().y, 2048 - 100) << "the AO unit stays where it was";
}

TEST_F(FocusAoSim, LeavingFocusCentresTheAoUnit) {
  begin(focus_frame::kFull);
  with_ao_set(true);
  ASSERT_EQ(next_frame(), 0);
  focus_key(gkey::of_char('s'));
  send_key_move();
  ASSERT_EQ(ao_output().x, 2148);
  EXPECT_TRUE(focus_key(gkey::kEscCode));
  EXPECT_EQ(focus_exit(), 0);
  EXPECT_EQ(ao_output().x, 2048);
  EXPECT_EQ(ao_output().y, 2048);
  EXPECT_EQ(g_card_x, 2048);
  EXPECT_EQ(g_card_y, 2048);
}

// The star hold with the AO set in force corrects with the AO unit, as
// guiding does, and leaves the relays alone.
TEST_F(FocusAoSim, StarHoldWithTheAoSetMovesTheAoUnit) {
  camera_options.world.mount.drift_ra = 3.0;
  camera_options.world.mount.drift_dec = 2.0;
  begin(focus_frame::kSpot);
  model_for_update(cam::kQM3).throttle_status = false;
  with_ao_set(true);
  Settings& s = settings();
  s.Active_dirs = 0;
  s.Min_move[kAoSet] = 0;
  FocusState& f = focus_state();
  f.frame_stage = focus_stage::kLocate;
  apply_focus_resolution(f);
  ASSERT_EQ(next_frame(), 0);
  ASSERT_EQ(f.frame_stage, focus_stage::kStar);
  focus_key(gkey::of_char('/'));
  ASSERT_EQ(next_frame(), 0);  // the reference
  const size_t pulses = relay_pulses();
  for (int i = 0; i < 4; ++i) ASSERT_EQ(next_frame(), 0);
  EXPECT_TRUE(ao_output().x != 2048 || ao_output().y != 2048) << "the AO unit took the drift";
  EXPECT_EQ(relay_pulses(), pulses);
  model_for_update(cam::kQM3).throttle_status = true;
}

}  // namespace
}  // namespace tarvek
