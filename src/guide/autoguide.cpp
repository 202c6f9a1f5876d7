/*
 * Runs an autoguiding session. A full tracking frame is taken and the user picks a guide star by
 * moving a box over it. A loop then exposes only that box, measures the star's offset from a
 * reference point, corrects it through the relays and logs it, until an abort, a lost or dim star,
 * or a camera error. File-scope state (the last box, the box window, the loop's readout mode and
 * the first-dark flag) links set_track_box to measure_sample, so set_track_box must run before any
 * sample. measure_sample writes errors and brightness into guide_state(), which correct_sample and
 * the window readouts then read.
 */
#include "guide/autoguide.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "camera/camera_info.h"
#include "camera/camera_ui.h"
#include "core/image_buffer.h"
#include "core/image_header.h"
#include "core/program.h"
#include "core/settings.h"
#include "display/display.h"
#include "display/graphics_menu.h"
#include "guide/guide_state.h"
#include "guide/relays.h"
#include "guide/star_measure.h"
#include "guide/track_log.h"
#include "guide/tracking_frame.h"
#include "pc/graphics.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "ui/boxes.h"
#include "ui/mouse.h"
#include "ui/status.h"

namespace tarvek {

namespace {

// The run's window is the second InfoBox: the exposures open and close the
// first for their countdowns.
constexpr int kWindowBox = kGuideWindowBox;
// The box's image of every sample lands here, apart from the tracking image.
constexpr int kBoxBlock = kThirdBlock;
// The smallest first brightness that can be guided on.
constexpr uint32_t kLeastFirstBrightness = 20;
// A later sample is too dim below this fraction of the first brightness.
constexpr uint32_t kDimFraction = 5;
// The alarm relay's pulse, seconds.
constexpr double kAlarmSeconds = 1.0;
// Arcseconds: pixel size (mm) / (focal length (in) x 25.4 x this).
constexpr double kRadiansPerArcsec = 4.848137e-06;
constexpr double kMmPerInch = 25.4;

// The status window.
constexpr int kWindowHeight = 6;
constexpr int kLabelColumn = 4;
constexpr int kValueColumn = 14;
// Status text sits at column 9 of row 5; window_status pads it to 11 characters so a shorter word
// fully covers a longer one.
constexpr int kStatusColumn = 9;
constexpr int kStatusRow = 5;

// Box moves of the selection screen.
constexpr int kSmallStep = 5;
// Step of the capital I, J, K and M keys; the lower-case and keypad keys move kSmallStep.
constexpr int kLargeStep = 15;

// The last position of the box, kept between runs.
BoxCursor g_last_box{-1, -1, 30, 0, 0};
// Where the box sits on the chip while guiding (readout pixels of the loop's mode).
FrameWindow g_box_window;
// Readout mode index the samples expose in; set by set_track_box and run_tracking.
int g_loop_mode = 0;
// True makes the next sample take a new box dark; it is cleared only after a frame succeeds, so a
// failed frame retries the new dark.
bool g_first_dark = false;

void window_status(const char* text) { info_text(format("%-11s", text), kStatusColumn, kStatusRow, false, kWindowBox); }

void show_errors(const GuideState& g) {
  info_text(format("%6.2lf pixels", g.err_x), kValueColumn, 2, false, kWindowBox);
  info_text(format("%6.2lf pixels", g.err_y), kValueColumn, 3, false, kWindowBox);
}

void show_brightness(const GuideState& g) {
  // Brightness as a percent of the first sample's, e.g. 150 against 200 shows 75 %; a zero
  // reference shows 0 rather than dividing by zero.
  double percent = g.ref_bright > 0 ? g.bright * 100.0 / g.ref_bright : 0.0;
  info_text(format("%6.0lf %%", percent), kValueColumn, 4, false, kWindowBox);
}

// Pixel size over focal length in mm gives radians, divided by radians per arcsecond: 0.009 mm at
// 80 in is 0.009 / 2032 = 4.43e-6 rad, about 0.91 arcsec. A focal length of zero or less gives 0.
double pixels_to_arcsec(double pixels, double pixel_mm) {
  double f = settings().Focal_length;
  return f > 0 ? pixels * pixel_mm / (f * kMmPerInch * kRadiansPerArcsec) : 0.0;
}

// The selection screen's drawing: the image, the box with its centre cross
// and the readouts. Nothing is drawn without a graphics screen.
void draw_selection(const BoxCursor& box, int block, bool erase_only) {
  if (!graphics_active()) return;
  const DisplayView& v = current_view();
  // Maps an image column to a screen x through the view's origin and expand/reduce ratio in
  // integer math, e.g. left 10, expand 2, reduce 1, column 5 gives 20; max(1, …) guards a zero
  // reduce.
  auto sx = [&](int col) { return v.left + col * v.expand_x / std::max(1, v.reduce_x); };
  auto sy = [&](int row) { return v.top + row * v.expand_y / std::max(1, v.reduce_y); };
  namespace g = pc::graphics;
  // Redrawing the image lines erases the previous box first; with erase_only nothing more is
  // drawn.
  draw_all_lines();
  if (erase_only) return;
  g::set_color(g::max_color());
  // The -1 keeps the outline to exactly size image pixels.
  g::rectangle(sx(box.left), sy(box.top), sx(box.left + box.size) - 1, sy(box.top + box.size) - 1);
  int cx = box.left + box.size / 2, cy = box.top + box.size / 2;
  g::line(sx(cx) - 3, sy(cy), sx(cx) + 3, sy(cy));
  g::line(sx(cx), sy(cy) - 3, sx(cx), sy(cy) + 3);
  // Measures the star inside the box for the readouts; an electron gain of zero or less in the
  // header falls back to 1.0.
  StarMeasure m;
  m.top = box.top;
  m.left = box.left;
  m.search_height = m.search_width = box.size;
  m.box_height = m.box_width = kCentroidBoxSize;
  m.e_gain = image_header().e_gain > 0 ? image_header().e_gain : 1.0;
  measure_star(m, false, block);
  uint16_t centre = 0;
  get_pixels(block, cy, cx, 1, &centre);
  const int line = graphics_state().line_height;
  g::set_color(g::max_color());
  // Brightness is capped at 99999 to fit the five-digit field.
  g::out_text_xy(4, 5 * line, format("Bright:%5ld", static_cast<long>(std::min<uint32_t>(m.total, 99999))));
  g::out_text_xy(4, 6 * line, format(" Pixel:%5u", centre));
  g::out_text_xy(4, 7 * line, format("   Pos:%4d,%4d", cx, cy));
}

}  // namespace

void centre_box(BoxCursor& box, int x, int y) {
  // max(0, …) keeps the clamp range valid when the image is smaller than the box, pinning it at 0;
  // e.g. size 30, width 100, x 95 gives 80, clamped to 70.
  box.left = std::clamp(x - box.size / 2, 0, std::max(0, box.image_width - box.size));
  box.top = std::clamp(y - box.size / 2, 0, std::max(0, box.image_height - box.size));
}

// Negative left and top fail the fit test in select_guide_star, so the next screen centres the
// box.
void forget_guide_star_box() { g_last_box = BoxCursor{-1, -1, kTrackBoxSize, 0, 0}; }

SelectionKey selection_key(BoxCursor& box, uint16_t key, bool cursor_acc) {
  // The low byte carries a plain character; special keys are matched on the whole code first.
  const int ch = key & 0xFF;
  int dx = 0, dy = 0;
  // With cursor acceleration, Ctrl-arrows move 5 pixels per started 500 pixels of width plus
  // height, e.g. 765 + 510 = 1275 gives 3 × 5 = 15; otherwise they move 1 pixel.
  int accel = cursor_acc ? kSmallStep * ((box.image_height + box.image_width + 499) / 500) : 1;
  switch (key) {
    case pc::key::kUp: dy = -1; break;
    case pc::key::kDown: dy = 1; break;
    case pc::key::kLeft: dx = -1; break;
    case pc::key::kRight: dx = 1; break;
    case pc::key::kCtrlUp: dy = -accel; break;
    case pc::key::kCtrlDown: dy = accel; break;
    case pc::key::kCtrlLeft: dx = -accel; break;
    case pc::key::kCtrlRight: dx = accel; break;
    // Enter ends nothing; only C, L, X, Q or Esc end the selection.
    case pc::key::kEnter: return SelectionKey::Ignored;
    case pc::key::kEsc: return SelectionKey::Abort;
    default:
      switch (ch) {
        case '8': case 'i': dy = -kSmallStep; break;
        case '2': case 'm': dy = kSmallStep; break;
        case '4': case 'j': dx = -kSmallStep; break;
        case '6': case 'k': dx = kSmallStep; break;
        case 'I': dy = -kLargeStep; break;
        case 'M': dy = kLargeStep; break;
        case 'J': dx = -kLargeStep; break;
        case 'K': dx = kLargeStep; break;
        // C and L choose guiding on the star's centroid, X guiding on the box centre.
        case 'C': case 'c': case 'L': case 'l': return SelectionKey::Centroid;
        case 'X': case 'x': return SelectionKey::Crosshair;
        case 'Q': case 'q': return SelectionKey::Abort;
        default: return SelectionKey::Beep;
      }
  }
  // Same clamp as centre_box, so a move never leaves the image.
  box.left = std::clamp(box.left + dx, 0, std::max(0, box.image_width - box.size));
  box.top = std::clamp(box.top + dy, 0, std::max(0, box.image_height - box.size));
  return SelectionKey::Moved;
}

GuideStarChoice select_guide_star(int box_size, int block) {
  Settings& s = settings();
  // Display settings are forced for the selection view and are not restored afterwards.
  s.Photo_mode = 0;
  s.Auto_contrast = 1;
  s.Smoothing = 0;
  s.Negative = 0;
  s.Standard_color = 1;
  const MemBlock& b = image_buffer().blocks[block];
  BoxCursor box = g_last_box;
  box.size = box_size;
  box.image_width = b.width;
  box.image_height = b.lines;
  // The last box is reused only if it fits the current image; otherwise it is centred, e.g. width
  // 100 and size 30 give left 35.
  if (box.left < 0 || box.top < 0 || box.left + box_size > b.width || box.top + box_size > b.lines) {
    box.left = std::max(0, (b.width - box_size) / 2);
    box.top = std::max(0, (b.lines - box_size) / 2);
  }
  // The mode is restored once the loop ends, whichever key ended it.
  const ProgramMode previous = program_mode();
  program_mode() = ProgramMode::GuideStar;
  // Without a graphics screen the loop below reads the keyboard directly and nothing is drawn.
  if (init_graphics(purpose::kGuide)) show_image(purpose::kGuide, 256);
  draw_selection(box, block, false);
  GuideStarChoice choice;
  const bool menu = graphics_active();
  if (menu) show_menu(menu_kind::kGuide);
  for (;;) {
    SelectionKey k = SelectionKey::Ignored;
    if (menu) {
      // The Guide menu and the keys come as one stream of codes; a click in
      // the image centres the box there.
      uint16_t code = menu_step(true);
      // No input yet: idle and poll again.
      if (code == gkey::kNone) {
        pc::idle();
        continue;
      }
      if (code == gkey::kPress) {
        const MouseState& ms = mouse_state();
        centre_box(box, ms.click_img_x, ms.click_img_y);
        k = SelectionKey::Moved;
      } else if (code < gkey::kChar) {
        // Extended keys come below kChar and are shifted into the high byte before selection_key.
        k = selection_key(box, static_cast<uint16_t>(code << 8), s.Cursor_acc != 0);
      } else if (code < gkey::kPress) {
        uint16_t ch = static_cast<uint16_t>(code - gkey::kChar);
        // Characters are offsets from kChar; 27 and 13 become the Esc and Enter key codes so they
        // act like those keys.
        k = selection_key(box, ch == 27 ? pc::key::kEsc : ch == 13 ? pc::key::kEnter : ch, s.Cursor_acc != 0);
      }
    } else {
      pc::Keyboard& kb = pc::keyboard();
      while (!kb.key_available()) pc::idle();
      k = selection_key(box, kb.read_key(), s.Cursor_acc != 0);
    }
    if (k == SelectionKey::Moved) {
      draw_selection(box, block, false);
    } else if (k == SelectionKey::Beep) {
      beep_done();
    } else if (k == SelectionKey::Centroid || k == SelectionKey::Crosshair) {
      // Only a choice clears aborted; Abort leaves its default of true.
      choice.aborted = false;
      choice.guide_to_centroid = k == SelectionKey::Centroid;
      break;
    } else if (k == SelectionKey::Abort) {
      break;
    }
  }
  if (menu) hide_menu();
  close_graphics();
  program_mode() = previous;
  // The box is kept even on abort, so the next screen starts there.
  g_last_box = box;
  choice.box = box;
  return choice;
}

int measure_sample() {
  GuideState& g = guide_state();
  // The sample count starts each run at 1; the first sample sets the reference point, reference
  // brightness and start ticks.
  ++g.sample;
  g.sample_ticks = read_ticks();
  if (g.sample == 1) g.start_ticks = g.sample_ticks;
  window_status("Integrating");
  // A camera error returns at once with g_first_dark unchanged.
  CameraError e = take_tracking_frame(g_box_window, g_first_dark ? TrackDark::New : TrackDark::Reuse, kBoxBlock,
                                      g_loop_mode);
  if (e != err::kNoError) return e;
  g_first_dark = false;
  window_status("Calculating");
  StarMeasure m;
  m.search_height = g.box_height;
  m.search_width = g.box_width;
  m.box_height = m.box_width = kCentroidBoxSize;
  m.e_gain = tracking_gain();
  measure_star(m, false, kBoxBlock);
  // m.x and m.y are relative to the box image, so the box offset gives the chip position.
  g.star_x = g.box_left + m.x;
  g.star_y = g.box_top + m.y;
  g.bright = m.total;
  g.threshold = m.threshold;
  const bool first = g.sample == 1;
  if (first) {
    if (g.guide_to_centroid) {
      // Centroid guiding rounds the first position to the nearest pixel, e.g. 12.6 becomes 13.
      g.ref_x = std::floor(g.star_x + 0.5);
      g.ref_y = std::floor(g.star_y + 0.5);
    } else {
      // Box-centre guiding, e.g. left 100 and width 30 give 115.
      g.ref_x = g.box_left + g.box_width / 2;
      g.ref_y = g.box_top + g.box_height / 2;
    }
    g.ref_bright = g.bright;
    if (g.bright < kLeastFirstBrightness) return kStarTooDim;
  }
  // Integer fifth of the reference: with 200, anything below 40 is too dim. On the first sample
  // this cannot trigger, since bright equals the reference.
  if (g.bright < g.ref_bright / kDimFraction) return kStarTooDim;
  // A centroid outside the box counts as lost on later samples, but as too dim on the first.
  if (m.x < 0 || m.y < 0 || m.x >= g.box_width || m.y >= g.box_height) return first ? kStarTooDim : kStarLost;
  g.err_x = g.star_x - g.ref_x;
  g.err_y = g.star_y - g.ref_y;
  show_errors(g);
  show_brightness(g);
  return 0;
}

void set_track_box(int left, int top, int readout_mode, bool first_dark) {
  GuideState& g = guide_state();
  // The box is always a kTrackBoxSize square; the window copies it for take_tracking_frame.
  g.box_width = g.box_height = kTrackBoxSize;
  g.box_left = static_cast<int16_t>(left);
  g.box_top = static_cast<int16_t>(top);
  g_box_window = {static_cast<uint16_t>(g.box_top), static_cast<uint16_t>(g.box_height),
                  static_cast<uint16_t>(g.box_left), static_cast<uint16_t>(g.box_width)};
  g_loop_mode = readout_mode;
  g_first_dark = first_dark;
}

FrameWindow track_box_window() { return g_box_window; }

void open_guide_window(const std::string& title, int height, int width) {
  info_open(title, width, false, height, kWindowBox);
  info_text("X Error =", kLabelColumn, 2, false, kWindowBox);
  info_text("Y Error =", kLabelColumn, 3, false, kWindowBox);
  info_text(" Bright =", kLabelColumn, 4, false, kWindowBox);
}

void close_guide_window() { info_close(true, kWindowBox); }

void show_missed_sample() {
  // "-" is padded to 13 characters, the width of "%6.2lf pixels", so the old error is wiped.
  info_text(format("%-13s", "-"), kValueColumn, 2, false, kWindowBox);
  info_text(format("%-13s", "-"), kValueColumn, 3, false, kWindowBox);
  show_brightness(guide_state());
}

CameraError correct_sample(double scale) {
  // A good sample ends any run of misses that miss_tolerated counts.
  guide_state().misses = 0;
  compute_correction(scale, true, false, true, kNoMoveLimit);
  window_status("Correcting ");
  CameraError e = apply_correction();
  // Only a correction that succeeded is logged.
  if (e == err::kNoError) log_sample(kBoxBlock);
  return e;
}

bool miss_tolerated() {
  GuideState& g = guide_state();
  // With Alarm_count 3 (or -3) the first two consecutive misses return true and the third returns
  // false and starts over; with 0 or ±1 every miss returns false.
  if (g.misses < std::abs(settings().Alarm_count) - 1) {
    ++g.misses;
    return true;
  }
  g.misses = 0;
  return false;
}

const char* tracking_end_text(int reason) {
  if (reason == kStarLost) return "The tracking error was too great and tracking was aborted.";
  if (reason == kStarTooDim) return "The guide star is too dim to continue guiding.";
  return "";
}

void run_tracking() {
  Settings& s = settings();
  GuideState& g = guide_state();
  const int full_mode = tracking_readout_mode();
  g_loop_mode = full_mode;
  // At guide resolution 1, with more than one mode, the loop uses mode 1, and the box centre is
  // halved below.
  if (guide_resolution() == 1 && current_model().modes.size() > 1) g_loop_mode = 1;
  start_guide_run();
  centre_ao_output();
  const FrameWindow full = tracking_full_frame();
  const int image_block = image_buffer().light_block;
  int reason = take_tracking_frame(full, TrackDark::New, image_block);
  GuideStarChoice choice;
  if (reason == err::kNoError) {
    choice = select_guide_star(kTrackBoxSize, image_block);
    // A user abort closes the log without any error report.
    if (choice.aborted) reason = err::kUserAbort;
  }
  if (reason != err::kNoError) {
    close_track_log();
    if (reason != err::kUserAbort) report_camera_error(reason);
    return;
  }
  g.guide_to_centroid = choice.guide_to_centroid;
  int left = choice.box.left, top = choice.box.top;
  // For centroid guiding the star is measured in the chosen box and the box is moved to centre on
  // it, rounded and kept at 0 or more.
  if (g.guide_to_centroid) {
    StarMeasure m;
    m.top = top;
    m.left = left;
    m.search_height = m.search_width = kTrackBoxSize;
    m.box_height = m.box_width = kTrackBoxSize;
    m.e_gain = tracking_gain();
    measure_star(m, false, image_block);
    left = std::max(0, static_cast<int>(m.x - kTrackBoxSize / 2 + 0.5));
    top = std::max(0, static_cast<int>(m.y - kTrackBoxSize / 2 + 0.5));
  }
  // The box's centre in the loop's readout mode.
  double cx = left + kTrackBoxSize / 2.0, cy = top + kTrackBoxSize / 2.0;
  int frame_w = full.width, frame_h = full.height;
  // In the loop mode the centre is halved, e.g. (415, 300) becomes (207.5, 150), and the box is
  // clamped to that mode's readout size.
  if (g_loop_mode != full_mode) {
    cx /= 2;
    cy /= 2;
    const ReadoutMode& mode = current_model().modes[static_cast<size_t>(g_loop_mode)];
    frame_w = mode.readout_width;
    frame_h = mode.readout_height;
  }
  // A new box dark is taken only when the loop mode differs from the full frame's mode; otherwise
  // the stored dark is reused.
  set_track_box(std::clamp(static_cast<int>(cx) - kTrackBoxSize / 2, 0, frame_w - kTrackBoxSize),
                std::clamp(static_cast<int>(cy) - kTrackBoxSize / 2, 0, frame_h - kTrackBoxSize), g_loop_mode,
                g_loop_mode != full_mode);

  open_guide_window(format("Tracking%s...", s.Log_tracking ? "/Logging" : ""), kWindowHeight);
  const ProgramMode previous = program_mode();
  program_mode() = ProgramMode::Guide;
  // Errors in the halved mode are scaled by 2 back to full-mode pixels for the correction.
  const double scale = g_loop_mode != full_mode ? 2.0 : 1.0;
  double sum_x = 0.0, sum_y = 0.0;
  int counted = 0;
  reason = 0;
  for (;;) {
    // The abort key is checked before every exposure.
    if (guiding_abort_key()) {
      reason = err::kUserAbort;
      break;
    }
    int r = measure_sample();
    if (r == 0) {
      CameraError e = correct_sample(scale);
      if (e != err::kNoError) {
        reason = e;
        break;
      }
      sum_x += g.err_x * g.err_x;
      sum_y += g.err_y * g.err_y;
      ++counted;
    } else if (r == kStarTooDim || r == kStarLost) {
      // A failed first sample has no reference to fall back on, so it ends the run.
      if (g.sample == 1) {
        reason = r;
        break;
      }
      show_missed_sample();
      if (miss_tolerated()) continue;
      // After too many misses the alarm relay pulses. A positive Alarm_count then ends the run,
      // while a negative one keeps guiding.
      CameraError e = pulse_relay(kRelayAlarm, kAlarmSeconds, true);
      if (e != err::kNoError) {
        reason = e;
        break;
      }
      if (s.Alarm_count > 0) {
        reason = r;
        break;
      }
    } else {
      reason = r;
      break;
    }
  }
  program_mode() = previous;
  close_guide_window();
  close_track_log();
  // The AO output is centred again, as at the start of the run.
  centre_ao_output();
  if (reason == kStarLost || reason == kStarTooDim) {
    alert(tracking_end_text(reason));
  } else if (reason != err::kUserAbort && reason != 0) {
    report_camera_error(reason);
  }
  // The RMS needs two samples and divides by n − 1, e.g. 5 samples with sum 2.0 give sqrt(0.5) ≈
  // 0.71 pixels before conversion.
  if (counted >= 2) {
    const ImageHeader& h = image_header();
    double rx = pixels_to_arcsec(std::sqrt(sum_x / (counted - 1)), h.x_pixel_size);
    double ry = pixels_to_arcsec(std::sqrt(sum_y / (counted - 1)), h.y_pixel_size);
    log_message(format("X,Y RMS error over run = %1.2lf, %1.2lf arcseconds.", rx, ry));
  }
}

}  // namespace tarvek
