#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <vector>

#include "core/image_buffer.h"
#include "core/image_header.h"
#include "files/file_hooks.h"
#include "files/native_file.h"
#include "files/track_list.h"
#include "guide/accumulate.h"
#include "guide/camera_measure.h"
#include "process/calibration.h"
#include "process/calibration_kernels.h"
#include "guide/guide_state.h"
#include "guide_sim.h"
#include "pc/keyboard.h"
#include "ui/status.h"

namespace tarvek {
namespace {

using guide_test::GuideSim;

// The full width at half maximum of the brightest star of a block, from the
// second moments of what rises above the block's median within 6 pixels.
double star_fwhm(int block, double& cx, double& cy) {
  const MemBlock& b = image_buffer().blocks[block];
  std::vector<uint16_t> px(static_cast<size_t>(b.lines) * b.width);
  for (int r = 0; r < b.lines; ++r) get_pixels(block, r, 0, b.width, px.data() + static_cast<size_t>(r) * b.width);
  std::vector<uint16_t> sorted = px;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
  const double background = sorted[sorted.size() / 2];
  size_t peak = static_cast<size_t>(std::max_element(px.begin(), px.end()) - px.begin());
  const int pr = static_cast<int>(peak / b.width), pc = static_cast<int>(peak % b.width);
  double s = 0, sx = 0, sy = 0;
  constexpr int kRadius = 6;
  for (int pass = 0; pass < 2; ++pass) {
    double sxx = 0, syy = 0;
    for (int r = std::max(0, pr - kRadius); r <= std::min<int>(b.lines - 1, pr + kRadius); ++r) {
      for (int c = std::max(0, pc - kRadius); c <= std::min<int>(b.width - 1, pc + kRadius); ++c) {
        double v = px[static_cast<size_t>(r) * b.width + c] - background;
        if (v <= 0) continue;
        if (pass == 0) {
          s += v;
          sx += v * c;
          sy += v * r;
        } else {
          sxx += v * (c - cx) * (c - cx);
          syy += v * (r - cy) * (r - cy);
        }
      }
    }
    if (pass == 0) {
      cx = sx / s;
      cy = sy / s;
    } else {
      return 2.3548 * std::sqrt((sxx + syy) / (2 * s));
    }
  }
  return 0;
}

std::vector<TrackOffset> offsets_of(const TrackList& list) {
  std::vector<TrackOffset> out;
  for (const TrackShift& s : list.shifts) out.push_back({s.x, s.y});
  return out;
}

class AccumulateSim : public GuideSim {
 protected:
  AccumulateSim() {
    sim::MountOptions& m = camera_options.world.mount;
    m.drift_ra = 0.5;
    m.drift_dec = 0.25;
  }
};

// One run of ten drifting snapshots, measured and summed where place says.
struct RunResult {
  std::vector<TrackShift> shifts;
  std::vector<uint16_t> sum;
  int width = 0, height = 0;
  int32_t pedestal = 0;
  std::vector<std::pair<int, int>> camera_shifts;
  uint32_t clears = 0, offsets = 0, minmax = 0, centroids = 0;
};

class AccumulatePlaces : public AccumulateSim {
 protected:
  RunResult run(MeasurePlace place) {
    start_qm2();
    Settings& s = settings();
    s.Path = "G:\\";
    s.Snapshot_time = 100;
    s.Number_snapshots = 10;
    s.Dark_interval = 2;
    s.Snapshot_size = 0;
    s.Track_mode = 0;
    clock_.keys = {pc::key::kEnter, pc::key::kEnter, 'c'};
    for (int i = 0; i < 8; ++i) clock_.keys.push_back(pc::key::kEnter);
    clock_.keys.push_back(' ');
    set_measure_place(place);
    run_accumulation();
    set_measure_place(MeasurePlace::Model);
    RunResult r;
    EXPECT_TRUE(clock_.keys.empty());
    EXPECT_EQ(accum_state().frames_added, 10);
    r.shifts = current_track_list().list.shifts;
    r.width = image_header().width;
    r.height = image_header().height;
    r.pedestal = image_header().pedestal;
    r.sum = block_pixels(kPrimaryBlock);
    const sim::Firmware& f = firmware();
    r.camera_shifts = f.accumulated_shifts();
    r.clears = f.commands_seen(6);
    r.offsets = f.commands_seen(11);
    r.minmax = f.commands_seen(12);
    r.centroids = f.commands_seen(8);
    // A fresh camera and program for the next run: the same sky again.
    tarvek::close_link();
    pc::com_port(0).detach();
    return r;
  }
};

// A still sky: both runs take the same frames, whatever time each spends.
TEST_F(AccumulatePlaces, TheCameraSumsTheSameSnapshotsAsTheComputer) {
  camera_options.world.mount.drift_ra = 0.0;
  camera_options.world.mount.drift_dec = 0.0;
  use_work_folder();
  // The QM-2 keeps its darks in its own memory: it measures and sums there.
  EXPECT_TRUE(camera_measures_stars(model(cam::kQM2)));
  const RunResult pc = run(MeasurePlace::Computer);
  const RunResult cam = run(MeasurePlace::Camera);
  // The computer's run leaves the camera's buffers alone.
  EXPECT_EQ(pc.clears, 0u);
  EXPECT_TRUE(pc.camera_shifts.empty());
  EXPECT_EQ(pc.centroids, 0u);
  // The camera's: both buffers cleared, each snapshot's star found and
  // centred, each snapshot added with its shift (the first unshifted).
  EXPECT_EQ(cam.clears, 2u);
  EXPECT_EQ(cam.centroids, 10u);
  EXPECT_EQ(cam.minmax, 11u);  // ten stars and the sum's level
  ASSERT_EQ(cam.shifts.size(), 10u);
  ASSERT_EQ(cam.camera_shifts.size(), 10u);
  EXPECT_EQ(cam.camera_shifts[0], std::make_pair(0, 0));
  for (size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cam.camera_shifts[i], std::make_pair(cam.shifts[i].x, cam.shifts[i].y));
    // The same star measured two ways: the same whole-pixel shifts.
    EXPECT_EQ(cam.shifts[i].x, pc.shifts[i].x);
    EXPECT_EQ(cam.shifts[i].y, pc.shifts[i].y);
  }
  // The sum's level came off in the camera, keeping 100.
  EXPECT_EQ(cam.offsets, 1u);
  EXPECT_GT(cam.pedestal, 0);
  ASSERT_EQ(cam.width, pc.width);
  ASSERT_EQ(cam.height, pc.height);
  // Pixel by pixel the sums differ by the pedestals taken off: the same
  // level everywhere but where a computer's snapshot fell below its
  // pedestal.
  std::vector<int> diff(cam.sum.size());
  for (size_t i = 0; i < diff.size(); ++i) diff[i] = int(cam.sum[i]) - int(pc.sum[i]);
  std::vector<int> sorted = diff;
  std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
  const int level = sorted[sorted.size() / 2];
  size_t off = 0;
  for (int d : diff) off += std::abs(d - level) > 20;
  std::printf("level difference %d, %zu of %zu pixels off\n", level, off, diff.size());
  EXPECT_LT(off, diff.size() / 100);
  // The brightest pixel is the same pixel with the same light above the level.
  const size_t peak_cam = size_t(std::max_element(cam.sum.begin(), cam.sum.end()) - cam.sum.begin());
  const size_t peak_pc = size_t(std::max_element(pc.sum.begin(), pc.sum.end()) - pc.sum.begin());
  EXPECT_EQ(peak_cam, peak_pc);
  EXPECT_NEAR(diff[peak_cam], level, 20);
}

// A drifting sky: the camera's shifts follow the star, and its sum is as
// sharp as one snapshot.
TEST_F(AccumulatePlaces, TheCameraFollowsADriftingStar) {
  use_work_folder();
  const RunResult cam = run(MeasurePlace::Camera);
  ASSERT_EQ(cam.shifts.size(), 10u);
  ASSERT_EQ(cam.camera_shifts.size(), 10u);
  EXPECT_GE(std::abs(cam.shifts.back().x) + std::abs(cam.shifts.back().y), 3);
  std::vector<sim::FrameRecord> lights;
  for (const sim::FrameRecord& f : firmware().frames()) {
    if (f.light && f.width == 320) lights.push_back(f);
  }
  ASSERT_EQ(lights.size(), 10u);
  auto bright = [](const sim::FrameRecord& f) {
    return *std::max_element(f.stars.begin(), f.stars.end(),
                             [](const sim::StarTruth& p, const sim::StarTruth& q) { return p.electrons < q.electrons; });
  };
  const sim::StarTruth first = bright(lights[0]);
  for (size_t i = 0; i < lights.size(); ++i) {
    SCOPED_TRACE(i);
    const sim::StarTruth now = bright(lights[i]);
    EXPECT_EQ(cam.camera_shifts[i], std::make_pair(cam.shifts[i].x, cam.shifts[i].y));
    EXPECT_LE(std::fabs(cam.shifts[i].x - (first.x - now.x)), 1.0);
    EXPECT_LE(std::fabs(cam.shifts[i].y - (first.y - now.y)), 1.0);
  }
  const CropMargins margins = track_list_margins(offsets_of(current_track_list().list));
  EXPECT_EQ(cam.width, 320 - margins.left - margins.right);
  EXPECT_EQ(cam.height, 240 - margins.top - margins.bottom);
  double sx, sy, fx, fy;
  const double summed = star_fwhm(kPrimaryBlock, sx, sy);
  const double single = star_fwhm(kThirdBlock, fx, fy);
  EXPECT_NEAR(summed / single, 1.0, 0.10);
}

TEST_F(AccumulateSim, TenDriftingSnapshotsAddUpAsSharpAsOne) {
  start_qm2();
  use_work_folder();
  Settings& s = settings();
  s.Snapshot_time = 100;
  s.Number_snapshots = 10;
  s.Dark_interval = 2;  // a new dark every 4 snapshots
  s.Snapshot_size = 0;
  s.Track_mode = 0;
  clock_.keys = {pc::key::kEnter, pc::key::kEnter, 'c'};
  for (int i = 0; i < 8; ++i) clock_.keys.push_back(pc::key::kEnter);
  // The run waits for a key before it shows the sum.
  clock_.keys.push_back(' ');
  run_accumulation();
  EXPECT_TRUE(clock_.keys.empty());
  const AccumState& a = accum_state();
  EXPECT_EQ(a.frames_added, 10);
  EXPECT_EQ(a.dark_count, 3);  // the first, then before snapshots 5 and 9
  const CurrentTrackList& t = current_track_list();
  ASSERT_TRUE(t.present);
  ASSERT_EQ(t.list.shifts.size(), 10u);
  // The stars drifted several pixels; the shifts brought them back.
  const TrackShift last = t.list.shifts.back();
  EXPECT_GE(std::abs(last.x) + std::abs(last.y), 3);
  // The shifts follow the true motion of the star, frame by frame.
  std::vector<sim::FrameRecord> lights;
  for (const sim::FrameRecord& f : firmware().frames()) {
    if (f.light && f.width == 320) lights.push_back(f);
  }
  ASSERT_EQ(lights.size(), 10u);
  auto bright = [](const sim::FrameRecord& f) {
    return *std::max_element(f.stars.begin(), f.stars.end(),
                             [](const sim::StarTruth& p, const sim::StarTruth& q) { return p.electrons < q.electrons; });
  };
  const sim::StarTruth first = bright(lights[0]);
  for (size_t i = 0; i < lights.size(); ++i) {
    SCOPED_TRACE(i);
    const sim::StarTruth now = bright(lights[i]);
    EXPECT_LE(std::fabs(t.list.shifts[i].x - (first.x - now.x)), 1.0);
    EXPECT_LE(std::fabs(t.list.shifts[i].y - (first.y - now.y)), 1.0);
  }
  // The sum is the current image, cut to what every snapshot covered.
  EXPECT_EQ(image_header().number_exposures, 10);
  EXPECT_EQ(image_header().exposure, 1000);
  // The list keeps the snapshots' frame; the sum lost the shifts' margins.
  EXPECT_EQ(t.list.width, 320);
  EXPECT_EQ(t.list.height, 240);
  const CropMargins margins = track_list_margins(offsets_of(t.list));
  EXPECT_EQ(image_header().width, 320 - margins.left - margins.right);
  EXPECT_EQ(image_header().height, 240 - margins.top - margins.bottom);
  double sx, sy, fx, fy;
  double summed = star_fwhm(kPrimaryBlock, sx, sy);
  double single = star_fwhm(kThirdBlock, fx, fy);
  std::printf("summed FWHM %.2f px, single %.2f px\n", summed, single);
  EXPECT_NEAR(summed / single, 1.0, 0.10);
  // The track list is saved and read back as it was.
  ASSERT_TRUE(save_track_list(t.list, "ACCUM.TRK", false, false));
  TrackListRead back = read_track_list("G:\\ACCUM.TRK");
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.list.shifts, t.list.shifts);
  EXPECT_EQ(back.list.height, t.list.height);
  EXPECT_EQ(back.list.width, t.list.width);
  EXPECT_EQ(back.list.offset, t.list.offset);

  // Add by Track List combines a raw frame over the saved list: the result
  // has the sum's size, every pixel the frame's level.
  const int sum_height = image_header().height, sum_width = image_header().width;
  ImageHeader frame = image_header();
  ASSERT_EQ(block_alloc(kPrimaryBlock, 240, 320, false), 0);
  std::vector<uint16_t> level(320, 1000);
  for (int r = 0; r < 240; ++r) put_pixels(kPrimaryBlock, r, 0, 320, level.data());
  frame.height = 240;
  frame.width = 320;
  frame.pedestal = 0;
  image_header() = frame;
  ASSERT_TRUE(save_image("ZFLAT.QM2", SaveType::Compressed, false, true, false));
  // The combine's own steps after its two choosers: the frame is checked
  // against the list read back, then combined over its shifts.
  ImageHeader& h = image_header();
  h.height = static_cast<int16_t>(back.list.height);
  h.width = static_cast<int16_t>(back.list.width);
  h.camera = static_cast<uint16_t>(back.list.camera);
  Operand file;
  ASSERT_TRUE(open_operation_operand(file, "G:\\ZFLAT.QM2", true, true, "combining", true));
  ASSERT_TRUE(combine_file(file, offsets_of(back.list)));
  EXPECT_EQ(image_header().height, sum_height);
  EXPECT_EQ(image_header().width, sum_width);
  EXPECT_EQ(image_header().number_exposures, 10);
  std::vector<uint16_t> row(static_cast<size_t>(sum_width));
  get_pixels(kPrimaryBlock, sum_height / 2, 0, sum_width, row.data());
  EXPECT_EQ(row.front(), 1000);
  EXPECT_EQ(row.back(), 1000);
}

// The run is stopped with Esc once a few snapshots were added; the keys
// before come whenever the run asks for one, those after answer the abort
// question.
class AccumulateAbort : public AccumulateSim {
 protected:
  void SetUp() override {
    start_qm2();
    use_work_folder();
    Settings& s = settings();
    s.Snapshot_time = 100;
    s.Number_snapshots = 8;
    s.Dark_interval = 4;  // one dark frame for the run
    s.Snapshot_size = 0;
    s.Track_mode = 0;
    // An image the user has: 40 rows of 50 columns, saved as M31.QM2.
    ASSERT_EQ(block_alloc(kPrimaryBlock, kRows, kCols, false), 0);
    for (int r = 0; r < kRows; ++r) {
      std::vector<uint16_t> row(kCols);
      for (int c = 0; c < kCols; ++c) row[static_cast<size_t>(c)] = static_cast<uint16_t>(1000 + r * kCols + c);
      put_pixels(kPrimaryBlock, r, 0, kCols, row.data());
    }
    image_buffer().current_block = kPrimaryBlock;
    ImageHeader& h = image_header();
    h.height = kRows;
    h.width = kCols;
    h.exposure = 4200;
    h.number_exposures = 1;
    ImageState& st = image_state();
    st.image_present = 1;
    st.image_untitled = 0;
    st.image_modified = 0;
    st.image_name = "M31.QM2";
  }

  void run_and_escape(int at_snapshot, std::deque<uint16_t> answer) {
    std::deque<uint16_t> before = {pc::key::kEnter, pc::key::kEnter, 'c'};
    bool esc_sent = false;
    std::function<void()> typist;
    typist = [&] {
      pc::Keyboard& kb = pc::keyboard();
      if (!esc_sent && accum_state().graphics_up && accum_state().snapshot >= at_snapshot) {
        kb.push(pc::key::kEsc);
        esc_sent = true;
      } else if (kb.program_waiting() && kb.pending() == 0) {
        std::deque<uint16_t>& keys = esc_sent ? answer : before;
        if (!keys.empty()) {
          kb.push(keys.front());
          keys.pop_front();
        }
      }
      if (!esc_sent || !answer.empty()) clock_.actions.push_back(typist);
    };
    clock_.actions.push_back(typist);
    run_accumulation();
    clock_.actions.clear();
    EXPECT_TRUE(esc_sent);
    EXPECT_TRUE(answer.empty());
  }

  bool logged(const std::string& text) {
    for (const std::string& l : log_lines()) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // The current image's block, header and flags describe the same image.
  void expect_consistent_image() {
    const MemBlock& b = current_image_block();
    EXPECT_EQ(image_buffer().current_block, kPrimaryBlock);
    EXPECT_EQ(b.lines, image_header().height);
    EXPECT_EQ(b.width, image_header().width);
  }

  static constexpr int kRows = 40, kCols = 50;
};

TEST_F(AccumulateAbort, CompletelyLeavesTheImageThatWasThereAndNoTrackList) {
  run_and_escape(4, {pc::key::kEnter});  // "Completely" is the first choice
  EXPECT_TRUE(logged("Track and Accumulate aborted."));
  expect_consistent_image();
  EXPECT_EQ(image_header().height, kRows);
  EXPECT_EQ(image_header().width, kCols);
  EXPECT_EQ(image_header().exposure, 4200);
  EXPECT_EQ(image_state().image_name, "M31.QM2");
  EXPECT_EQ(image_state().image_present, 1);
  EXPECT_EQ(image_state().image_modified, 0);
  std::vector<uint16_t> row(kCols);
  for (int r = 0; r < kRows; ++r) {
    SCOPED_TRACE(r);
    get_pixels(kPrimaryBlock, r, 0, kCols, row.data());
    EXPECT_EQ(row.front(), 1000 + r * kCols);
    EXPECT_EQ(row.back(), 1000 + r * kCols + kCols - 1);
  }
  EXPECT_FALSE(current_track_list().present);
}

TEST_F(AccumulateAbort, KeepMakesTheSumSoFarTheImageWithItsTrackList) {
  // "Keep", accept, then the key that shows the sum.
  run_and_escape(4, {pc::key::kRight, pc::key::kEnter, ' '});
  EXPECT_TRUE(logged("Track and Accumulate complete."));
  expect_consistent_image();
  const AccumState& a = accum_state();
  EXPECT_GE(a.frames_added, 3);
  EXPECT_LT(a.frames_added, 8);
  const ImageHeader& h = image_header();
  EXPECT_EQ(h.number_exposures, a.frames_added);
  EXPECT_EQ(h.exposure, 100 * a.frames_added);
  EXPECT_EQ(h.each_exposure, 100);
  // The sum is a new image of the QM-2's full frame less the shifts' margins.
  EXPECT_GT(h.width, 300);
  EXPECT_GT(h.height, 220);
  EXPECT_EQ(image_state().image_untitled, 1);
  EXPECT_EQ(image_state().image_modified, 1);
  const CurrentTrackList& t = current_track_list();
  ASSERT_TRUE(t.present);
  EXPECT_FALSE(t.saved);
  EXPECT_EQ(t.list.width, 320);
  EXPECT_EQ(t.list.height, 240);
  EXPECT_LE(h.width, 320);
  EXPECT_LE(h.height, 240);
  EXPECT_EQ(static_cast<int>(t.list.shifts.size()), a.snapshot - 1);
}

// The Save Image dialog offers the track list the run left with the image,
// under the image's name, once.
TEST_F(AccumulateAbort, SavingTheSumOffersItsTrackListUnderTheSameName) {
  run_and_escape(4, {pc::key::kRight, pc::key::kEnter, ' '});
  ASSERT_TRUE(current_track_list().present);
  set_image_saved_listener(offer_unsaved_track_list);
  // Save Image: the name, Enter; Save Track List: its offered name, Enter.
  clock_.keys = {'m', '3', '1', pc::key::kEnter, pc::key::kEnter};
  save_image_dialog();
  EXPECT_TRUE(clock_.keys.empty());
  EXPECT_TRUE(std::filesystem::exists(work_ / "M31.QM2"));
  ASSERT_TRUE(std::filesystem::exists(work_ / "M31.TRK"));
  EXPECT_TRUE(current_track_list().saved);
  TrackListRead back = read_track_list("G:\\M31.TRK");
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.list.shifts, current_track_list().list.shifts);
  // Saved once, it is not offered again.
  std::filesystem::remove(work_ / "M31.TRK");
  clock_.keys = {'m', '3', '2', pc::key::kEnter};
  save_image_dialog();
  EXPECT_TRUE(std::filesystem::exists(work_ / "M32.QM2"));
  EXPECT_FALSE(std::filesystem::exists(work_ / "M31.TRK"));
  EXPECT_FALSE(std::filesystem::exists(work_ / "M32.TRK"));
  set_image_saved_listener(nullptr);
}

TEST_F(AccumulateAbort, ATrackListIsNotOfferedWithAnotherImage) {
  run_and_escape(4, {pc::key::kRight, pc::key::kEnter, ' '});
  ASSERT_TRUE(current_track_list().present);
  set_image_saved_listener(offer_unsaved_track_list);
  image_data_changed();  // the pixels are no longer the run's sum
  clock_.keys = {'m', '3', '3', pc::key::kEnter};
  save_image_dialog();
  EXPECT_TRUE(std::filesystem::exists(work_ / "M33.QM2"));
  EXPECT_FALSE(std::filesystem::exists(work_ / "M33.TRK"));
  EXPECT_FALSE(current_track_list().saved);
  set_image_saved_listener(nullptr);
}

// Errors on the graphs: up for a positive error, the full scale at the edge,
// larger errors held at the edge.
TEST(AccumulateGraph, ErrorHeights) {
  struct Row { double arcsec; int step; int height; };
  const Row rows[] = {{0.0, 2, 0}, {5.0, 2, -20}, {-5.0, 2, 20}, {2.5, 1, -5}, {9.0, 1, -10}, {-12.0, 2, 20}, {0.26, 2, -1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.arcsec);
    EXPECT_EQ(error_graph_height(r.arcsec, r.step), r.height);
  }
}

}  // namespace
}  // namespace tarvek
