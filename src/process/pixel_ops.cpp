/*
 * Filters and operations that work directly on 16-bit pixel buffers, rewriting them in place or
 * returning a new picture; none touches the header, history or messages. The smoothing and
 * sharpening filters keep copies of the unfiltered rows around the current one, so each output row
 * comes from original values even though it is written back at once. They report each finished row
 * through the optional progress callback. The cool and warm pixel removals instead read the image
 * while changing it, so a pixel replaced earlier feeds the test of its later neighbours.
 */
#include "process/pixel_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tarvek {

namespace {

// Relief level added to every pseudo 3-D difference, so equal pixels come out at 32768. It is also
// the fill for rows and columns that have no partner.
constexpr int32_t kRelief = 32768;

// The eight-neighbour mean and mean deviation of pixel (r, c) as the image
// holds it now.
struct Neighbourhood {
  int32_t mean;
  int32_t deviation;
};
// Reads all eight neighbours, so r and c must lie at least one pixel inside every edge; callers
// scan only rows and columns 1 to size - 2. Mean and deviation both round to nearest by adding 4
// before dividing by 8.
Neighbourhood neighbourhood(const PixelView& im, int r, int c) {
  int32_t n[8];
  int k = 0;
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc)
      if (dr != 0 || dc != 0) n[k++] = im.at(r + dr, c + dc);
  int32_t sum = 0;
  for (int32_t v : n) sum += v;
  const int32_t m = (sum + 4) >> 3;
  int32_t dev = 0;
  for (int32_t v : n) dev += std::abs(v - m);
  return {m, (dev + 4) >> 3};
}

// Deviation multipliers for strength 0, 1 and 2. At strength 0 a pixel must differ from its
// neighbours' mean by more than four mean deviations to be replaced; at strength 2, by more than
// one.
constexpr int kRemovalFactor[3] = {4, 2, 1};

}  // namespace

void smooth_pixels(PixelView im, int strength, const RowProgress& progress) {
  if (im.width <= 0 || im.height <= 0) return;
  const int w = im.width;
  // Unfiltered rows above, at and below the current one; rows beyond the
  // image repeat the edge row.
  std::vector<uint16_t> above(im.row(0), im.row(0) + w), current = above, below = current, out(static_cast<size_t>(w));
  if (im.height > 1) below.assign(im.row(1), im.row(1) + w);
  // Weights 1-2-1 / 2-4-2 / 1-2-1, totalling 16, with rounding. Passing the column indexes
  // separately lets an edge column stand in for its missing neighbour.
  auto medium = [&](int l, int c, int r) {
    const int32_t sum = above[l] + 2 * above[c] + above[r] + 2 * current[l] + 4 * current[c] + 2 * current[r] +
                        below[l] + 2 * below[c] + below[r];
    return static_cast<uint16_t>((sum + 8) >> 4);
  };
  for (int row = 0; row < im.height; ++row) {
    // Interior columns only; the first and last always get the medium filter afterwards, whatever
    // the strength. Strength 0 weights the centre 20, each edge 2 and each corner 1 (total 32);
    // strength 2 is a rounded plain 3x3 mean. A lone 900 on a zero background becomes (18000 + 8)
    // >> 5 = 562 at strength 0 and 904 / 9 = 100 at strength 2.
    for (int j = 1; j < w - 1; ++j) {
      const int32_t corners = above[j - 1] + above[j + 1] + below[j - 1] + below[j + 1];
      const int32_t edges = above[j] + below[j] + current[j - 1] + current[j + 1];
      switch (strength) {
        case 0: out[j] = static_cast<uint16_t>((corners + 2 * edges + 20 * current[j] + 8) >> 5); break;
        case 1: out[j] = medium(j - 1, j, j + 1); break;
        default: out[j] = static_cast<uint16_t>((corners + edges + current[j] + 4) / 9); break;
      }
    }
    // With a width of 1, min(1, w - 1) is 0, so the single column uses itself on both sides and
    // the last-column write is skipped.
    out[0] = medium(0, 0, std::min(1, w - 1));
    if (w > 1) out[w - 1] = medium(w - 2, w - 1, w - 1);
    std::copy(out.begin(), out.end(), im.row(row));
    // Slides the window down: old current becomes above and old below becomes current. The row two
    // below is then read; it has not been overwritten yet. Past the last row, below repeats the
    // current row.
    above.swap(current);
    current.swap(below);
    if (row + 2 < im.height) below.assign(im.row(row + 2), im.row(row + 2) + w);
    else below = current;
    if (progress) progress(row + 1, im.height);
  }
}

void sharpen_pixels(PixelView im, int mode, int strength, const RowProgress& progress) {
  // Images smaller than 5 x 5 are left unchanged. Otherwise a border two pixels wide keeps its
  // values.
  if (im.width < 5 || im.height < 5) return;
  static constexpr int32_t kA[3] = {5, 8, 12};
  static constexpr int32_t kB[3] = {1, 4, 8};
  const int s = std::clamp(strength, 0, 2);
  const int w = im.width, h = im.height;
  // Five unfiltered rows around the current one.
  std::vector<std::vector<uint16_t>> window(5);
  for (int i = 0; i < 5; ++i) window[static_cast<size_t>(i)].assign(im.row(i), im.row(i) + w);
  std::vector<uint16_t> out(static_cast<size_t>(w));
  for (int r = 2; r <= h - 3; ++r) {
    const std::vector<uint16_t>& p = window[2];
    std::copy(p.begin(), p.end(), out.begin());
    for (int c = 2; c <= w - 3; ++c) {
      int32_t sum = 0;
      for (const auto& row : window)
        for (int dc = -2; dc <= 2; ++dc) sum += row[static_cast<size_t>(c + dc)];
      // b is the rounded 5x5 mean. At every strength kA - kB is 4, so a flat area keeps its value:
      // p = b = 1000 gives (5000 - 1000) / 4 = 1000 at strength 0. Mode 0 takes f only when it
      // raises the pixel.
      const int32_t b = (sum + 12) / 25;
      const int32_t f = (kA[s] * p[c] - kB[s] * b) / 4;
      if (mode == 1) out[c] = clip_pixel(f);
      else if (f > p[c]) out[c] = clip_pixel(f);
    }
    std::copy(out.begin(), out.end(), im.row(r));
    // Rotating moves the oldest row into slot 4, where the row three below is loaded. In the last
    // pass nothing is loaded, because the loop stops at h - 3.
    std::rotate(window.begin(), window.begin() + 1, window.end());
    if (r + 3 < h) window[4].assign(im.row(r + 3), im.row(r + 3) + w);
    if (progress) progress(r + 1, h);
  }
}

long remove_cool_pixels(PixelView im, int strength, const RowProgress& progress) {
  const int k = kRemovalFactor[std::clamp(strength, 0, 2)];
  long replaced = 0;
  for (int r = 1; r <= im.height - 2; ++r) {
    for (int c = 1; c <= im.width - 2; ++c) {
      const Neighbourhood n = neighbourhood(im, r, c);
      // Neighbours are read as already modified in this pass. A pixel is cool when the mean
      // exceeds it by more than k mean deviations; with perfectly flat neighbours (deviation 0),
      // any pixel below the mean is replaced.
      if (n.mean - static_cast<int32_t>(im.at(r, c)) > k * n.deviation) {
        im.at(r, c) = static_cast<uint16_t>(n.mean);
        ++replaced;
      }
    }
    if (progress) progress(r + 1, im.height);
  }
  return replaced;
}

long remove_warm_pixels(PixelView im, int strength, uint16_t sat_level, const RowProgress& progress) {
  // Strength 3 skips the deviation test and replaces every interior pixel at or above sat_level.
  // The outer rows and columns are never touched at any strength.
  const bool saturated_only = strength >= 3;
  const int k = saturated_only ? 0 : kRemovalFactor[std::clamp(strength, 0, 2)];
  long replaced = 0;
  for (int r = 1; r <= im.height - 2; ++r) {
    for (int c = 1; c <= im.width - 2; ++c) {
      const int32_t p = im.at(r, c);
      if (saturated_only && p < sat_level) continue;
      const Neighbourhood n = neighbourhood(im, r, c);
      if (saturated_only || p - n.mean > k * n.deviation) {
        im.at(r, c) = static_cast<uint16_t>(n.mean);
        ++replaced;
      }
    }
    if (progress) progress(r + 1, im.height);
  }
  return replaced;
}

void repair_column(PixelView im, int k) {
  if (k < 1 || k > im.width) return;
  const int j = k - 1;
  for (int r = 0; r < im.height; ++r) {
    uint16_t* p = im.row(r);
    // A one-column image has no neighbour to copy, so it stays unchanged. The first and last
    // columns copy their only neighbour; inner columns take the rounded mean of left and right.
    if (im.width == 1) continue;
    if (k == 1) p[0] = p[1];
    else if (k == im.width) p[j] = p[j - 1];
    else p[j] = static_cast<uint16_t>((static_cast<uint32_t>(p[j - 1]) + p[j + 1] + 1) >> 1);
  }
}

void repair_row(PixelView im, int k) {
  // An out-of-range k or a one-row image leaves the picture unchanged.
  if (k < 1 || k > im.height || im.height == 1) return;
  const int i = k - 1;
  uint16_t* out = im.row(i);
  if (k == 1) std::copy(im.row(1), im.row(1) + im.width, out);
  else if (k == im.height) std::copy(im.row(i - 1), im.row(i - 1) + im.width, out);
  else {
    const uint16_t* a = im.row(i - 1);
    const uint16_t* b = im.row(i + 1);
    // The sum is taken in 32 bits so a + b cannot wrap in 16; + 1 rounds halves up, so 3 and 4
    // give 4.
    for (int c = 0; c < im.width; ++c) out[c] = static_cast<uint16_t>((static_cast<uint32_t>(a[c]) + b[c] + 1) >> 1);
  }
}

PixelImage enlarge_pixels(const PixelImage& in) {
  // A picture narrower or shorter than 2 comes back as an unchanged copy.
  if (in.width < 2 || in.height < 2) return in;
  // Each source pixel, with its right, lower and diagonal neighbours, yields a 2 x 2 output block:
  // the original, two rounded edge means and the rounded four-pixel mean. The last source row and
  // column serve only as neighbours, so 3 x 3 becomes 4 x 4.
  PixelImage out(2 * in.height - 2, 2 * in.width - 2);
  for (int r = 0; r + 1 < in.height; ++r)
    for (int c = 0; c + 1 < in.width; ++c) {
      const uint32_t a = in.at(r, c), b = in.at(r + 1, c), m = in.at(r, c + 1), o = in.at(r + 1, c + 1);
      out.at(2 * r, 2 * c) = static_cast<uint16_t>(a);
      out.at(2 * r + 1, 2 * c) = static_cast<uint16_t>((a + b + 1) >> 1);
      out.at(2 * r, 2 * c + 1) = static_cast<uint16_t>((a + m + 1) >> 1);
      out.at(2 * r + 1, 2 * c + 1) = static_cast<uint16_t>((a + b + m + o + 2) >> 2);
    }
  return out;
}

PixelImage reduce_pixels(const PixelImage& in) {
  // Integer halving drops an odd last row or column, so 5 x 7 becomes 2 x 3. An input one pixel
  // high or wide gives an empty picture.
  PixelImage out(in.height / 2, in.width / 2);
  for (int r = 0; r < out.height; ++r)
    for (int c = 0; c < out.width; ++c) {
      const uint32_t sum = in.at(2 * r, 2 * c) + in.at(2 * r, 2 * c + 1) + in.at(2 * r + 1, 2 * c) +
                           in.at(2 * r + 1, 2 * c + 1);
      out.at(r, c) = static_cast<uint16_t>((sum + 2) >> 2);
    }
  return out;
}

void add_constant(PixelView im, int32_t a) {
  uint16_t* p = im.pixels;
  const size_t n = im.count();
  // The sum is widened to 64 bits before clip_pixel limits it, so a large a cannot overflow it.
  for (size_t i = 0; i < n; ++i) p[i] = clip_pixel(static_cast<int64_t>(p[i]) + a);
}

void multiply_about_offset(PixelView im, double x) {
  uint16_t* p = im.pixels;
  const size_t n = im.count();
  for (size_t i = 0; i < n; ++i) {
    // Truncated toward zero, then limited.
    const double v = x * (static_cast<int32_t>(p[i]) - 100) + 100;
    // Pixels at 100 stay at 100 for any x. With x = 2, 150 becomes 200 and 60 becomes 20.
    p[i] = v <= 0 ? 0 : v >= 65535 ? 65535 : static_cast<uint16_t>(static_cast<int64_t>(v));
  }
}

int resampled_width(int width, double x_pixel_size, double y_pixel_size) {
  if (y_pixel_size <= 0) return width;
  // Rounds to nearest, so 192 pixels with sizes 16.0 and 12.0 gives 256. A y size of zero or less
  // leaves the width unchanged.
  return static_cast<int>(width * x_pixel_size / y_pixel_size + 0.5);
}

void resample_row(const uint16_t* g, int w, uint16_t* out, int n) {
  const int64_t e = n - 1;
  for (int j = 0; j < n; ++j) {
    if (e == 0) {
      out[j] = g[0];
      continue;
    }
    // Output j sits at source position j(w - 1)/(n - 1), with whole part f and remainder rem out
    // of e. The value is g[f] + (g[f+1] - g[f]) * rem / e, computed over 2e. With w = 3, n = 5, j
    // = 1 and g = 100, 200: (4 * 201 + 400) / 8 = 150. When rem is 0, g[f + 1] is not read, which
    // matters at the last output where f = w - 1.
    const int64_t s = static_cast<int64_t>(j) * (w - 1);
    const int64_t f = s / e, rem = s % e;
    const int64_t step = rem == 0 ? 0 : 2 * (static_cast<int64_t>(g[f + 1]) - g[f]) * rem;
    out[j] = clip_pixel((e * (2 * static_cast<int64_t>(g[f]) + 1) + step) / (2 * e));
  }
}

void scale_pixels(PixelView im, ScaleParams sp) {
  // A range below 1 is raised to 1, so the linear branch never divides by zero.
  int32_t range = std::max<int32_t>(sp.range, 1);
  std::vector<uint16_t> log_table;
  if (sp.logarithmic) {
    range = std::min(range, kLogRangeLimit);
    // One table entry per 16 counts above background, indexed by (d + 8) >> 4, which stays at most
    // range / 16 + 1. Entry k is ln(4k) / ln(range) scaled to 65535; entry 0 stays 0. With range
    // 4096, k = 64 gives 8/12 of 65535, which is 43690.
    log_table.resize(static_cast<size_t>(range / 16 + 2));
    const double lnr = std::log(static_cast<double>(range));
    for (size_t k = 1; k < log_table.size(); ++k)
      log_table[k] = clip_pixel(static_cast<int64_t>(std::log(4.0 * static_cast<double>(k)) * 65535.0 / lnr));
  }
  // Every pixel value maps to one result: a table of all 65536 of them.
  std::vector<uint16_t> map(65536);
  for (int32_t p = 0; p < 65536; ++p) {
    const int32_t d = p - sp.background;
    // Pixels at or below background map to 0, and those at least range above it map to 65535. In
    // between, the linear scale gives d * 65536 / range: with background 100, range 1000 and p =
    // 600, the result is 32768.
    if (d <= 0) map[static_cast<size_t>(p)] = 0;
    else if (d >= range) map[static_cast<size_t>(p)] = 65535;
    else if (sp.logarithmic) map[static_cast<size_t>(p)] = log_table[static_cast<size_t>((d + 8) >> 4)];
    else map[static_cast<size_t>(p)] = static_cast<uint16_t>((static_cast<int64_t>(d) * 65536) / range);
  }
  uint16_t* p = im.pixels;
  const size_t n = im.count();
  const uint16_t* m = map.data();
  for (size_t i = 0; i < n; ++i) p[i] = m[p[i]];
}

void invert_pixels(PixelView im) {
  uint16_t* p = im.pixels;
  const size_t n = im.count();
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint16_t>(65535 - p[i]);
}

void pseudo_3d_pixels(PixelView im, int s) {
  for (int r = 0; r < im.height; ++r) {
    uint16_t* p = im.row(r);
    // The last s rows have no partner s rows below, so they become flat relief, as do the last s
    // columns of each row. The scan can go in place from the top because row r + s is read before
    // it is rewritten. For example, 1000 over a partner of 800 gives 32968.
    if (r + s >= im.height) {
      std::fill(p, p + im.width, static_cast<uint16_t>(kRelief));
      continue;
    }
    const uint16_t* q = im.row(r + s);
    for (int c = 0; c < im.width; ++c)
      p[c] = c + s < im.width ? clip_pixel(static_cast<int32_t>(p[c]) - q[c + s] + kRelief)
                              : static_cast<uint16_t>(kRelief);
  }
}

PixelImage crop_pixels(const PixelImage& in, int r0, int c0, int r1, int c1) {
  // Bounds are clamped into the picture and each end is kept no earlier than its start. A reversed
  // or oversized rectangle therefore yields an empty or smaller picture.
  r0 = std::clamp(r0, 0, in.height), r1 = std::clamp(r1, r0, in.height);
  c0 = std::clamp(c0, 0, in.width), c1 = std::clamp(c1, c0, in.width);
  PixelImage out(r1 - r0, c1 - c0);
  for (int r = r0; r < r1; ++r)
    std::copy(in.pixels.begin() + static_cast<ptrdiff_t>(r) * in.width + c0,
              in.pixels.begin() + static_cast<ptrdiff_t>(r) * in.width + c1, out.pixels.begin() + static_cast<ptrdiff_t>(r - r0) * out.width);
  return out;
}

}  // namespace tarvek
