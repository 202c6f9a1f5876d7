// From 16-bit pixels to display levels: contrast, scale, reduction, the level
// mapping, smoothing, negative and aspect resampling, one line at a time.
#include <algorithm>
#include <cmath>

#include "core/image_buffer.h"
#include "display/display.h"
#include "core/settings.h"
#include "pc/keyboard.h"
#include "process/statistics.h"

namespace tarvek {

namespace {

// Every line buffer below is sized to this, and read_source and resample clamp their widths to it,
// so columns beyond it are not shown.
constexpr int kLineCapacity = 4096;  // entries; wider than any CCD row

// State shared by every function here, reached only through ms(): two views and two source windows
// picked by index, the output line, a three-row ring for smoothing, and scratch and sum rows for
// reduction and resampling.
struct MappingState {
  ContrastState contrast;
  DisplayView views[2];
  int view_index = 0;
  SourceWindow windows[2];
  int window_index = 0;
  std::vector<uint16_t> line = std::vector<uint16_t>(kLineCapacity);
  // Smoothing keeps the rows above, at and below the output row; row k goes into slot k % 3, so
  // reading the next row overwrites only the one no longer needed.
  std::vector<uint16_t> ring[3] = {std::vector<uint16_t>(kLineCapacity), std::vector<uint16_t>(kLineCapacity),
                                   std::vector<uint16_t>(kLineCapacity)};
  // Shared by read_source (one raw source row while reducing) and resample (a copy of the input);
  // build_line calls them one after the other, so their uses never overlap.
  std::vector<uint16_t> scratch = std::vector<uint16_t>(kLineCapacity);
  std::vector<uint32_t> sums = std::vector<uint32_t>(kLineCapacity);
  // Negative lookup for levels 0..255, filled by build_negative_table and indexed with the low
  // byte of each level.
  uint8_t negative[256] = {};
};

MappingState& ms() {
  static MappingState s;
  return s;
}

bool monochrome() { return image_header().colour_kind == 0; }

// Maps n image values in place to levels 0..M.
void map_levels(uint16_t* v, int n, const ContrastState& c, const DisplayView& view) {
  const int32_t B = c.eff_back, R = c.eff_range, S = view.scale, M = view.max_level;
  // With R and S below 65536 and d below R, d * s stays below 2^32. Example: B = 100, R = 1000, M
  // = 255 gives S = 16712; v = 600 gives d = 500 and (500 * 16712) >> 16 = 127.
  if (R < 65536 && S < 65536 && B >= 0) {
    // The fast path: a 16 x 16-bit product whose high word is the level.
    const uint32_t b = static_cast<uint32_t>(B), r = static_cast<uint32_t>(R), s = static_cast<uint32_t>(S);
    for (int i = 0; i < n; ++i) {
      uint32_t d = v[i] > b ? v[i] - b : 0;
      // The min with M absorbs the rounding in the scale, so levels never pass M; from R up, every
      // value saturates at M without the multiply.
      uint32_t level = d == 0 ? 0 : d < r ? std::min<uint32_t>((d * s) >> 16, static_cast<uint32_t>(M)) : M;
      v[i] = static_cast<uint16_t>(level);
    }
    return;
  }
  // Also taken for a negative background or a range of 65536 or more, which a stretch produces
  // (back - range, 4 * range). A scale of 65536 or more loses its low four bits and is shifted 12
  // instead of 16, keeping the same ratio.
  const bool wide = S >= 65536;
  const int64_t s = wide ? S / 16 : S;
  const int shift = wide ? 12 : 16;
  for (int i = 0; i < n; ++i) {
    int64_t d = static_cast<int64_t>(v[i]) - B;
    int64_t level = d <= 0 ? 0 : d < R ? std::min<int64_t>((d * s) >> shift, M) : M;
    v[i] = static_cast<uint16_t>(level);
  }
}

// Reads display row `row` of the window into out (image values); false past
// the window's end.
bool read_source(int row, uint16_t* out, int& n) {
  MappingState& m = ms();
  const SourceWindow& w = current_window();
  const DisplayView& view = current_view();
  const int rx = view.reduce_x, ry = view.reduce_y;
  // A reduced row needs ry whole source rows; with height 100 and ry 3, row 32 uses rows 96..98
  // and row 33 returns false, so a partial last block is dropped.
  if ((row + 1) * ry > w.height || w.width <= 0) return false;
  // Output width; columns left over when the width is not a multiple of rx are dropped.
  n = std::min(w.width / rx, kLineCapacity);
  const int cols = std::min(w.width, kLineCapacity);
  // Colour-index values become grey only when asked for and the image has an RGB palette; values
  // are clamped to 255 before the lookup.
  const bool grey = m.contrast.rgb_to_grey && image_rgb_palette().present;
  const uint8_t* grey_of = image_rgb_palette().grey;
  auto value = [&](uint16_t v) -> uint16_t { return grey ? grey_of[std::min<uint16_t>(v, 255)] : v; };
  if (rx == 1 && ry == 1) {
    // A nonzero status from get_pixels shows the row as zeros rather than ending the display.
    if (get_pixels(w.buffer, w.row0 + row, w.col0, cols, out) != 0) std::fill(out, out + cols, 0);
    if (grey)
      for (int i = 0; i < cols; ++i) out[i] = value(out[i]);
  } else {
    // Each output column sums an rx by ry block and divides by its area, truncating: a 2x2 block
    // of 10, 11, 12, 13 gives 46 / 4 = 11.
    std::fill(m.sums.begin(), m.sums.begin() + n, 0u);
    for (int k = 0; k < ry; ++k) {
      uint16_t* src = m.scratch.data();
      if (get_pixels(w.buffer, w.row0 + row * ry + k, w.col0, cols, src) != 0) std::fill(src, src + cols, 0);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < rx; ++j) m.sums[i] += value(src[i * rx + j]);
    }
    const uint32_t area = static_cast<uint32_t>(rx * ry);
    for (int i = 0; i < n; ++i) out[i] = static_cast<uint16_t>(m.sums[i] / area);
  }
  return true;
}

// 1-2-1 smoothing of the row between p and r, with the edge columns repeated.
void smooth_rows(const uint16_t* p, const uint16_t* q, const uint16_t* r, int n, uint16_t* out) {
  // Horizontal 1-2-1 on one row; times the vertical 1-2-1 the weights total 16, and the + 8
  // rounds. All 10s give (40 + 80 + 40 + 8) / 16 = 10.
  auto tri = [n](const uint16_t* l, int i) {
    int a = l[i > 0 ? i - 1 : 0], b = l[i], c = l[i + 1 < n ? i + 1 : n - 1];
    return static_cast<uint16_t>(a + 2 * b + c);
  };
  for (int i = 0; i < n; ++i)
    out[i] = static_cast<uint16_t>((tri(p, i) + 2 * tri(q, i) + tri(r, i) + 8) / 16);
}

// Linear resampling of n levels to n x aspect.
int resample(uint16_t* line, int n, double aspect) {
  MappingState& m = ms();
  int out_n = std::min(static_cast<int>(n * aspect), kLineCapacity);
  // One pixel in or out leaves nothing to interpolate; the line is left as it is and the shorter
  // count returned.
  if (out_n <= 1 || n <= 1) return std::max(0, std::min(out_n, n));
  // Output is written into line itself; when stretching, line[j] would overwrite source entries
  // still to be read, so the input is copied first.
  std::copy(line, line + n, m.scratch.begin());
  const uint16_t* s = m.scratch.data();
  // Output j samples source position j * (n - 1) / d, kept as whole part c and remainder b over d,
  // so the first and last outputs equal the first and last inputs. Example: n = 3, out_n = 4
  // samples 0, 2/3, 4/3 and 2.
  const int32_t d = out_n - 1;
  int32_t b = 0;
  int c = 0;
  for (int j = 0; j < out_n; ++j) {
    int32_t next = c + 1 < n ? s[c + 1] : s[c];
    line[j] = static_cast<uint16_t>(s[c] + (b * (next - s[c]) + d / 2) / d);
    b += n - 1;
    while (b >= d) {
      b -= d;
      ++c;
    }
  }
  return out_n;
}

}  // namespace

ContrastState& contrast_state() { return ms().contrast; }
// index & 1 keeps any index within the two slots.
DisplayView& display_view(int index) { return ms().views[index & 1]; }
int& current_view_index() { return ms().view_index; }
SourceWindow& source_window(int index) { return ms().windows[index & 1]; }
int& current_window_index() { return ms().window_index; }
std::vector<uint16_t>& line_buffer() { return ms().line; }

void auto_contrast(int min_range) {
  ContrastState& c = contrast_state();
  const uint16_t camera = image_header().camera;
  // The lowest allowed range is 256 for camera codes 4 and 8, else 64, raised to min_range when
  // that is larger.
  int32_t floor = camera == 4 || camera == 8 ? 256 : 64;
  if (min_range > floor) floor = min_range;
  const ImageStatistics& st = compute_statistics(false);
  const int32_t p20 = st.level_20, p99 = st.level_99;
  // Range spans 1.1 times the 20th to 99th percentile spread and the background sits a tenth of it
  // below the 20th percentile: p20 = 1000 and p99 = 3000 give range 2200 and background 780.
  int32_t r = static_cast<int32_t>(1.1 * (p99 - p20));
  if (r < floor)
    r = floor;
  else if (r > 65536)
    r = 65536;
  // Near saturation the background is put so the window ends at 65535.
  int32_t back = p20 >= 65520 ? 65535 - r : p20 - r / 10;
  if (back < 0) back = 0;
  c.shown_back = c.back = c.eff_back = back;
  c.shown_range = c.range = c.eff_range = r;
  // Stored in settings too, so the next prepare_view starts from these values.
  settings().Contrast_background = back;
  settings().Contrast_range = r;
}

void compute_scale() {
  ContrastState& c = contrast_state();
  c.eff_back = c.back;
  c.eff_range = c.range;
  // While stretching, the effective window starts one range below back and spans four ranges, so
  // with 256 levels each 64 palette entries cover one range, which adjust_stretch relies on.
  if (c.stretch_active) {
    c.eff_back = c.back - c.range;
    c.eff_range = 4 * c.range;
  }
  DisplayView& v = current_view();
  const double range = c.eff_range > 0 ? c.eff_range : 1;
  // Rounded; a range of zero or less counts as 1. M = 255 and range 1000 give 16712.
  v.scale = static_cast<int32_t>(std::floor(v.max_level * 65536.0 / range + 0.5));
}

void build_negative_table() {
  MappingState& m = ms();
  const ContrastState& c = m.contrast;
  const int top = current_view().max_level;
  for (int i = 0; i < 256; ++i) {
    // Without a stretch, levels invert around 0..top; with one, they reflect so stretch_lo and
    // stretch_hi swap. Results are clamped to 0..top.
    int v = c.stretch_active ? c.stretch_lo + c.stretch_hi - i : top - i;
    m.negative[i] = static_cast<uint8_t>(std::clamp(v, 0, std::max(top, 0)));
  }
}

bool prepare_view(int purpose_code) {
  ContrastState& c = contrast_state();
  DisplayView& v = current_view();
  const Settings& ds = settings();
  // Every call resets view and contrast to defaults and the stored settings, so nothing from an
  // earlier purpose carries over.
  v.reduce_x = v.reduce_y = v.expand_x = v.expand_y = 1;
  c.aspect = 1.0;
  c.rgb_to_grey = false;
  c.auto_contrast = ds.Auto_contrast != 0;
  c.smooth = c.negative = false;
  c.use_standard_palette = true;
  c.shown_back = c.back = c.eff_back = ds.Contrast_background;
  c.shown_range = c.range = c.eff_range = ds.Contrast_range;
  const bool photo_image = purpose_code == purpose::kImage && ds.Photo_mode;
  switch (purpose_code) {
    case purpose::kImage:
    case purpose::kGuide: {
      // Negative and smoothing apply only to monochrome images shown as images; colour pixel
      // values are not levels that could be inverted or averaged.
      if (purpose_code == purpose::kImage && monochrome()) {
        c.negative = ds.Negative != 0;
        c.smooth = ds.Smoothing != 0;
      }
      if (photo_image) c.use_standard_palette = ds.Standard_color != 0;
      const AdapterClass cls = graphics_state().adapter;
      const bool colour_256 = cls == AdapterClass::Mcga || cls == AdapterClass::Vesa;
      // Colour-index images become grey unless they are shown in photo mode on a 256-colour
      // adapter.
      c.rgb_to_grey = image_header().colour_kind == 2 && !(photo_image && colour_256);
      break;
    }
    case purpose::kFocus: break;
    case purpose::kTracking:
      c.auto_contrast = true;
      graphics_state().panel_width = 300;
      break;
    case purpose::kAo:
      c.auto_contrast = true;
      graphics_state().panel_width = 300;
      v.expand_x = v.expand_y = 2;
      break;
    case purpose::kEyepiece: c.auto_contrast = true; break;
    // An unknown purpose is refused before any layout or palette work.
    default: return false;
  }
  layout_view(purpose_code);
  // Back 0 and range 256 with max level 255 give scale 65280, so value v shows as level v * 255 /
  // 256 (200 becomes 199); set_photo_palette puts colour v + 1 at level v to match.
  if (photo_image && showing_own_palette()) {
    // Pixel values are palette indexes and are shown unchanged.
    v.max_level = 255;
    c.auto_contrast = false;
    c.shown_back = c.back = c.eff_back = 0;
    c.shown_range = c.range = c.eff_range = 256;
  }
  // Scale and negative table are rebuilt last because both read max_level and the stretch state
  // set above.
  compute_scale();
  build_negative_table();
  return true;
}

int build_line(int row, int& count) {
  MappingState& m = ms();
  const ContrastState& c = m.contrast;
  const DisplayView& view = current_view();
  const SourceWindow& w = current_window();
  count = 0;
  int n = 0;
  uint16_t* line = m.line.data();
  // With smoothing, each row read goes into its ring slot instead of the output line.
  const bool have = read_source(row, c.smooth ? m.ring[row % 3].data() : line, n);
  if (have) map_levels(c.smooth ? m.ring[row % 3].data() : line, n, c, view);
  int out_row = row;
  if (c.smooth) {
    const int last = w.height / view.reduce_y - 1;
    // Smoothing needs the row below, so output lags one row behind the row read; row 0 only fills
    // the ring and returns -1.
    out_row = row - 1;
    if (row == 0 || out_row > last) return -1;
    // Set again because read_source leaves n unset when it returns false.
    n = std::min(w.width / view.reduce_x, kLineCapacity);
    const uint16_t* q = m.ring[out_row % 3].data();
    const uint16_t* p = out_row == 0 ? q : m.ring[(out_row - 1) % 3].data();
    // The bottom row, or a row with nothing below it, uses itself as its lower neighbour, as the
    // top row does above.
    const uint16_t* r = out_row == last || !have ? q : m.ring[row % 3].data();
    smooth_rows(p, q, r, n, line);
  } else if (!have) {
    return -1;
  }
  // Negative follows smoothing and resampling comes last, so both work on display levels.
  if (c.negative)
    for (int i = 0; i < n; ++i) line[i] = m.negative[line[i] & 0xFF];
  if (c.aspect != 1.0) n = resample(line, n, c.aspect);
  count = n;
  return out_row;
}

bool draw_all_lines() {
  const DisplayView& view = current_view();
  const SourceWindow& w = current_window();
  const int last = w.height / view.reduce_y - 1;
  if (last < 0) return true;
  for (int row = 0;; ++row) {
    // The first row is always drawn; from then on Esc ends the drawing and is consumed, while
    // other keys stay queued.
    if (row > 0) {
      auto k = pc::keyboard().peek();
      if (k && *k == pc::key::kEsc) {
        pc::keyboard().try_read();
        return false;
      }
    }
    int count = 0;
    int d = build_line(row, count);
    if (d >= 0) put_line(d, count);
    // With smoothing the last row comes out one pass late, at row last + 1; without it d equals
    // row. The second test ends the loop if build_line never reaches the last row.
    if (d >= last || row > last + 1) return true;
  }
}

}  // namespace tarvek
