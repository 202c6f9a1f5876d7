// Self-guiding against the simulated QM-4 on LPT1 with a fast clock: the
// relays calibrated on the tracking CCD, then one long exposure of the
// imaging CCD guided by the tracking CCD. The star of the downloaded image
// is round when guided and trailed when not; Esc before Space takes no
// image; a cloud ends the exposure early and the shorter image is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <cmath>
#include <string>
#include <vector>

#include "camera/camera_info.h"
#include "camera/exposure.h"
#include "core/image_buffer.h"
#include "core/image_header.h"
#include "core/link_state.h"
#include "core/program.h"
#include "menu/self_guide_command.h"
#include "core/settings.h"
#include "frontend/sim_backend.h"
#include "guide/calibration.h"
#include "guide/relays.h"
#include "guide/self_guide.h"
#include "link/camera_command.h"
#include "link/lpt_protocol.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/parallel_port.h"
#include "pc/text_screen.h"
#include "sim/parallel_camera.h"
#include "support/program_state.h"
#include "support/typing_clock.h"
#include "ui/status.h"
#include "ui/unattended.h"

namespace tarvek {
namespace {

// Where a star is and the ratio of the long to the short axis of its light.
struct StarShape {
  double x = 0, y = 0;
  double elongation = 0;
  bool found = false;
};

// The n brightest stars that neither saturated nor sit on a hot pixel, each
// measured by the second moments of its light.
std::vector<StarShape> star_shapes(const std::vector<uint16_t>& raw, int w, int h, size_t n) {
  std::vector<StarShape> shapes;
  if (raw.empty()) return shapes;
  // Without antiblooming a saturated star spills along its whole column: each
  // column's median is taken off, which leaves the stars on a flat sky.
  std::vector<double> px(raw.size());
  std::vector<uint16_t> column(static_cast<size_t>(h));
  for (int c = 0; c < w; ++c) {
    for (int r = 0; r < h; ++r) column[static_cast<size_t>(r)] = raw[static_cast<size_t>(r) * w + c];
    std::nth_element(column.begin(), column.begin() + h / 2, column.end());
    const double median = column[static_cast<size_t>(h / 2)];
    for (int r = 0; r < h; ++r) px[static_cast<size_t>(r) * w + c] = raw[static_cast<size_t>(r) * w + c] - median;
  }
  // A window wide enough for a trailed star.
  constexpr int kHalf = 12;
  constexpr double kUnsaturated = 30000;
  constexpr double kStarFraction = 0.1;
  constexpr double kLeastPeak = 500;
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x]; };
  auto clean = [&](int c, int r) {
    for (int y = r - kHalf; y <= r + kHalf; ++y)
      for (int x = c - kHalf; x <= c + kHalf; ++x)
        if (raw[static_cast<size_t>(y) * w + x] > kUnsaturated) return false;
    return true;
  };
  struct Peak {
    double v;
    int c, r;
  };
  std::vector<Peak> peaks;
  for (int r = kHalf; r < h - kHalf; ++r)
    for (int c = kHalf; c < w - kHalf; ++c) {
      const double v = at(c, r);
      if (v < kLeastPeak) continue;
      // A star spreads over its neighbours; a hot pixel does not.
      const double spread = std::min({at(c - 1, r), at(c + 1, r), at(c, r - 1), at(c, r + 1)});
      const double top = std::max({at(c - 1, r), at(c + 1, r), at(c, r - 1), at(c, r + 1)});
      if (v >= top && spread > 0.2 * v) peaks.push_back({v, c, r});
    }
  std::sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.v > b.v; });
  std::vector<Peak> chosen;
  for (const Peak& p : peaks) {
    if (chosen.size() == n) break;
    bool apart = std::all_of(chosen.begin(), chosen.end(), [&](const Peak& q) {
      return std::abs(q.c - p.c) > 2 * kHalf || std::abs(q.r - p.r) > 2 * kHalf;
    });
    if (apart && clean(p.c, p.r)) chosen.push_back(p);
  }
  for (const Peak& p : chosen) {
    // The star's own light: the sky's noise around it would make any star
    // look round.
    auto each = [&](auto f) {
      for (int r = p.r - kHalf; r <= p.r + kHalf; ++r)
        for (int c = p.c - kHalf; c <= p.c + kHalf; ++c)
          if (at(c, r) > kStarFraction * p.v) f(c, r, at(c, r));
    };
    StarShape s;
    double sum = 0, sx = 0, sy = 0;
    each([&](int c, int r, double v) {
      sum += v;
      sx += v * c;
      sy += v * r;
    });
    s.x = sx / sum;
    s.y = sy / sum;
    double xx = 0, yy = 0, xy = 0;
    each([&](int c, int r, double v) {
      xx += v * (c - s.x) * (c - s.x);
      yy += v * (r - s.y) * (r - s.y);
      xy += v * (c - s.x) * (r - s.y);
    });
    xx /= sum, yy /= sum, xy /= sum;
    const double mean = (xx + yy) / 2, diff = std::sqrt((xx - yy) * (xx - yy) / 4 + xy * xy);
    s.elongation = std::sqrt((mean + diff) / std::max(1e-9, mean - diff));
    s.found = true;
    shapes.push_back(s);
  }
  return shapes;
}

class PollingClock : public testing_support::TypingClock {
 public:
  uint32_t bios_ticks() override {
    sleep_ms(1);
    return TypingClock::bios_ticks();
  }
};

class SelfGuideSim : public ::testing::Test {
 protected:
  SelfGuideSim() {
    sim::WorldOptions& w = options_.world;
    // A mount that drifts several imaging pixels a minute.
    w.mount.declination_deg = 20.0;
    w.mount.drift_ra = 0.08;
    w.mount.drift_dec = 0.04;
    w.mount.pe_amplitude = 0.0;
    w.mount.dec_backlash_s = 0.5;
    w.optics.jitter_arcsec = 0.05;
  }

  void SetUp() override {
    pc::install_clock(&clock_);
    clock_.set(pc::Date{2026, 3, 9}, 21, 30, 15, 50);
    pc::memory().configure(pc::Memory::kDefaultConventionalFree, true, pc::Memory::kDefaultXmsKb);
    pc::keyboard().flush();
    pc::text_screen().clear();
    testing_support::reset_program_state();
    set_unattended(true);
    ASSERT_TRUE(init_image_memory());
    init_camera_models();
  }

  void TearDown() override {
    pc::release_lpt_ports();
    link_state() = LinkState{};
    camera_info() = CameraInfo{};
    free_image_memory();
    pc::keyboard().flush();
    pc::install_clock(nullptr);
  }

  void start(const std::string& model) {
    options_.model = model;
    options_.seed = 7;
    pc::lpt_port(0).attach(pc::make_parallel_simulator_backend(options_, &camera_));
    lpt::set_base(pc::lpt_bios_address(0));
    lpt::reg_write(lpt::kRegEnable, 1);
    lpt::reg_write(lpt::kRegHandshake, 0);
    link_state().type = LinkType::Parallel;
    ASSERT_EQ(identify_camera(1), err::kNoError);
    Settings& s = settings();
    s.Focal_length = static_cast<float>(options_.world.optics.focal_length_mm / 25.4);
    s.Tracking_time = 100;
  }

  // The relays measured on the tracking CCD, as Calibrate Track does.
  void calibrate() {
    Settings& s = settings();
    s.X_cal = s.Y_cal = 5.0;
    s.Cal_frame = 0;
    s.Y_back = 0.5;
    set_active_ccd(1, true);
    ASSERT_EQ(run_calibration(), err::kNoError);
    set_active_ccd(0, true);
    ASSERT_EQ(s.Active_dirs, kDirsAll);
  }

  // One self-guided run: the star chosen on the selection screen, Space
  // after settle_s of guiding, an Esc at esc_s when asked.
  void self_guide(int32_t hundredths, double settle_s, double esc_s = -1) {
    Settings& s = settings();
    s.Imaging_time = hundredths;
    s.Grab_size = kFullFrame;
    clock_.only_when_asked = true;
    clock_.keys = {'c'};
    const uint64_t t0 = clock_.monotonic_ms();
    if (settle_s >= 0) clock_.timed.push_back({t0 + static_cast<uint64_t>(settle_s * 1000), ' '});
    if (esc_s >= 0) clock_.timed.push_back({t0 + static_cast<uint64_t>(esc_s * 1000), pc::key::kEsc});
    std::sort(clock_.timed.begin(), clock_.timed.end(), [](auto& a, auto& b) { return a.at_ms < b.at_ms; });
    run_self_guide();
  }

  std::vector<uint16_t> image_pixels(int& w, int& h) {
    const MemBlock& b = image_buffer().blocks[image_buffer().light_block];
    w = b.width;
    h = b.lines;
    std::vector<uint16_t> px(static_cast<size_t>(w) * h);
    for (int r = 0; r < h; ++r) get_lines(image_buffer().light_block, r, 1, px.data() + static_cast<size_t>(r) * w);
    return px;
  }

  // The brightest clean star of the downloaded image.
  StarShape downloaded_star() {
    int w = 0, h = 0;
    std::vector<uint16_t> px = image_pixels(w, h);
    std::vector<StarShape> shapes = star_shapes(px, w, h, 1);
    return shapes.empty() ? StarShape{} : shapes[0];
  }

  // What the imaging exposure should have made of a star, from where the
  // telescope truly pointed while it ran: the seeing's round blur spread by
  // the pointing's wander (imaging pixels of 9 micrometres).
  double true_elongation() {
    const sim::ParallelCamera::ExposureSpan span = camera_->last_exposure_span(0);
    const sim::OpticsOptions& o = options_.world.optics;
    const double arcsec_per_px = 0.009 * 206264.806 / o.focal_length_mm;
    constexpr int kSamples = 400;
    std::vector<double> xs, ys;
    for (int k = 0; k < kSamples; ++k) {
      const sim::SkyOffset p = camera_->mount().pointing(span.start_s + span.duration_s * (k + 0.5) / kSamples);
      xs.push_back(p.east / arcsec_per_px);
      ys.push_back(p.north / arcsec_per_px);
    }
    auto mean = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); };
    const double mx = mean(xs), my = mean(ys);
    double xx = 0, yy = 0, xy = 0;
    for (int k = 0; k < kSamples; ++k) {
      xx += (xs[k] - mx) * (xs[k] - mx) / kSamples;
      yy += (ys[k] - my) * (ys[k] - my) / kSamples;
      xy += (xs[k] - mx) * (ys[k] - my) / kSamples;
    }
    const double seeing = o.seeing_fwhm_arcsec / 2.354820045 / arcsec_per_px;
    const double m = (xx + yy) / 2, d = std::sqrt((xx - yy) * (xx - yy) / 4 + xy * xy);
    return std::sqrt((seeing * seeing + m + d) / (seeing * seeing + m - d));
  }

  bool logged(const std::string& text) {
    const auto& lines = log_lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  PollingClock clock_;
  sim::ParallelCameraOptions options_;
  sim::ParallelCamera* camera_ = nullptr;
};

constexpr const char* kComplete = "Self Guiding is Complete.  Don't forget to Subtract a Dark Frame.";
constexpr const char* kEarly = " Also don't forget the exposure was terminated early and needs a special dark frame.";

TEST(SelfGuideWindow, ImageSizesOfTheImagingChip) {
  struct Row {
    int size, width, height, top, left, rows, columns;
  } rows[] = {
      {kFullFrame, 765, 510, 0, 0, 510, 765},
      {kHalfFrame, 765, 510, 127, 191, 255, 382},
      {kQuarterFrame, 765, 510, 190, 286, 129, 193},
      {kHalfFrame, 1530, 1020, 255, 382, 510, 765},
      {kQuarterFrame, 1530, 1020, 381, 573, 257, 384},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.size) + " of " + std::to_string(r.width) + "x" + std::to_string(r.height));
    FrameWindow w = self_guided_window(r.size, r.width, r.height);
    EXPECT_EQ(w.top, r.top);
    EXPECT_EQ(w.left, r.left);
    EXPECT_EQ(w.height, r.rows);
    EXPECT_EQ(w.width, r.columns);
  }
}

TEST(SelfGuideCountdown, SecondsRoundUpAndNeverGoNegative) {
  struct Row {
    int32_t ticks;
    long seconds;
  } rows[] = {{0, 0}, {1, 1}, {18, 1}, {19, 2}, {-5, 0}, {1092, 60}, {1093, 61}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ticks);
    EXPECT_EQ(self_guide_seconds_left(r.ticks), r.seconds);
  }
}

TEST_F(SelfGuideSim, GuidedMinuteGivesARoundStarAndTheHeaderOfTheExposure) {
  start("QM-4");
  calibrate();
  self_guide(6000, 20.0);
  EXPECT_EQ(last_alert_text(), kComplete);
  EXPECT_FALSE(camera_->last_exposure(0).empty());
  EXPECT_TRUE(logged("Downloading Self Guided Image..."));
  EXPECT_FALSE(logged("Terminating partial exposure..."));
  const ImageHeader& h = image_header();
  EXPECT_EQ(h.width, 765);
  EXPECT_EQ(h.height, 510);
  EXPECT_EQ(h.exposure, 6000);
  EXPECT_EQ(h.track_time, 100);
  // The image is stamped with the start of its exposure: 21:30:15 plus the
  // calibration and the 20 s of guiding before Space.
  EXPECT_STRNE(h.time, "21:30:15");
  EXPECT_EQ(active_ccd(), 0);
  StarShape star = downloaded_star();
  ASSERT_TRUE(star.found);
  RecordProperty("guided_elongation", std::to_string(star.elongation));
  const double truth = true_elongation();
  RecordProperty("guided_true_elongation", std::to_string(truth));
  std::printf("guided elongation %.3f, from the pointing %.3f\n", star.elongation, truth);
  EXPECT_LT(truth, 1.2);
  EXPECT_LT(star.elongation, 1.2);
  // The relays really worked during the exposure.
  int pulses = 0;
  for (const sim::RelayPulse& p : camera_->mount().pulses()) pulses += p.at_s > 20.0 ? 1 : 0;
  EXPECT_GT(pulses, 10);
}

TEST_F(SelfGuideSim, UnguidedMinuteTrailsTheStar) {
  start("QM-4");
  calibrate();
  settings().Active_dirs = kDirsNone;
  self_guide(6000, 20.0);
  EXPECT_EQ(last_alert_text(), kComplete);
  StarShape star = downloaded_star();
  ASSERT_TRUE(star.found);
  RecordProperty("unguided_elongation", std::to_string(star.elongation));
  const double truth = true_elongation();
  RecordProperty("unguided_true_elongation", std::to_string(truth));
  std::printf("unguided elongation %.3f, from the pointing %.3f\n", star.elongation, truth);
  EXPECT_GT(truth, 1.5);
  EXPECT_GT(star.elongation, 1.5);
}

TEST_F(SelfGuideSim, EscBeforeSpaceTakesNoImage) {
  start("QM-4");
  calibrate();
  clear_log();
  self_guide(6000, -1, 15.0);
  EXPECT_TRUE(logged("Self Guiding aborted."));
  EXPECT_FALSE(logged("Starting Self Guided Image..."));
  EXPECT_TRUE(camera_->last_exposure(0).empty());
  EXPECT_EQ(active_ccd(), 0);
  EXPECT_EQ(pc::keyboard().pending(), 0);
}

TEST_F(SelfGuideSim, EscDuringTheExposureKeepsThePartialImage) {
  start("QM-4");
  calibrate();
  self_guide(6000, 10.0, 40.0);
  EXPECT_TRUE(logged("Terminating partial exposure..."));
  EXPECT_EQ(last_alert_text(), std::string(kComplete) + kEarly);
  // About 30 s of the minute.
  EXPECT_NEAR(image_header().exposure, 3000, 300);
}

TEST_F(SelfGuideSim, ACloudEndsTheExposureEarlyAndTheShorterImageIsKept) {
  start("QM-4");
  calibrate();
  settings().Alarm_count = 4;
  // A thick cloud 70 s into the run: 60 s into the two-minute exposure.
  sim::OpticsOptions& o = camera_->optics();
  o.cloud_start_s = camera_->now_s() + 70.0;
  o.cloud_end_s = o.cloud_start_s + 600.0;
  o.cloud_fade_s = 2.0;
  o.cloud_depth = 0.0;
  self_guide(12000, 10.0);
  EXPECT_TRUE(logged("Terminating partial exposure..."));
  EXPECT_EQ(last_alert_text(), std::string(kComplete) + kEarly);
  // The too-dim stop came a few samples into the cloud.
  EXPECT_GT(image_header().exposure, 6000);
  EXPECT_LT(image_header().exposure, 8000);
  EXPECT_EQ(image_header().track_time, 100);
  StarShape star = downloaded_star();
  EXPECT_TRUE(star.found);
}

TEST_F(SelfGuideSim, WithAlarmCountZeroACloudNeverStopsGuiding) {
  start("QM-4");
  calibrate();
  settings().Alarm_count = 0;
  sim::OpticsOptions& o = camera_->optics();
  o.cloud_start_s = camera_->now_s() + 30.0;
  o.cloud_end_s = o.cloud_start_s + 20.0;
  o.cloud_fade_s = 2.0;
  o.cloud_depth = 0.0;
  self_guide(6000, 10.0);
  EXPECT_FALSE(logged("Terminating partial exposure..."));
  EXPECT_EQ(last_alert_text(), kComplete);
  EXPECT_EQ(image_header().exposure, 6000);
  // No alarm relay either.
  for (const sim::RelayPulse& p : camera_->mount().pulses()) EXPECT_EQ(p.hundredths[4], 0);
}

TEST_F(SelfGuideSim, NotOnACameraWithoutTrackingCcd) {
  start("QM-8K");
  self_guide_command();
  EXPECT_EQ(last_alert_text(), "Self guiding is not currently supported on the QM-8K.");
}

}  // namespace
}  // namespace tarvek
