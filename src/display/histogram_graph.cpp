// The full-screen histogram graph and the enlarged track box.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/image_buffer.h"
#include "core/settings.h"
#include "display/display.h"
#include "ui/mouse.h"
#include "pc/graphics.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "process/statistics.h"

namespace tarvek {

namespace g = pc::graphics;

namespace {

// Pixel values per histogram bin: bin b starts at value 16 * b, and the full 65536-value range is
// 4096 bins' worth.
constexpr int kCountsPerBin = 16;
// Characters of 8 pixels kept free left of the y axis for its labels, 7 * 8 = 56 pixels.
constexpr int kLabelChars = 7;

struct GraphColours {
  int axis, bar;
};

// Bins per column divisor and colours by class: the coarse classes get
// fewer, wider columns.
void graph_style(int& span_per_column_unit, GraphColours& colours) {
  const AdapterClass cls = graphics_state().adapter;
  const bool cga_mono = cls == AdapterClass::Cga && settings().Video_color == 1;
  // The unit becomes the bins-per-column divisor in histogram_graph. Over the full range, 8192
  // gives ceil(65536 / 8192) = 8 bins per column and 65536 / (16 * 8) = 512 columns. 4096 gives 16
  // bins per column and 256 columns.
  switch (cls) {
    case AdapterClass::Cga:
      span_per_column_unit = cga_mono ? 8192 : 4096;
      colours = cga_mono ? GraphColours{1, 1} : GraphColours{3, 2};
      break;
    case AdapterClass::Ega:
    case AdapterClass::Vga:
      span_per_column_unit = 8192;
      colours = {15, 8};
      break;
    case AdapterClass::Mcga:
      span_per_column_unit = 4096;
      colours = {192, 128};
      break;
    default:
      span_per_column_unit = 8192;
      colours = {192, 128};
  }
}

// Values of 100000 and up are printed in thousands with a K, so 250000 gives "250K". Smaller
// values are printed as a rounded whole number.
std::string y_label(double value) {
  char buf[32];
  if (value >= 100000)
    std::snprintf(buf, sizeof buf, "%1.0lfK", value / 1000);
  else
    std::snprintf(buf, sizeof buf, "%1.0lf", value);
  return buf;
}

// Up to 99.99 two decimals are shown (3.14159 gives "3.14"); above that the rounded whole number
// is shown (1234.6 gives "1235").
std::string figure(double v) {
  char buf[32];
  if (v <= 99.99)
    std::snprintf(buf, sizeof buf, "%1.2lf", v);
  else
    std::snprintf(buf, sizeof buf, "%1.0lf", v);
  return buf;
}

void wait_graphics_key_or_click() {
  int x, y;
  // The press count is read once before the loop. Only a positive count from the calls inside the
  // loop ends the wait.
  pc::mouse().presses(0, x, y);
  for (;;) {
    if (pc::keyboard().key_available()) {
      // The key is read and dropped, so it ends the wait without being seen by the next screen.
      pc::keyboard().read_key();
      return;
    }
    if (pc::mouse().present() && pc::mouse().presses(0, x, y) > 0) return;
    pc::idle();
  }
}

}  // namespace

// Computes the graph's geometry only; draw_histogram does the drawing. With percentile_range the
// plot covers level_1 to level_99, otherwise the whole 0..65535 range.
HistogramGraph histogram_graph(bool percentile_range, int screen_w, int screen_h) {
  const ImageStatistics& st = compute_statistics(false);
  HistogramGraph h;
  int unit = 8192;
  GraphColours colours{};
  graph_style(unit, colours);
  h.axis_colour = colours.axis;
  h.bar_colour = colours.bar;
  const int ch = 8, lh = graphics_state().line_height;
  int32_t p = percentile_range ? st.level_99 - st.level_1 : 65536;
  // Equal 1% and 99% levels would give a zero span and an empty plot, so a one-bin span of 16 is
  // used instead.
  if (p <= 0) p = kCountsPerBin;
  // Ceiling division: a span of 3000 with unit 8192 gives (3000 + 8191) / 8192 = 1 bin per column.
  h.bins_per_column = std::max(1, static_cast<int>((p + unit - 1) / unit));
  const int a = h.bins_per_column;
  h.plot_width = screen_w - kLabelChars * ch - 20;
  h.plot_height = screen_h - 6 * lh - 20;
  if (percentile_range) {
    // Centres the percentile span in a plot that holds 16 * a * plot_width values. Take level_1 =
    // 10000, p = 3000, a = 1 and plot_width 564. The plot holds 9024 values, so (10000 - 3012) /
    // 16 gives first bin 436. A negative result is clamped to 0.
    int32_t first = (st.level_1 - (kCountsPerBin * a * h.plot_width - p) / 2) / kCountsPerBin;
    h.first_bin = std::max<int32_t>(0, first);
    h.columns = h.plot_width;
    if (h.first_bin + h.columns * a > kHistogramBins) h.columns = (kHistogramBins - h.first_bin) / a;
    // The span becomes the values the kept columns really cover, so the x ticks end with the bars.
    p = kCountsPerBin * a * h.columns;
  } else {
    h.first_bin = 0;
    // Example: a = 8 gives 65536 / 128 = 512 columns, one per pixel.
    h.columns = p / (kCountsPerBin * a);
  }
  h.span = p;
  h.sums.assign(static_cast<size_t>(std::max(h.columns, 0)), 0);
  uint32_t m = 0;
  for (int c = 0; c < h.columns; ++c) {
    for (int k = 0; k < a; ++k) {
      int bin = h.first_bin + c * a + k;
      if (bin < kHistogramBins) h.sums[c] += st.histogram[bin];
    }
    m = std::max(m, h.sums[c]);
  }
  // Full scale: 1, 2 or 5 times a decade above the largest column.
  uint32_t e = 1;
  // Reduces m to its leading digit and e to its decade. 3456 gives m 3 and e 1000, so the full
  // scale is 5000 in 10 divisions, long ticks every 2, labels every 2. 1234 gives 2000 in 8
  // divisions. An all-zero histogram gives 2.
  while (m > 9) {
    m /= 10;
    e *= 10;
  }
  h.full_scale = m >= 5 ? 10.0 * e : m < 2 ? 2.0 * e : 5.0 * e;
  h.divisions = m >= 5 ? 10 : m < 2 ? 8 : 10;
  h.long_every = m >= 5 ? 5 : m < 2 ? 4 : 2;
  h.label_every = m >= 5 ? 1 : 2;
  // Centres the label area plus the columns across the screen, with the y axis just right of the
  // labels.
  h.origin_x = (screen_w - kLabelChars * ch - h.columns) / 2 + kLabelChars * ch;
  // Since plot_height is screen_h - 6 * lh - 20, the halved term is 10. The axis therefore sits 10
  // + 5 * lh above the bottom, leaving five lines for ticks, axis name and figures.
  h.base_y = screen_h - (screen_h - 6 * lh - h.plot_height) / 2 - 5 * lh;
  return h;
}

void show_histogram(bool percentile_range) {
  if (!graphics_active() && !init_graphics(purpose::kFocus)) return;
  draw_histogram(percentile_range);
  wait_graphics_key_or_click();
  close_graphics();
}

// histogram_graph runs compute_statistics before image_statistics is read for the figures.
void draw_histogram(bool percentile_range) {
  hide_pointer();
  g::set_background(0);
  g::clear_device();
  const int sw = screen_width(), sh = screen_height();
  const HistogramGraph h = histogram_graph(percentile_range, sw, sh);
  const ImageStatistics& st = image_statistics();
  const int lh = graphics_state().line_height, ch = 8;
  const int x0 = h.origin_x, y0 = h.base_y;
  // Bars.
  g::set_color(h.bar_colour);
  for (int c = 0; c < h.columns; ++c) {
    // The full scale is always above the largest column sum, so no bar is taller than plot_height.
    int height = static_cast<int>(h.sums[c] * static_cast<double>(h.plot_height) / h.full_scale);
    if (height > 0) g::line(x0 + c, y0 - 1, x0 + c, y0 - height);
  }
  // Axes.
  g::set_color(h.axis_colour);
  g::line(x0, y0, x0 + h.columns, y0);
  g::line(x0, y0, x0, y0 - h.plot_height);
  // X ticks every 500 counts (5000 over a wide span), labelled every second one.
  const int32_t step = h.span > 10000 ? 5000 : 500;
  const int32_t first_value = h.first_bin * kCountsPerBin;
  const double counts_per_pixel = static_cast<double>(kCountsPerBin) * h.bins_per_column;
  // The first tick is the first multiple of step at or past the first plotted value. 6976 with
  // step 500 gives 7000.
  for (int32_t v = (first_value + step - 1) / step * step; v <= first_value + h.span; v += step) {
    // Each pixel column covers 16 * bins_per_column values.
    int x = x0 + static_cast<int>((v - first_value) / counts_per_pixel);
    // Only even multiples of step are long and labelled: 1000, 2000, and so on, or 10000, 20000
    // over a wide span.
    bool major = (v / step) % 2 == 0;
    g::line(x, y0, x, y0 + (major ? 4 : 2));
    if (major) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%ldK", static_cast<long>(v / 1000));
      g::out_text_xy(x - g::text_width(buf) / 2, y0 + 6, buf);
    }
  }
  // Y divisions.
  for (int k = 1; k <= h.divisions; ++k) {
    // Integer division spreads the divisions over plot_height. Plot height 300 in 8 divisions puts
    // them every 37 or 38 rows.
    int y = y0 - k * h.plot_height / h.divisions;
    bool major = k % h.long_every == 0;
    g::line(x0 - (major ? 4 : 2), y, x0, y);
    if (k % h.label_every == 0) {
      std::string label = y_label(h.full_scale * k / h.divisions);
      g::out_text_xy(x0 - 6 - g::text_width(label), y - lh / 2, label);
    }
  }
  // Texts.
  const std::string vertical = "No. of Pixels";
  g::set_text_direction(g::TextDirection::Vertical);
  // Adding half the text width centres the vertical label on the plot's middle height.
  g::out_text_xy(2, y0 - h.plot_height / 2 + g::text_width(vertical) / 2, vertical);
  g::set_text_direction(g::TextDirection::Horizontal);
  const std::string axis_name = "Pixel Value";
  g::out_text_xy(x0 + (h.columns - g::text_width(axis_name)) / 2, y0 + 6 + lh + 2, axis_name);
  char title[120];
  std::snprintf(title, sizeof title, "Histogram of %s", image_state().image_name.c_str());
  // The title sits two lines above the top of the y axis.
  g::out_text_xy((sw - g::text_width(title)) / 2, y0 - h.plot_height - 2 * lh, title);
  // Figures.
  const Noise noise = measure_noise();
  // On screens 400 pixels wide or less the figures start at the left edge instead of under the
  // axis.
  const int fx = sw <= 400 ? 4 : x0;
  const int fy = y0 + 6 + 2 * lh + 6;
  char buf[64];
  std::snprintf(buf, sizeof buf, "No. Pixels=%lu", static_cast<unsigned long>(st.total_pixels));
  g::out_text_xy(fx, fy, buf);
  g::out_text_xy(fx + 18 * ch, fy, "Ave=" + figure(noise.mean));
  g::out_text_xy(fx + 29 * ch, fy, "RMS=" + figure(noise.sigma));
  // The eight spaces make this 11 characters, as long as "No. Pixels=", so both equals signs line
  // up.
  std::snprintf(buf, sizeof buf, "        1%%=%u", static_cast<unsigned>(st.level_1));
  g::out_text_xy(fx, fy + lh + 2, buf);
  std::snprintf(buf, sizeof buf, "50%%=%u", static_cast<unsigned>(st.level_50));
  g::out_text_xy(fx + 18 * ch, fy + lh + 2, buf);
  std::snprintf(buf, sizeof buf, "99%%=%u", static_cast<unsigned>(st.level_99));
  g::out_text_xy(fx + 29 * ch, fy + lh + 2, buf);
  show_pointer();
}

// Maps levels between back and back + range onto 0..max_level. With level_20 1000 and level_99
// 1400, range is 800 and back is 800. A value of 1200 then gives d 400, which is half of
// max_level.
void show_enlarged_box() {
  const ImageStatistics& st = compute_statistics(false);
  int32_t range = 2 * (st.level_99 - st.level_20);
  if (range < 16) range = 16;
  int32_t back = st.level_20 - range / 4;
  if (back < 0) back = 0;
  const Settings& s = settings();
  int rx = 4, ry = 4;
  // Each image pixel is drawn as rx by ry screen pixels: 4 x 4 by default, or smaller for these
  // Video_card and Video_color settings.
  if (s.Video_card == 1 && s.Video_color != 0) {
    rx = 2;
    ry = 1;
  } else if (s.Video_card == 1 || s.Video_card == 3) {
    rx = ry = 2;
  }
  DisplayView& v = current_view();
  const MemBlock& box = current_image_block();
  const int block = image_buffer().current_block;
  const int max_level = v.max_level;
  std::vector<uint16_t> row(static_cast<size_t>(std::max<int>(box.width, 1)));
  auto& line = line_buffer();
  // Screen pixel x shows source pixel x / rx, and the line is cut to the line buffer's length.
  const int n = std::min<int>(box.width * rx, static_cast<int>(line.size()));
  const int saved_ex = v.expand_x, saved_ey = v.expand_y;
  const bool cga2 = graphics_state().adapter == AdapterClass::Cga && graphics_state().mode == g::mode::kCgaHi;
  // The box does its own rx x ry replication, so the view's expansion is set to 1 while drawing
  // and restored afterwards. Two-colour CGA keeps it, because its writer always outputs two rows
  // per line.
  if (!cga2) v.expand_x = v.expand_y = 1;
  hide_pointer();
  for (int y = 0; y < box.lines; ++y) {
    // A failed read stops the drawing; the rows below stay as they were.
    if (get_lines(block, y, 1, row.data()) != 0) break;
    for (int x = 0; x < n; ++x) {
      int32_t d = static_cast<int32_t>(row[x / rx]) - back;
      int32_t level = d <= 0 ? 0 : d >= range ? max_level : d * max_level / range;
      line[x] = static_cast<uint16_t>(level);
    }
    // Each source row fills ry screen rows, y * ry to y * ry + ry - 1.
    for (int k = 0; k < ry; ++k) put_line(y * ry + k, n);
  }
  // Width and height are left at the drawn box's size so the cross below is centred on it.
  v.width = n;
  v.height = box.lines * ry * (cga2 ? 2 : 1);
  v.expand_x = saved_ex;
  v.expand_y = saved_ey;
  // The cross, with a gap in its middle quarter.
  const int cx = v.left + v.width / 2, cy = v.top + v.height / 2;
  g::set_color(graphics_state().max_colour);
  g::line(cx, v.top, cx, v.top + v.height - 1);
  g::line(v.left, cy, v.left + v.width - 1, cy);
  g::set_color(0);
  // Overdrawing in colour 0 makes the gap: for a height of 200 it runs from row 75 to row 125 of
  // the box.
  g::line(cx, v.top + v.height * 3 / 8, cx, v.top + v.height * 5 / 8);
  g::line(v.left + v.width * 3 / 8, cy, v.left + v.width * 5 / 8, cy);
  show_pointer();
}

}  // namespace tarvek
