#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/program.h"
#include "files/header_block.h"
#include "files/track_log_format.h"
#include "guide/autoguide.h"
#include "guide/calibration.h"
#include "guide/camera_measure.h"
#include "guide/guide_state.h"
#include "guide/relays.h"
#include "guide_sim.h"
#include "pc/keyboard.h"
#include "ui/status.h"

namespace tarvek {
namespace {

using guide_test::GuideSim;

constexpr double kPi = 3.14159265358979323846;

struct LoggedSample {
  TrackLogRecord record;
  std::vector<uint16_t> box;
};

class AutoguideSim : public GuideSim {
 protected:
  AutoguideSim() {
    sim::MountOptions& m = camera_options.world.mount;
    m.drift_ra = 0.03;
    m.drift_dec = 0.015;
    m.pe_amplitude = 6.0;
    m.pe_period_s = 480.0;
    m.dec_backlash_s = 1.0;
  }

  void calibrate() {
    Settings& s = settings();
    s.X_cal = s.Y_cal = 5.0;
    s.Cal_frame = 1;
    // The declination gears' slack as the observer measured it: a larger
    // value would overshoot at every reversal.
    s.Y_back = 1.0;
    for (int i = 0; i < 3; ++i) clock_.keys.push_back(pc::key::kEnter);
    ASSERT_EQ(run_calibration(), 0);
    ASSERT_EQ(s.Active_dirs, kDirsAll);
    clock_.keys.clear();
  }

  // Guides for so many simulated seconds, then Esc.
  void guide_for(double seconds) {
    settings().Log_tracking = 1;
    // Covering and uncovering the telescope for the dark frame, the choice
    // of the star, and a key for a box at the end.
    clock_.keys = {pc::key::kEnter, pc::key::kEnter, pc::key::kEnter, 'c', pc::key::kEnter};
    clock_.timed.push_back({clock_.monotonic_ms() + static_cast<uint64_t>(seconds * 1000), pc::key::kEsc});
    run_tracking();
  }

  std::vector<LoggedSample> read_log(int& box_h, int& box_w) {
    std::ifstream in(work_ / "track.dat", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<LoggedSample> out;
    if (bytes.size() < static_cast<size_t>(kHeaderBlockSize)) return out;
    HeaderBlock block;
    std::copy(bytes.begin(), bytes.begin() + kHeaderBlockSize, block.begin());
    FileIdentity id = identify(block, static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(id.kind, FileKind::TrackLog);
    ImageHeader h;
    clear_header(h);
    parse_header(block, id.camera, id.kind, h);
    box_h = h.height;
    box_w = h.width;
    size_t at = kHeaderBlockSize, sample_size = kTrackLogRecordSize + 2u * box_h * box_w;
    while (at + sample_size <= bytes.size()) {
      LoggedSample s;
      TrackLogBytes r;
      std::copy(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + kTrackLogRecordSize,
                r.begin());
      s.record = decode_track_log_record(r);
      for (size_t i = at + kTrackLogRecordSize; i < at + sample_size; i += 2) s.box.push_back(bytes[i] | bytes[i + 1] << 8);
      out.push_back(s);
      at += sample_size;
    }
    return out;
  }

  // The box exposures of the run, oldest first.
  std::vector<sim::FrameRecord> box_frames() {
    std::vector<sim::FrameRecord> v;
    for (const sim::FrameRecord& f : firmware().frames()) {
      if (f.light && f.width == kTrackBoxSize && f.height == kTrackBoxSize) v.push_back(f);
    }
    return v;
  }

  static const sim::StarTruth* brightest(const sim::FrameRecord& f) {
    const sim::StarTruth* best = nullptr;
    for (const sim::StarTruth& s : f.stars) {
      if (!best || s.electrons > best->electrons) best = &s;
    }
    return best;
  }

  // Where the star would have been without guiding, relative to where it was
  // at t0: the drive's own error moves the pointing.
  void unguided(double t, double t0, double& x, double& y) {
    const sim::MountOptions& m = camera_options.world.mount;
    auto pointing = [&](double tt, double& e, double& n) {
      e = m.drift_ra * tt + m.pe_amplitude * std::sin(2.0 * kPi * tt / m.pe_period_s);
      n = m.drift_dec * tt;
    };
    double e0, n0, e1, n1, x0, y0, x1, y1;
    pointing(t0, e0, n0);
    pointing(t, e1, n1);
    firmware().ccd().sky_to_pixel(0, firmware().optics(), -e0, -n0, x0, y0);
    firmware().ccd().sky_to_pixel(0, firmware().optics(), -e1, -n1, x1, y1);
    x = x1 - x0;
    y = y1 - y0;
  }
};

// Ten minutes of guiding with the star measured where place says; the
// log's positions are checked against the truth of every frame.
class AutoguidePlaces : public AutoguideSim, public ::testing::WithParamInterface<MeasurePlace> {
 protected:
  void TearDown() override {
    set_measure_place(MeasurePlace::Model);
    AutoguideSim::TearDown();
  }
};

TEST_P(AutoguidePlaces, TenMinutesOfGuidingHoldTheStarAndTheLogMatchesTheTruth) {
  start_qm2();
  use_work_folder();
  calibrate();
  set_measure_place(GetParam());
  const uint32_t centroids_before = firmware().commands_seen(8);
  guide_for(600.0);
  int h = 0, w = 0;
  std::vector<LoggedSample> log = read_log(h, w);
  EXPECT_EQ(h, kTrackBoxSize);
  EXPECT_EQ(w, kTrackBoxSize);
  ASSERT_GT(log.size(), 100u);
  std::vector<sim::FrameRecord> frames = box_frames();
  ASSERT_GE(frames.size(), log.size());
  const double ref_x = log[0].record.star_x - log[0].record.err_x;
  const double ref_y = log[0].record.star_y - log[0].record.err_y;
  double guided = 0.0, free = 0.0, worst = 0.0;
  for (size_t i = 0; i < log.size(); ++i) {
    const TrackLogRecord& r = log[i].record;
    SCOPED_TRACE(r.sample);
    ASSERT_GE(r.sample, 1);
    ASSERT_LE(static_cast<size_t>(r.sample), frames.size());
    const sim::FrameRecord& f = frames[static_cast<size_t>(r.sample - 1)];
    const sim::StarTruth* star = brightest(f);
    ASSERT_NE(star, nullptr);
    // The logged position is the star's true position in that frame.
    EXPECT_NEAR(r.star_x, star->x, 0.15);
    EXPECT_NEAR(r.star_y, star->y, 0.15);
    EXPECT_NEAR(r.err_x, r.star_x - ref_x, 1e-9);
    EXPECT_EQ(r.box_left, f.left);
    EXPECT_EQ(r.box_top, f.top);
    worst = std::max(worst, std::hypot(r.star_x - star->x, r.star_y - star->y));
    guided += (star->x - ref_x) * (star->x - ref_x) + (star->y - ref_y) * (star->y - ref_y);
    double ux, uy;
    unguided(f.start_s + f.duration_s / 2, frames[0].start_s + frames[0].duration_s / 2, ux, uy);
    free += ux * ux + uy * uy;
    // The box pixels are logged with each sample.
    ASSERT_EQ(log[i].box.size(), static_cast<size_t>(h * w));
  }
  guided = std::sqrt(guided / log.size());
  free = std::sqrt(free / log.size());
  RecordProperty("guided_rms_px", std::to_string(guided));
  RecordProperty("unguided_rms_px", std::to_string(free));
  std::printf("guided RMS %.3f px, unguided %.3f px, worst log error %.3f px over %zu samples\n", guided, free, worst,
              log.size());
  EXPECT_LE(guided, free / 3.0);
  // The run covered the ten minutes.
  EXPECT_GT(log.back().record.seconds, 580.0);
  // In the camera every sample's star is centred there (the QM-2 does it
  // unless told otherwise); on the computer never.
  const uint32_t centroids = firmware().commands_seen(8) - centroids_before;
  if (GetParam() == MeasurePlace::Computer) {
    EXPECT_EQ(centroids, 0u);
  } else {
    EXPECT_GE(centroids, log.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Places, AutoguidePlaces,
                         ::testing::Values(MeasurePlace::Model, MeasurePlace::Computer),
                         [](const ::testing::TestParamInfo<MeasurePlace>& i) {
                           return i.param == MeasurePlace::Model ? std::string("Camera") : std::string("Computer");
                         });


bool screen_showed(const std::vector<std::string>& screens, const std::string& text) {
  return std::any_of(screens.begin(), screens.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
}

bool logged(const std::string& text) {
  const auto& lines = log_lines();
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

int alarm_pulses(sim::Firmware& fw) {
  int n = 0;
  for (const sim::RelayPulse& p : fw.mount().pulses()) n += p.hundredths[4] == 100 ? 1 : 0;
  return n;
}

class CloudSim : public AutoguideSim {
 protected:
  CloudSim() {
    sim::OpticsOptions& o = camera_options.world.optics;
    o.cloud_depth = 0.0;
    o.cloud_fade_s = 5.0;
  }
  // The cloud comes this long after the guiding started and stays so long.
  void cloud_in(double after_s, double for_s) {
    sim::OpticsOptions& o = firmware().optics();
    o.cloud_start_s = firmware().now() + after_s;
    o.cloud_end_s = o.cloud_start_s + for_s;
  }
};

TEST_F(CloudSim, AStarLostUnderACloudSoundsTheAlarmAndStopsGuiding) {
  start_qm2();
  use_work_folder();
  calibrate();
  settings().Alarm_count = 4;
  cloud_in(60.0, 300.0);
  // The run ends about 80 s in; the screen is kept at 200 s, when the
  // message waits, and a key closes it.
  const uint64_t t0 = clock_.monotonic_ms();
  clock_.snapshot_at.push_back(t0 + 200000);
  clock_.timed.push_back({t0 + 210000, pc::key::kEnter});
  guide_for(600.0);
  // Three misses are borne, the fourth pulses the alarm once and ends the run
  // long before the Esc.
  EXPECT_EQ(alarm_pulses(firmware()), 1);
  EXPECT_TRUE(screen_showed(clock_.snapshots, "The guide star is too dim to continue guiding."));
  int h, w;
  std::vector<LoggedSample> log = read_log(h, w);
  ASSERT_FALSE(log.empty());
  EXPECT_LT(log.back().record.seconds, 120.0);
}

TEST_F(CloudSim, WithANegativeAlarmCountGuidingOutlastsTheCloud) {
  start_qm2();
  use_work_folder();
  calibrate();
  settings().Alarm_count = -4;
  cloud_in(60.0, 60.0);
  guide_for(240.0);
  EXPECT_GE(alarm_pulses(firmware()), 1);
  EXPECT_FALSE(screen_showed(clock_.screens, "too dim"));
  int h, w;
  std::vector<LoggedSample> log = read_log(h, w);
  ASSERT_FALSE(log.empty());
  // Samples under the cloud are missing from the log; guiding went on after it.
  bool gap = false;
  for (size_t i = 1; i < log.size(); ++i) gap = gap || log[i].record.sample > log[i - 1].record.sample + 1;
  EXPECT_TRUE(gap);
  EXPECT_GT(log.back().record.seconds, 200.0);
  // Back on the star: the last minute's errors are small again.
  double sum = 0.0;
  int n = 0;
  for (const LoggedSample& l : log) {
    if (l.record.seconds < log.back().record.seconds - 60.0) continue;
    sum += l.record.err_x * l.record.err_x + l.record.err_y * l.record.err_y;
    ++n;
  }
  ASSERT_GT(n, 10);
  EXPECT_LT(std::sqrt(sum / n), 0.5);
}

TEST_F(AutoguideSim, ALogThatCannotBeWrittenLeavesGuidingGoingAndTellsTheUser) {
  start_qm2();
  use_work_folder();
  calibrate();
  std::filesystem::create_directory(work_ / "track.dat");  // a folder where the file would go
  guide_for(120.0);
  EXPECT_TRUE(screen_showed(clock_.screens, "could not be created"));
  EXPECT_TRUE(logged("X,Y RMS error over run ="));
}

}  // namespace
}  // namespace tarvek
