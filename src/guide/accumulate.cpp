/*
 * Runs Track and Accumulate: short snapshots of a centred frame are each registered on a guide
 * star and added, shifted by whole pixels, into one sum, either here in memory or in the camera's
 * own sum buffer. run_accumulation resets the shared state (g_accum, g_list, g_colour_run,
 * g_in_camera) and then, for each colour (or once), calls accumulate_one and then finish.
 * accumulate_one takes the first snapshot with a new dark, picks or keeps the track box, registers
 * it as the reference, then loops over the later snapshots with darks at intervals. finish cuts
 * the sum to the area every snapshot covered and makes it the current image. The track list it
 * leaves stays in g_list until another run or a save.
 */
#include "guide/accumulate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "camera/camera_info.h"
#include "camera/camera_ui.h"
#include "camera/exposure.h"
#include "camera/filter_wheel.h"
#include "core/history.h"
#include "core/image_buffer.h"
#include "core/image_header.h"
#include "core/program.h"
#include "core/settings.h"
#include "display/display.h"
#include "guide/autoguide.h"
#include "guide/camera_measure.h"
#include "guide/guide_state.h"
#include "guide/relays.h"
#include "guide/star_measure.h"
#include "guide/track_log.h"
#include "guide/tracking_frame.h"
#include "pc/graphics.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "ui/boxes.h"
#include "ui/form.h"
#include "ui/status.h"

namespace tarvek {

namespace {

// The run's window is the second InfoBox: the exposures open and close the
// first for their countdowns.
constexpr int kWindowBox = 1;
// Shared by every function here; run_accumulation resets it at the start of each run, and
// accumulate_one resets the per-colour counters.
AccumState g_accum;
// Outlives the run so offer_unsaved_track_list can still save it; cleared when a run aborts, fails
// or starts on a dim star.
CurrentTrackList g_list;

// Every snapshot, dark-corrected by take_frame, lands in this block and is overwritten by the next
// one.
constexpr int kSnapshotBlock = kThirdBlock;
// The track box is drawn as an image of its own, kept apart from the
// current image so that its header and pixels stay together whatever ends
// the run.
constexpr int kBoxBlock = kFrameBlock;
// The first snapshot's header: what the sum is described by.
ImageHeader g_first_header;
// Indexed by g_accum.colour: 0 is a monochrome run, and 1 to 3 follow the wheel's red, green, blue
// order.
constexpr const char* kColourNames[] = {"", "Red", "Green", "Blue"};
// The colour run in progress, nullptr in a monochrome run.
const AccumColourRun* g_colour_run = nullptr;
// The first snapshot's star must be at least this bright.
constexpr uint32_t kLeastBrightness = 16;
// Later snapshots are too dim below this fraction of the first.
constexpr uint32_t kDimFraction = 4;
// Consecutive dim snapshots that end the run.
constexpr int kMostMisses = 4;
// snapshot_dark_interval clamps its index into these five entries.
constexpr int kDarkIntervals[] = {1, 2, 4, 8, 64};
// The first snapshot keeps this much of its level as the image's pedestal.
constexpr int kFirstPedestalKeep = 100;

// Size and text column of the status InfoBox used when the tracking screen is not up.
constexpr int kStatusWidth = 40;
constexpr int kStatusHeight = 5;
constexpr int kStatusColumn = 12;

// Indices into kStatusTexts; both lists must keep the same order.
enum Status {
  kIdle, kInitializing, kTakingDark, kTakingLight, kAccumulating, kDownloading, kCalculating, kCorrecting,
  kDisplaying, kCovering, kUncovering, kRemovingPedestal, kPositioningFilter, kSavingColour, kComplete
};
constexpr const char* kStatusTexts[] = {
    "Idle", "Initializing", "Taking Dark Image", "Taking Light Image", "Accumulating Image", "Downloading",
    "Calculating Centroid", "Correcting", "Displaying", "Covering", "Uncovering", "Removing Pedestal",
    "Positioning filter", "Saving %s Image", "Track & Accum. Complete"};

// Builds the status line and draws it on the tracking screen's panel, else in the status box, else
// nowhere. For example, snapshot 3 of green gives "Taking Green Image 3", and a dark with number 2
// gives "Taking Dark Image 2".
void set_status(int kind, int number) {
  std::string text = kStatusTexts[kind];
  const char* colour = kColourNames[std::clamp(g_accum.colour, 0, 3)];
  if (kind == kTakingLight && g_accum.colour != 0) {
    text = format("Taking %s Image %d", colour, number);
  } else if (kind == kTakingDark || kind == kTakingLight) {
    text = format("%s %d", text.c_str(), number);
  } else if (kind == kSavingColour) {
    text = format(kStatusTexts[kind], colour);
  }
  if (g_accum.graphics_up) {
    draw_panel_text(3, "Status:");
    draw_panel_text(4, format("%-22s", text.c_str()));
  } else if (info_is_open(kWindowBox)) {
    info_text(format("%-24s", text.c_str()), kStatusColumn, 2, false, kWindowBox);
  }
}


// The sum keeps this much of its level as the image's pedestal.
constexpr int kSumPedestalKeep = 100;

// Whether this run measures and sums in the camera.
bool g_in_camera = false;

// Adds the camera's light frame, shifted, into its sum.
CameraError camera_add(int dx, int dy) {
  // Shifts go through int16_t so negative ones travel as two's complement words: -3 becomes
  // 0xFFFD. frames_added counts only the additions the camera accepted.
  std::array<uint16_t, 2> p = {static_cast<uint16_t>(static_cast<int16_t>(dx)),
                               static_cast<uint16_t>(static_cast<int16_t>(dy))};
  CameraError e = camera_step(CameraCommand::AccumImage, p);
  if (e == err::kNoError) ++g_accum.frames_added;
  return e;
}

// Clears the light buffer, then the sum, and stops at the first error.
CameraError camera_clear_buffers() {
  for (uint16_t b : {kCameraLightBuffer, kCameraSumBuffer}) {
    std::array<uint16_t, 1> p = {b};
    CameraError e = camera_step(CameraCommand::ClrBuf, p);
    if (e != err::kNoError) return e;
  }
  return err::kNoError;
}

// The camera's sum over the cut area: its level taken down to the pedestal
// kept, then read into the sum (frame coordinates).
CameraError camera_fetch_sum(AccumState& a, const CutArea& c) {
  // An empty cut leaves the sum untouched.
  const int rows = c.bottom - c.top, cols = c.right - c.left;
  if (rows <= 0 || cols <= 0) return err::kNoError;
  CameraMinMax mm;
  CameraError e = camera_min_max(kCameraSumBuffer, a.top + c.top, a.left + c.left, rows, cols, mm);
  if (e != err::kNoError) return e;
  // Lowers the sum so its smallest pixel in the cut ends at kSumPedestalKeep. For example, a
  // minimum of 1350 subtracts 1250, and that becomes the whole recorded pedestal.
  if (mm.min > kSumPedestalKeep) {
    const uint32_t offset = mm.min - kSumPedestalKeep;
    a.offset_sum = offset;
    // The 32-bit offset goes as low word, then high word.
    std::array<uint16_t, 3> p = {kCameraSumBuffer, static_cast<uint16_t>(offset & 0xFFFF), static_cast<uint16_t>(offset >> 16)};
    e = camera_step(CameraCommand::SubOffset, p);
    if (e != err::kNoError) return e;
  }
  // With nothing added, the computer's sum keeps its zeros.
  if (a.frames_added == 0) return err::kNoError;
  const int w = a.right - a.left;
  std::vector<uint16_t> line(static_cast<size_t>(cols));
  for (int r = 0; r < rows; ++r) {
    std::array<uint16_t, 4> p = {kCameraSumBuffer, static_cast<uint16_t>(a.top + c.top + r),
                                 static_cast<uint16_t>(a.left + c.left), static_cast<uint16_t>(cols)};
    std::span<uint8_t> bytes(reinterpret_cast<uint8_t*>(line.data()), line.size() * 2);
    e = camera_command(CameraCommand::GetUncompressedLine, p, bytes);
    if (e != err::kNoError) return e;
    // Only the cut rows and columns of the frame-sized sum are filled, at stride w, which is where
    // finish reads them.
    std::copy(line.begin(), line.end(), a.sum.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(c.top + r) * w + c.left));
  }
  return err::kNoError;
}

int frame_width() { return g_accum.right - g_accum.left; }
int frame_height() { return g_accum.bottom - g_accum.top; }

// The tracking screen's graphs: pixels per graph step (1 on the low
// resolution adapters), their place, and the full scale in arcseconds.
constexpr double kGraphFullScale = 5.0;
// kGraphColumns steps give one plot column per snapshot, up to 64 snapshots.
constexpr int kGraphColumns = 64, kGraphHalfHeight = 10, kGraphTick = 5;

// Graph dimensions are multiplied by this, so CGA and MCGA graphs are half the size.
int graph_step() {
  const AdapterClass c = graphics_state().adapter;
  return c == AdapterClass::Cga || c == AdapterClass::Mcga ? 1 : 2;
}

// Left edge and centre line of the X (0) and Y (1) graph.
void graph_origin(int axis, int& left, int& centre) {
  const int s = graph_step();
  left = screen_width() - kGraphColumns * s - 8;
  const int label = 12, gap = 14;
  centre = 4 + label + kGraphHalfHeight * s + axis * (2 * kGraphHalfHeight * s + label + gap);
}

// Draws one graph's frame: its label, vertical axis, centre line, ticks every kGraphTick steps,
// and the ± full-scale labels to the left.
void draw_error_graph(int axis) {
  namespace g = pc::graphics;
  const int s = graph_step();
  int left, centre;
  graph_origin(axis, left, centre);
  const int half = kGraphHalfHeight * s, width = kGraphColumns * s;
  g::set_color(graphics_state().max_colour);
  std::string label = axis == 0 ? "X Error" : "Y Error";
  label += static_cast<char>(axis == 0 ? 0x1D : 0x12);
  label += " (^sec)";
  g::out_text_xy(left, centre - half - 12, label);
  g::line(left, centre - half, left, centre + half);
  g::line(left, centre, left + width - 1, centre);
  for (int x = left; x < left + width; x += kGraphTick * s) g::line(x, centre - 1, x, centre + 1);
  for (int y = centre - half; y <= centre + half; y += kGraphTick * s) g::line(left - 2, y, left, y);
  const std::string top = format("+%3.1lf", kGraphFullScale);
  const std::string bottom = axis == 0 ? format("%-3.1lf", -kGraphFullScale) : format("-%3.1lf", kGraphFullScale);
  g::out_text_xy(left - 4 - g::text_width(top), centre - half - 3, top);
  g::out_text_xy(left - 4 - g::text_width(bottom), centre + half - 4, bottom);
}

}  // namespace

// Negative means above the centre line, since screen y grows downward. With step 2 the limit is
// 20: 2.5 arcsec gives lround(-20*2.5/5) = -10, and 7 arcsec gives -28, clamped to -20.
int error_graph_height(double arcsec, int step) {
  const int limit = kGraphHalfHeight * step;
  return std::clamp(static_cast<int>(std::lround(-limit * arcsec / kGraphFullScale)), -limit, limit);
}

namespace {

// A small cross on each graph at the snapshot's column.
void plot_errors(const AccumState& a) {
  namespace g = pc::graphics;
  // Errors are converted with the last frame's pixel sizes, so X and Y can differ.
  const int s = graph_step();
  const ImageHeader& h = last_frame_header();
  const double err[2] = {pixels_to_arcsec(a.star_x - a.ref_x, h.x_pixel_size),
                         pixels_to_arcsec(a.star_y - a.ref_y, h.y_pixel_size)};
  const int column = (a.snapshot - 1) * s;
  // After 64 snapshots (at any step) nothing more is plotted.
  if (column >= kGraphColumns * s) return;
  g::set_color(graphics_state().max_colour);
  for (int axis = 0; axis < 2; ++axis) {
    int left, centre;
    graph_origin(axis, left, centre);
    const int x = left + column, y = centre + error_graph_height(err[axis], s);
    g::line(x - 1, y, x + 1, y);
    g::line(x, y - 1, x, y + 1);
  }
}

// The track box out of the snapshot, enlarged on the tracking screen with
// "Guide Star" above it. The drawing shows the box as the current image; the
// image in memory, its header and flags are given back untouched.
void show_track_box(const AccumState& a, int block, bool first) {
  // Copies the track box's rows into kBoxBlock and briefly makes that the current image so the
  // display code can enlarge it. On the first call it also draws the tracking image, the title and
  // both graphs.
  const int size = kTrackBoxSize;
  // Taken first: allocating a block gives the header its size.
  ImageBuffer& buffer = image_buffer();
  const int16_t current = buffer.current_block;
  const ImageHeader header = image_header();
  // On failure the header is put back, since the allocation may already have changed it.
  if (block_alloc(kBoxBlock, size, size, false) != 0) {
    image_header() = header;
    return;
  }
  std::vector<uint16_t> row(static_cast<size_t>(size));
  for (int r = 0; r < size; ++r) {
    get_pixels(block, a.box_top + r, a.box_left, size, row.data());
    put_pixels(kBoxBlock, r, 0, size, row.data());
  }
  buffer.current_block = kBoxBlock;
  ImageHeader& h = image_header();
  h = last_frame_header();
  h.height = h.width = static_cast<int16_t>(size);
  image_data_changed();
  if (first) show_image(purpose::kTracking, 256);
  show_enlarged_box();
  if (first) {
    namespace g = pc::graphics;
    const DisplayView& v = current_view();
    const std::string title = "Guide Star";
    g::set_color(graphics_state().max_colour);
    g::out_text_xy(v.left + (v.width - g::text_width(title)) / 2, std::max(0, v.top - 10), title);
    draw_error_graph(0);
    draw_error_graph(1);
  }
  // Restores the saved header and block so the snapshot or sum stays the current image.
  image_header() = header;
  buffer.current_block = current;
  image_data_changed();
}

// The tracking screen: the panel's readouts of the latest snapshot.
void show_registration(const AccumState& a) {
  // Resid is the shift plus the instant error, i.e. what the whole-pixel shift could not remove.
  // With ref 10.0 and the star at 12.3, the shift is -2, Inst is 2.3 and Resid is 0.3. AveRes
  // always divides by 16, so the first 15 snapshots are averaged with zeros.
  if (!a.graphics_up) return;
  draw_panel_text(6, "Pos    Inst   Resid AveRes");
  static std::array<double, 16> ring_x{}, ring_y{};
  static int ring_at = 0;
  // The ring is static, so it is cleared at the first snapshot of each accumulation.
  if (a.snapshot == 1) {
    ring_x.fill(0.0);
    ring_y.fill(0.0);
    ring_at = 0;
  }
  double ix = a.star_x - a.ref_x, iy = a.star_y - a.ref_y;
  ring_x[static_cast<size_t>(ring_at)] = std::fabs(a.shift_x + ix);
  ring_y[static_cast<size_t>(ring_at)] = std::fabs(a.shift_y + iy);
  ring_at = (ring_at + 1) % 16;
  double sx = 0, sy = 0;
  for (int i = 0; i < 16; ++i) {
    sx += ring_x[static_cast<size_t>(i)];
    sy += ring_y[static_cast<size_t>(i)];
  }
  // Pos is shown 1-based.
  draw_panel_text(7, "X Error:" + format("%6.2lf %6.2lf %6.2lf %6.2lf", a.star_x + 1, ix, a.shift_x + ix, sx / 16));
  draw_panel_text(8, "Y Error:" + format("%6.2lf %6.2lf %6.2lf % 6.2lf", a.star_y + 1, iy, a.shift_y + iy, sy / 16));
}

// Closes the tracking screen first so the form can show, and marks it closed so later status goes
// to the InfoBox. Cancelling the form counts as aborting completely.
bool ask_abort_completely() {
  if (g_accum.graphics_up) registry().close_graphics();
  g_accum.graphics_up = false;
  FormDialog f;
  f.title = "Abort Track and Accumulate";
  f.left = 20, f.top = 5, f.right = 60, f.bottom = 9;
  f.fields = {label_field(2, 1, "Do you want to abort completely"), label_field(2, 2, "or keep the image so far?"),
              choice_field(2, 3, "Abort", {"Completely", "Keep"}, 0)};
  if (run_form(f, kButtonsStandard) != kFormAccepted) return true;
  return f.field("Abort").choice == 0;
}

// The result: the cut area of the sum becomes the current image.
bool finish(bool colour_save) {
  AccumState& a = g_accum;
  set_status(kRemovingPedestal, 0);
  CutArea c = accumulation_cut(a);
  if (g_in_camera) {
    const CameraError e = camera_fetch_sum(a, c);
    if (e != err::kNoError) {
      report_camera_error(e);
      return false;
    }
  }
  const int w = frame_width();
  const int rows = c.bottom - c.top, cols = c.right - c.left;
  ImageBuffer& buffer = image_buffer();
  buffer.current_block = kPrimaryBlock;
  if (block_alloc(kPrimaryBlock, rows, cols, true) != 0) {
    // The block was let go before the allocation failed: no image is left.
    image_state().image_present = 0;
    image_data_changed();
    return false;
  }
  for (int r = 0; r < rows; ++r) {
    put_pixels(kPrimaryBlock, r, 0, cols, a.sum.data() + static_cast<size_t>(c.top + r) * w + c.left);
  }
  // The sum is a new image: described by its first snapshot, then by the run.
  ImageHeader& h = image_header();
  // The first snapshot's header supplies everything not overwritten below, such as temperature and
  // pixel sizes.
  h = g_first_header;
  const Settings& s = settings();
  h.height = static_cast<int16_t>(rows);
  h.width = static_cast<int16_t>(cols);
  h.number_exposures = static_cast<int16_t>(a.frames_added);
  h.each_exposure = s.Snapshot_time;
  // Total exposure is per-snapshot time times the frames actually added, not the number asked for.
  h.exposure = s.Snapshot_time * a.frames_added;
  // offset_sum is 64-bit; the header's pedestal saturates at INT32_MAX.
  h.pedestal = static_cast<int32_t>(std::min<int64_t>(a.offset_sum, INT32_MAX));
  h.track_time = s.Tracking_time;
  add_history(h, ModificationCode::CoAdd);
  ImageState& st = image_state();
  st.image_present = 1;
  st.image_untitled = 1;
  st.image_modified = 1;
  st.image_name.clear();
  image_data_changed();
  g_list.present = true;
  g_list.saved = false;
  // Ties the list to this exact image data; offer_unsaved_track_list offers the list only while
  // the generation still matches.
  g_list.image_generation = image_data_generation();
  g_list.list.camera = camera_info().camera_type;
  g_list.list.snapshot_time = s.Snapshot_time;
  g_list.list.temperature = h.temperature;
  // The list describes the snapshots' frame: combining raw frames over it
  // cuts the same margins again.
  g_list.list.height = frame_height();
  g_list.list.width = frame_width();
  g_list.list.offset = h.pedestal;
  if (colour_save) {
    set_status(kSavingColour, 0);
    if (!g_colour_run->save(a.colour - 1, g_list.list)) return false;
    g_list.saved = true;
  }
  return true;
}

// The end of a run: the screen stays until the user has seen it.
void wait_to_see_image() {
  // Reopens the status box when neither display is up, so the prompt always has somewhere to go.
  // It then spins pc::idle until a key arrives and consumes that key.
  if (!g_accum.graphics_up && !info_is_open(kWindowBox)) {
    info_open("Track and Accumulate in Progress.\n\n  Status:", kStatusWidth, false, kStatusHeight, kWindowBox);
  }
  set_status(kComplete, 0);
  const std::string prompt = "Hit any Key to see Image";
  if (g_accum.graphics_up) {
    draw_panel_text(5, prompt);
  } else {
    info_text(prompt, 8, 3, false, kWindowBox);
  }
  pc::Keyboard& kb = pc::keyboard();
  while (!kb.key_available()) pc::idle();
  kb.read_key();
}

}  // namespace

AccumState& accum_state() { return g_accum; }

CurrentTrackList& current_track_list() { return g_list; }

// For example, index 3 gives 8, and any index above 4 gives 64.
int snapshot_dark_interval(int index) { return kDarkIntervals[std::clamp(index, 0, 4)]; }

// Measures the star in the track box and stores its place and brightness. The first snapshot sets
// the reference; later ones are checked against it. It then moves the box to follow the star,
// works out the whole-pixel shift back to the reference, and records that shift in the track list
// and the running extremes.
int register_snapshot(bool first, int block) {
  AccumState& a = g_accum;
  const Settings& s = settings();
  set_status(kCalculating, 0);
  StarMeasure m;
  m.top = a.box_top;
  m.left = a.box_left;
  m.search_height = m.search_width = kTrackBoxSize;
  m.box_height = m.box_width = kCentroidBoxSize;
  const double gain = last_frame_header().e_gain;
  // A missing or zero gain falls back to 1.
  m.e_gain = gain > 0 ? gain : 1.0;
  if (g_in_camera) {
    const ReadoutMode* rm = exposure_readout_mode();
    const CameraError e = camera_star(a.top + a.box_top, a.left + a.box_left, kTrackBoxSize, kTrackBoxSize,
                                      rm ? rm->readout_width : a.right, rm ? rm->readout_height : a.bottom, m.x, m.y,
                                      m.total);
    if (e != err::kNoError) return e;
    // The camera reports chip coordinates; the rest of the run works in frame coordinates.
    m.x -= a.left;
    m.y -= a.top;
  } else {
    measure_star(m, false, block);
  }
  a.star_x = m.x;
  a.star_y = m.y;
  a.bright = m.total;
  if (first) {
    // In the track modes other than 0, the reference is rounded to a whole pixel.
    a.ref_x = s.Track_mode != 0 ? std::floor(m.x + 0.5) : m.x;
    a.ref_y = s.Track_mode != 0 ? std::floor(m.y + 0.5) : m.y;
    a.ref_bright = a.bright;
    // The reference is already set when the first snapshot is found too dim.
    if (a.bright < kLeastBrightness) return kStarTooDim;
  } else if (a.bright < a.ref_bright / kDimFraction) {
    return kStarTooDim;
  }
  if (s.Track_mode != 2 || first) {
    // Recentres the box on the star, kept inside the frame. In mode 2 it stays where the first
    // snapshot put it.
    a.box_left = std::clamp(static_cast<int>(m.x - kTrackBoxSize / 2 + 1), 0, std::max(0, frame_width() - kTrackBoxSize));
    a.box_top = std::clamp(static_cast<int>(m.y - kTrackBoxSize / 2 + 1), 0, std::max(0, frame_height() - kTrackBoxSize));
  }
  if (s.Track_mode == 2) {
    a.shift_x = a.shift_y = 0;
  } else {
    // Adding 10000.5 before truncating makes the cast round to nearest for negative values too.
    // With ref 10 and the star at 12.3 this gives 9998.2 → 9998 → -2; with the star at 7.6 it
    // gives 10002.9 → 2.
    a.shift_x = static_cast<int>(a.ref_x - m.x + 10000.5) - 10000;
    a.shift_y = static_cast<int>(a.ref_y - m.y + 10000.5) - 10000;
  }
  std::vector<TrackShift>& shifts = g_list.list.shifts;
  // Grows the list to hold this snapshot's index; run_accumulation trims it afterwards.
  if (static_cast<int>(shifts.size()) < a.snapshot) shifts.resize(static_cast<size_t>(a.snapshot));
  shifts[static_cast<size_t>(a.snapshot - 1)] = {a.shift_x, a.shift_y};
  // Both extremes follow every shift, so that the cut leaves only what every
  // snapshot covered.
  a.max_shift_x = std::max(a.max_shift_x, a.shift_x);
  a.min_shift_x = std::min(a.min_shift_x, a.shift_x);
  a.max_shift_y = std::max(a.max_shift_y, a.shift_y);
  a.min_shift_y = std::min(a.min_shift_y, a.shift_y);
  show_registration(a);
  if (a.graphics_up) plot_errors(a);
  return 0;
}

// Takes the first row's minimum as the snapshot's pedestal and subtracts it from each pixel. The
// first snapshot keeps kFirstPedestalKeep of it. Each sum pixel (x, y) receives source pixel
// (x-dx, y-dy); with dx = 2, out[5] gets row[3]. Pixels with no source are skipped, and results
// clip to 0..65535.
void add_snapshot(int block, int dx, int dy, bool first) {
  AccumState& a = g_accum;
  const int w = frame_width(), h = frame_height();
  std::vector<uint16_t> row(static_cast<size_t>(w));
  get_pixels(block, 0, 0, w, row.data());
  // Only the first row is searched for the pedestal, so later rows can dip below it and clip at 0.
  int pedestal = row.empty() ? 0 : *std::min_element(row.begin(), row.end());
  if (first) pedestal = std::max(0, pedestal - kFirstPedestalKeep);
  a.offset_sum += pedestal;
  for (int y = 0; y < h; ++y) {
    const int sy = y - dy;
    if (sy < 0 || sy >= h) continue;
    get_pixels(block, sy, 0, w, row.data());
    uint16_t* out = a.sum.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      const int sx = x - dx;
      // A sum pixel at 65535 never changes again.
      if (sx < 0 || sx >= w || out[x] == 65535) continue;
      int32_t v = static_cast<int32_t>(out[x]) + std::max(0, static_cast<int>(row[static_cast<size_t>(sx)]) - pedestal);
      out[x] = static_cast<uint16_t>(std::clamp(v, 0, 65535));
    }
  }
  ++a.frames_added;
}

// Left and top margins grow by the largest positive shift, right and bottom by the most negative.
// For a width of 100 with X shifts from -3 to +2, the cut runs from 2 to 97. With the -5000
// sentinel still in place, or an empty result, that axis keeps the full frame.
CutArea accumulation_cut(const AccumState& a) {
  const int w = a.right - a.left, h = a.bottom - a.top;
  CutArea c{0, 0, w, h};
  int left = c.left + std::max(0, a.max_shift_x), right = c.right + std::min(0, a.min_shift_x);
  if (a.max_shift_x > -5000 && right > left) {
    c.left = left;
    c.right = right;
  }
  int top = c.top + std::max(0, a.max_shift_y), bottom = c.bottom + std::min(0, a.min_shift_y);
  if (a.max_shift_y > -5000 && bottom > top) {
    c.top = top;
    c.bottom = bottom;
  }
  return c;
}

namespace {

// How one accumulation (a monochrome run, or one colour) ended.
enum class RunEnd { Done, TooDim, DimAtStart, Aborted, Keep, Error };


void open_status_window() {
  info_open("Track and Accumulate in Progress.\n\n  Status:", kStatusWidth, false, kStatusHeight, kWindowBox);
}

// The frame of the "Snapshot_size" on the chip, centred.
FrameWindow snapshot_frame() {
  const ReadoutMode* rm = exposure_readout_mode();
  const int W = rm ? rm->readout_width : 0, H = rm ? rm->readout_height : 0;
  FrameWindow fw{0, static_cast<uint16_t>(H), 0, static_cast<uint16_t>(W)};
  int h = H, w = W;
  if (settings().Snapshot_size == 1) h = H / 2, w = W / 2;
  if (settings().Snapshot_size == 2) h = H / 4 + 2, w = W / 4 + 2;
  fw = {static_cast<uint16_t>((H - h) / 2), static_cast<uint16_t>(h), static_cast<uint16_t>((W - w) / 2),
        static_cast<uint16_t>(w)};
  return fw;
}

// Esc once the tracking screen was shown: the user says whether to keep
// what was summed so far.
RunEnd abort_choice() { return ask_abort_completely() ? RunEnd::Aborted : RunEnd::Keep; }

// One accumulation from its dark frame to its last snapshot; reason gets
// the camera error of RunEnd::Error (-1 for an Esc before the tracking
// screen).
RunEnd accumulate_one(const FrameWindow& fw, int count, bool choose_star, int& reason) {
  AccumState& a = g_accum;
  Settings& s = settings();
  const int mode = camera_info().readout_mode;
  const int interval = snapshot_dark_interval(s.Dark_interval);
  a.snapshot = a.dark_count = a.since_dark = 1;
  a.frames_added = a.misses = 0;
  a.offset_sum = 0;
  // The sentinels make the first shift set both extremes; accumulation_cut treats a max of -5000
  // as nothing recorded.
  a.max_shift_x = a.max_shift_y = -5000;
  a.min_shift_x = a.min_shift_y = 5000;
  a.sum.assign(static_cast<size_t>(fw.width) * fw.height, 0);
  g_list.list.shifts.clear();
  if (g_in_camera) {
    reason = camera_clear_buffers();
    if (reason != 0) return RunEnd::Error;
  }
  // Recentres a box that would run past this frame.
  if (a.box_left + kTrackBoxSize > fw.width || a.box_top + kTrackBoxSize > fw.height) {
    a.box_left = std::max(0, (fw.width - kTrackBoxSize) / 2);
    a.box_top = std::max(0, (fw.height - kTrackBoxSize) / 2);
  }
  if (!a.graphics_up && !info_is_open(kWindowBox)) open_status_window();
  if (a.colour != 0) {
    set_status(kPositioningFilter, 0);
    // The wheel's red, green and blue positions follow each other.
    const int filter = kRedFilter + a.colour - 1;
    set_exposure_filter(filter);
    reason = select_filter(filter, false, true);
    if (reason != 0) return RunEnd::Error;
  }
  set_status(kTakingDark, a.dark_count);
  reason = take_frame(fw, TrackDark::New, kSnapshotBlock, mode, s.Snapshot_time);
  // Keep is offered only once the tracking screen is up; otherwise Esc is returned as an error of
  // kUserAbort.
  if (reason == err::kUserAbort && a.graphics_up) {
    reason = 0;
    return abort_choice() == RunEnd::Keep ? RunEnd::Keep : RunEnd::Aborted;
  }
  if (reason != 0) return RunEnd::Error;
  // Kept for finish: the sum is described by its first snapshot.
  g_first_header = last_frame_header();
  if (g_in_camera) {
    reason = camera_add(0, 0);
    if (reason != 0) return RunEnd::Error;
  } else {
    add_snapshot(kSnapshotBlock, 0, 0, true);
  }
  if (choose_star) {
    info_close(true, kWindowBox);
    GuideStarChoice choice = select_guide_star(kTrackBoxSize, kSnapshotBlock);
    if (choice.aborted) {
      reason = err::kUserAbort;
      return RunEnd::Error;
    }
    a.box_left = choice.box.left;
    a.box_top = choice.box.top;
  }
  reason = register_snapshot(true, kSnapshotBlock);
  // A dim first star ends this accumulation without an error report; run_accumulation shows its
  // own alert.
  if (reason == kStarTooDim) {
    reason = 0;
    return RunEnd::DimAtStart;
  }
  if (reason != 0) return RunEnd::Error;
  if (!a.graphics_up) {
    if (info_is_open(kWindowBox)) info_close(true, kWindowBox);
    a.graphics_up = init_graphics(purpose::kTracking);
    if (a.graphics_up) {
      program_mode() = ProgramMode::Guide;
    } else {
      open_status_window();
    }
  } else {
    // A fresh screen and graphs for the next colour.
    pc::graphics::clear_device();
  }
  if (a.graphics_up) {
    show_track_box(a, kSnapshotBlock, true);
    show_registration(a);
    plot_errors(a);
  }
  a.snapshot = 2;
  while (a.snapshot <= count) {
    if (guiding_abort_key()) return abort_choice();
    TrackDark dark = TrackDark::Reuse;
    // Darks are taken every interval snapshots. With interval 4, since_dark goes 2, 3, 4, then
    // resets at snapshot 5, so darks come at 1, 5, 9 and so on; interval 1 takes a new dark every
    // time.
    if (a.since_dark == interval) {
      a.since_dark = 1;
      ++a.dark_count;
      dark = TrackDark::New;
      set_status(kTakingDark, a.dark_count);
    } else {
      ++a.since_dark;
    }
    set_status(kTakingLight, a.snapshot);
    reason = take_frame(fw, dark, kSnapshotBlock, mode, s.Snapshot_time);
    if (reason == err::kUserAbort) {
      reason = 0;
      return abort_choice();
    }
    if (reason != 0) return RunEnd::Error;
    const int measured = register_snapshot(false, kSnapshotBlock);
    // A dim snapshot is a miss; any other failure ends the run.
    if (measured != 0 && measured != kStarTooDim) {
      reason = measured;
      return RunEnd::Error;
    }
    const bool registered = measured == 0;
    // The camera's sum gets the snapshot after the correction; the
    // computer's now.
    if (registered && !g_in_camera) add_snapshot(kSnapshotBlock, a.shift_x, a.shift_y, false);
    set_status(registered ? kDisplaying : kDownloading, 0);
    if (a.graphics_up) show_track_box(a, kSnapshotBlock, false);
    if (!registered) {
      // A miss does not advance a.snapshot, so the same index is retaken. kMostMisses misses in a
      // row end the accumulation as TooDim, which still keeps the sum.
      if (++a.misses >= kMostMisses) return RunEnd::TooDim;
      beep_done();
      continue;
    }
    a.misses = 0;
    // Modes 1 and 2 send the error to the guide correction after each registered snapshot; mode 0
    // only shifts.
    if (s.Track_mode == 1 || s.Track_mode == 2) {
      set_status(kCorrecting, 0);
      GuideState& g = guide_state();
      g.err_x = a.star_x - a.ref_x;
      g.err_y = a.star_y - a.ref_y;
      compute_correction(1.0, true, false, true, kNoMoveLimit);
      reason = apply_correction();
      if (reason != 0) return RunEnd::Error;
    }
    if (g_in_camera) {
      reason = camera_add(a.shift_x, a.shift_y);
      if (reason != 0) return RunEnd::Error;
    }
    ++a.snapshot;
  }
  return RunEnd::Done;
}

}  // namespace

// Runs one accumulation, or one per colour when colour has a save function, each followed by
// finish. A break stops the later colours. Cleanup then runs whatever the outcome: the exposure is
// ended, the filter and screens are released, and the snapshot setting is restored. Last come the
// message and, on success, the display.
void run_accumulation(const AccumColourRun* colour) {
  Settings& s = settings();
  const int16_t snapshots_setting = s.Number_snapshots;
  AccumState& a = g_accum;
  a = AccumState{};
  g_list = CurrentTrackList{};
  g_colour_run = colour != nullptr && colour->save != nullptr ? colour : nullptr;
  g_in_camera = measure_in_camera();
  const FrameWindow fw = snapshot_frame();
  a.left = fw.left;
  a.top = fw.top;
  a.right = fw.left + fw.width;
  a.bottom = fw.top + fw.height;
  // -1 marks no box yet. accumulate_one then either recentres it or, on the first colour, replaces
  // it with the user's choice.
  a.box_left = a.box_top = -1;
  start_guide_run();
  centre_ao_output();
  const int colours = g_colour_run ? 3 : 1;
  RunEnd end = RunEnd::Done;
  int reason = 0;
  bool finished = false, saved_all = true;
  for (int c = 0; c < colours; ++c) {
    a.colour = g_colour_run ? c + 1 : 0;
    // Each accumulation takes 1 to kTrackListMax snapshots; the setting holds the count meanwhile
    // and is restored after the loop.
    const int count = std::clamp<int>(g_colour_run ? g_colour_run->snapshots[static_cast<size_t>(c)] : s.Number_snapshots,
                                      1, kTrackListMax);
    s.Number_snapshots = static_cast<int16_t>(count);
    finished = false;
    end = accumulate_one(fw, count, c == 0, reason);
    // The track list holds the shifts of the snapshots that were taken.
    g_list.list.shifts.resize(static_cast<size_t>(std::max(0, std::min(a.snapshot - 1, count))));
    // Aborted, Error and DimAtStart leave no image.
    if (end != RunEnd::Done && end != RunEnd::TooDim && end != RunEnd::Keep) break;
    // A kept partial colour is made the current image but not saved.
    finished = finish(g_colour_run != nullptr && end != RunEnd::Keep);
    if (!finished) {
      saved_all = false;
      break;
    }
    // TooDim or Keep ends the run after its image; later colours are not attempted.
    if (end != RunEnd::Done) break;
  }
  // Ends any exposure the camera still has open, whatever ended the run.
  std::array<uint16_t, 1> abandon = {1};
  camera_command(CameraCommand::EndExposure, abandon);
  set_exposure_filter(kKeepFilter);
  if (finished) wait_to_see_image();
  if (a.graphics_up) registry().close_graphics();
  a.graphics_up = false;
  if (info_is_open(kWindowBox)) info_close(true, kWindowBox);
  // The track box's image block is freed here, after its last drawing.
  block_free(kBoxBlock);
  program_mode() = ProgramMode::Menu;
  close_track_log();
  centre_ao_output();
  s.Number_snapshots = snapshots_setting;
  g_colour_run = nullptr;
  // On these failures the track list is dropped, so no stale list is offered on a later save.
  if (end == RunEnd::DimAtStart) {
    g_list = CurrentTrackList{};
    alert("The designated guide star's brightenss is too dim to guide with.");
    return;
  }
  if (end == RunEnd::Aborted || end == RunEnd::Error) {
    g_list = CurrentTrackList{};
    if (end == RunEnd::Error && reason != err::kUserAbort) {
      report_camera_error(reason);
    } else {
      log_message("Track and Accumulate aborted.");
    }
    return;
  }
  // A failed finish or save has already told the user.
  if (!finished || !saved_all) return;
  log_message("Track and Accumulate complete.");
  if (end == RunEnd::TooDim) {
    alert("The designated guide star's brightenss is too dim to continue guiding with.");
  } else {
    // Automatic contrast is set before the full, completed sum is shown; a TooDim run shows only
    // the alert.
    s.Auto_contrast = 1;
    display_current_image();
  }
}

// Saves the list under the image's name only when a run left one, it is unsaved, and the image is
// still that run's sum.
void offer_unsaved_track_list(const std::string& name) {
  CurrentTrackList& t = g_list;
  if (!t.present || t.saved || t.image_generation != image_data_generation()) return;
  if (save_track_list(t.list, name, true, true)) t.saved = true;
}

}  // namespace tarvek
