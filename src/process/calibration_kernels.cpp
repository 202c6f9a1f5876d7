/*
 * Row arithmetic behind the calibration commands: dark subtraction, plain or with a fitted scale,
 * hot pixel repair, co-adding, running averages, track-list combining and flat fielding, plus the
 * header updates and crop margins that go with them. Stored pixels carry kPixelOffset, so each
 * kernel takes that offset off and adds it back. In the dark subtractions a pixel within 3 of the
 * saturation level in image or dark becomes the saturation level itself. Several kernels run an
 * SSE2 loop over eight pixels at a time and let a scalar loop finish the rest. adaptive_fit
 * searches for the dark scale that best flattens the residual, and adaptive_subtract_row applies
 * it.
 */
#include "process/calibration_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "process/pixel_image.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvek {

namespace {

// The adaptive multiplier is a fixed-point scale with 13 fraction bits.
constexpr int kScaleBits = 13;
// 8192 = 2^13 stands for a scale of 1.0, e.g. scale 1.05 becomes 8601.6 + 0.5 truncated to 8602.
constexpr double kScaleOne = 8192.0;
// Trial results are centred at mid-range so that negative differences survive.
constexpr int32_t kTrialCentre = 32768;
// Dark gradients that tell the scale: strong enough to matter, weak enough
// not to be a hot pixel.
constexpr int kGradientLow = 50;
constexpr int kGradientHigh = 2000;
// How many low dark values are averaged into the adaptive bias.
constexpr int kBiasSlots = 10;

// Dark minus bias times the fixed-point multiplier, e.g. d = 1100, bias = 100, m = 8602 gives
// 8,602,000 >> 13 = 1050.
int32_t scaled_dark(int32_t d, int32_t bias, int32_t multiplier) {
  // Arithmetic shift of a signed product: the sign is kept, as the fit expects.
  return static_cast<int32_t>((static_cast<int64_t>(d - bias) * multiplier) >> kScaleBits);
}

}  // namespace

void dark_subtract_row(uint16_t* image, const uint16_t* dark, int width, uint16_t sat_level) {
  // A value at or above sat_level - 3 in either frame is treated as saturated.
  const int limit = static_cast<int>(sat_level) - 3;
  int i = 0;
#if defined(__SSE2__)
  // Eight pixels at a time in saturating 16-bit arithmetic: a - d + 100 is
  // (a - d) + 100 when a >= d and 100 - (d - a) otherwise, each limited to
  // 0..65535 by the saturation of the unsigned operations.
  const __m128i offset = _mm_set1_epi16(kPixelOffset);
  // Floored at 0 so that a saturation level below 3 cannot wrap the 16-bit limit.
  const __m128i lim = _mm_set1_epi16(static_cast<short>(std::max(limit, 0)));
  const __m128i sat = _mm_set1_epi16(static_cast<short>(sat_level));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= width; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(image + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dark + i));
    const __m128i r = _mm_subs_epu16(_mm_adds_epu16(_mm_subs_epu16(a, d), offset), _mm_subs_epu16(d, a));
    // x >= limit exactly when limit - x saturates to 0.
    const __m128i saturated = _mm_or_si128(_mm_cmpeq_epi16(_mm_subs_epu16(lim, a), zero),
                                           _mm_cmpeq_epi16(_mm_subs_epu16(lim, d), zero));
    // Takes the saturation level in lanes where the mask is all ones and the difference elsewhere.
    const __m128i out = _mm_or_si128(_mm_and_si128(saturated, sat), _mm_andnot_si128(saturated, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(image + i), out);
  }
#endif
  for (; i < width; ++i) {
    const int a = image[i], d = dark[i];
    // e.g. a = 500, d = 450 gives 50 + kPixelOffset.
    const int v = std::clamp(a - d + kPixelOffset, 0, 65535);
    image[i] = (a >= limit || d >= limit) ? sat_level : static_cast<uint16_t>(v);
  }
}

uint16_t hot_pixel_threshold(int readout_mode, double e_gain) {
  static constexpr uint16_t kHighGain[3] = {600, 3500, 5000};
  static constexpr uint16_t kLowGain[3] = {1800, 10500, 15000};
  // The binned and dual-slope modes follow the mode of the same binning
  // (1xN and Hi-DS like High, 2xN and Med-DS like Medium, ...).
  const int m = readout_mode < 0 ? 0 : readout_mode % 3;
  return e_gain >= 1.0 ? kHighGain[m] : kLowGain[m];
}

long hot_pixel_repair(uint16_t* row, const uint16_t* dark, int width, uint16_t threshold) {
  long repaired = 0;
  // The first and last columns have one neighbour only and are never repaired; rows narrower than
  // three pixels are left alone.
  for (int j = 1; j <= width - 2; ++j) {
    if (dark[j] <= threshold) continue;
    // Rounded mean of the neighbours, e.g. 200 and 301 give 251; the left neighbour may itself
    // have just been repaired.
    row[j] = static_cast<uint16_t>((static_cast<uint32_t>(row[j - 1]) + row[j + 1] + 1) / 2);
    ++repaired;
  }
  return repaired;
}

// Estimates the dark's floor from low non-zero values: ten slots start at 65535, each value
// overwrites the first slot greater than it, and the bias is the slots' integer mean; zero pixels
// are skipped.
int32_t adaptive_bias(const uint16_t* strip, size_t count) {
  uint32_t slots[kBiasSlots];
  std::fill(std::begin(slots), std::end(slots), 65535u);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t v = strip[i];
    if (v == 0) continue;
    for (auto& s : slots)
      if (s > v) {
        s = v;
        break;
      }
  }
  uint32_t sum = 0;
  for (uint32_t s : slots) sum += s;
  return static_cast<int32_t>(sum / kBiasSlots);
}

AdaptiveFit adaptive_fit(const uint16_t* image, const uint16_t* dark, int rows, int width, uint16_t sat_level,
                         const std::function<void(int)>& step) {
  AdaptiveFit fit;
  const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(std::max(width, 0));
  const int32_t bias = adaptive_bias(dark, n);
  const int limit = static_cast<int>(sat_level) - 3;
  std::vector<int32_t> q(static_cast<size_t>(std::max(width, 0)));
  // Four passes of ten trial scales; the first spans 0.75 to 1.20 in steps of 0.05, and later
  // passes recentre on the best scale so far with steps of 0.01, 0.001 and 0.0001.
  double best_scale = 1.0, centre = 1.0, delta = 0.05, best = 1e99;
  long best_count = 0;
  int trial = 0;
  for (int pass = 0; pass < 4; ++pass) {
    for (int t = -5; t <= 4; ++t) {
      const double s = t * delta + centre;
      const int32_t m = static_cast<int32_t>(static_cast<long>(kScaleOne * s + 0.5));
      unsigned long long sum = 0;
      long count = 0;
      for (int r = 0; r < rows; ++r) {
        const uint16_t* a = image + static_cast<size_t>(r) * width;
        const uint16_t* d = dark + static_cast<size_t>(r) * width;
        for (int j = 0; j < width; ++j) {
          // The trial residual is shifted to kTrialCentre so that negative residuals survive the
          // clamp to 0..65535.
          const int32_t v = (a[j] - bias) - scaled_dark(d[j], bias, m) + kTrialCentre;
          q[static_cast<size_t>(j)] = (a[j] >= limit || d[j] >= limit) ? sat_level : std::clamp(v, 0, 65535);
        }
        // Roughness is the RMS of half the difference between neighbouring residuals, counted only
        // where neither is saturated and the dark's own step lies between 50 and 2000.
        for (int j = 1; j < width; ++j) {
          if (q[j] == sat_level || q[j - 1] == sat_level) continue;
          const int g = std::abs(d[j] - d[j - 1]);
          if (g < kGradientLow || g > kGradientHigh) continue;
          const long long e = std::llabs((static_cast<long long>(q[j]) - q[j - 1]) / 2);
          sum += static_cast<unsigned long long>(e * e);
          ++count;
        }
      }
      // Trials with no counted pixel are neither logged nor able to win; on equal roughness the
      // earlier scale stays.
      if (count != 0) {
        const double rho = std::sqrt(static_cast<double>(sum) / static_cast<double>(count));
        fit.trials.push_back({s, rho, count});
        if (rho < best) {
          best = rho;
          best_scale = s;
          best_count = count;
        }
      }
      // Called after every trial, forty in all, so callers can show progress.
      if (step) step(++trial);
    }
    delta /= pass == 0 ? 5.0 : 10.0;
    centre = best_scale;
  }
  // With too few counted pixels the fit stays default-constructed and sufficient is left unset.
  if (best_count >= kAdaptiveMinimumPixels) {
    fit.bias = bias;
    fit.multiplier = static_cast<int32_t>(static_cast<long>(kScaleOne * best_scale + 0.5));
    fit.scale = best_scale;
    fit.roughness = best;
    fit.pixels = best_count;
    fit.sufficient = true;
  }
  return fit;
}

void adaptive_subtract_row(uint16_t* image, const uint16_t* dark, int width, uint16_t sat_level, int32_t bias,
                           int32_t multiplier) {
  const int limit = static_cast<int>(sat_level) - 3;
  for (int j = 0; j < width; ++j) {
    const int32_t a = image[j], d = dark[j];
    // Same formula as the fit, but centred on kPixelOffset instead of kTrialCentre.
    const int32_t v = (a - bias) - scaled_dark(d, bias, multiplier) + kPixelOffset;
    image[j] = (a >= limit || d >= limit) ? sat_level : clip_pixel(v);
  }
}

// Operand column c lands on image column c + shift; the span holds the operand columns that fall
// inside the image, e.g. both widths 640 with shift -5 give 5..639 and shift 10 gives 0..629. An
// empty span has end equal to first.
ColumnSpan landing_columns(int operand_width, int image_width, int shift) {
  ColumnSpan s;
  s.first = std::max(0, -shift);
  s.end = std::min(operand_width, image_width - shift);
  if (s.end < s.first) s.end = s.first;
  return s;
}

void co_add_row(uint16_t* image, int image_width, const uint16_t* operand, int operand_width, int shift,
                int32_t subtract) {
  const ColumnSpan s = landing_columns(operand_width, image_width, shift);
  // Both frames carry kPixelOffset, so one offset is taken off along with the user's subtraction,
  // leaving a single offset in the sum.
  const int32_t k = subtract + kPixelOffset;
  // Moving the pointer lets out[c] address image column c + shift while operand[c] is the matching
  // source column.
  uint16_t* out = image + shift;
  int c = s.first;
#if defined(__SSE2__)
  // Eight pixels at a time in 32 bits, packed back with signed saturation
  // around the middle of the range (SSE2 has no unsigned 32-bit pack).
  const __m128i bias = _mm_set1_epi32(k + 32768);
  // The signed pack clamps the shifted result to -32768..32767; flipping the top bit then moves it
  // back to 0..65535.
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i zero = _mm_setzero_si128();
  for (; c + 8 <= s.end; c += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + c));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(operand + c));
    const __m128i lo = _mm_sub_epi32(_mm_add_epi32(_mm_unpacklo_epi16(a, zero), _mm_unpacklo_epi16(b, zero)), bias);
    const __m128i hi = _mm_sub_epi32(_mm_add_epi32(_mm_unpackhi_epi16(a, zero), _mm_unpackhi_epi16(b, zero)), bias);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm_xor_si128(_mm_packs_epi32(lo, hi), flip));
  }
#endif
  for (; c < s.end; ++c) out[c] = clip_pixel(static_cast<int32_t>(out[c]) + operand[c] - k);
}

void average_row(uint16_t* image, int image_width, const uint16_t* operand, int operand_width, int shift, int k) {
  const ColumnSpan s = landing_columns(operand_width, image_width, shift);
  // Running mean with rounding: the stored pixel weighs k, the new one 1.
  const int64_t div = static_cast<int64_t>(k) + 1, half = div / 2;
  uint16_t* out = image + shift;
  for (int c = s.first; c < s.end; ++c) out[c] = clip_pixel((out[c] * static_cast<int64_t>(k) + operand[c] + half) / div);
}

void combine_row(uint16_t* image, int width, const uint16_t* operand, int shift, uint32_t count) {
  const ColumnSpan s = landing_columns(width, width, shift);
  // Truncating running mean: with count 0 the operand is copied, with count 1 the two are
  // averaged, and so on.
  const uint64_t div = static_cast<uint64_t>(count) + 1;
  uint16_t* out = image + shift;
  for (int c = s.first; c < s.end; ++c)
    out[c] = static_cast<uint16_t>((operand[c] + static_cast<uint64_t>(out[c]) * count) / div);
}

FlatScale flat_scale(const uint16_t* first_flat_row, int width, int32_t flat_pedestal) {
  FlatScale f;
  int64_t sum = 0;
  // Mean light of the first row without the offset; a negative mean counts as 1, then the flat's
  // pedestal is added.
  for (int i = 0; i < width; ++i) sum += static_cast<int32_t>(first_flat_row[i]) - kPixelOffset;
  int64_t a = width > 0 ? sum / width : 0;
  if (a < 0) a = 1;
  a += flat_pedestal;
  // A flat without light would turn every pixel into 100 - P: refused.
  if (a <= 0) {
    f.usable = false;
    return f;
  }
  // Halved until at most 4096, counting the halvings so flat_field_row shifts every flat pixel
  // alike, e.g. a mean of 10000 becomes 2500 after two halvings.
  while (a > 4096) {
    a /= 2;
    ++f.halvings;
  }
  f.level = static_cast<int32_t>(a);
  return f;
}

void flat_field_row(uint16_t* image, const uint16_t* flat, int width, int32_t image_pedestal, int32_t flat_pedestal,
                    const FlatScale& scale) {
  // xo and yo turn stored values into signal plus pedestal; back adds the offset again and removes
  // the image pedestal.
  const int32_t xo = image_pedestal - kPixelOffset, yo = flat_pedestal - kPixelOffset;
  const int32_t back = kPixelOffset - image_pedestal;
  const int h = scale.halvings;
  // x * A stays below 2^53 and the quotient of two such integers is never
  // rounded up to the next integer in double precision, so truncating the
  // double quotient gives the integer quotient.
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(1);
  const __m128i vxo = _mm_set1_epi32(xo), vyo = _mm_set1_epi32(yo), shift = _mm_cvtsi32_si128(h);
  const __m128d level = _mm_set1_pd(scale.level), vback = _mm_set1_pd(back);
  const __m128d low = _mm_setzero_pd(), high = _mm_set1_pd(65535.0);
  const __m128i centre = _mm_set1_epi32(32768);
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  // Handles four 32-bit lanes: the signal clamped up to 1, the shifted flat floored at 1, then two
  // doubles at a time, with shuffle 0x4E bringing the upper pair down.
  auto four = [&](__m128i a, __m128i f) {
    __m128i x = _mm_add_epi32(a, vxo);
    const __m128i negative = _mm_cmplt_epi32(x, zero);
    x = _mm_or_si128(_mm_and_si128(negative, one), _mm_andnot_si128(negative, x));
    __m128i y = _mm_sra_epi32(_mm_add_epi32(f, vyo), shift);
    const __m128i positive = _mm_cmpgt_epi32(y, zero);
    y = _mm_or_si128(_mm_and_si128(positive, y), _mm_andnot_si128(positive, one));
    auto two = [&](__m128i xs, __m128i ys) {
      __m128d q = _mm_div_pd(_mm_mul_pd(_mm_cvtepi32_pd(xs), level), _mm_cvtepi32_pd(ys));
      q = _mm_min_pd(_mm_max_pd(_mm_add_pd(q, vback), low), high);
      return _mm_cvttpd_epi32(q);
    };
    const __m128i lo = two(x, y);
    const __m128i hi = two(_mm_shuffle_epi32(x, 0x4E), _mm_shuffle_epi32(y, 0x4E));
    // Subtracting 32768 prepares the signed pack and bit flip below, as in co_add_row.
    return _mm_sub_epi32(_mm_unpacklo_epi64(lo, hi), centre);
  };
  for (; i + 8 <= width; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(image + i));
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(flat + i));
    const __m128i r0 = four(_mm_unpacklo_epi16(a, zero), _mm_unpacklo_epi16(f, zero));
    const __m128i r1 = four(_mm_unpackhi_epi16(a, zero), _mm_unpackhi_epi16(f, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(image + i), _mm_xor_si128(_mm_packs_epi32(r0, r1), flip));
  }
#endif
  const double a = scale.level;
  for (; i < width; ++i) {
    int32_t x = image[i] + xo;
    x = x < 0 ? 1 : x;
    int32_t y = (flat[i] + yo) >> h;
    y = y <= 0 ? 1 : y;
    // e.g. level 2500 and a flat pixel whose shifted signal is 2500 leave x unchanged, so the
    // output equals the input pixel.
    const double q = std::trunc(static_cast<double>(x) * a / static_cast<double>(y)) + back;
    image[i] = static_cast<uint16_t>(q <= 0 ? 0 : q >= 65535 ? 65535 : static_cast<int32_t>(q));
  }
}

void co_add_header(ImageHeader& image, const ImageHeader& operand) {
  image.exposure += operand.exposure;
  image.pedestal += operand.pedestal;
  image.number_exposures = static_cast<int16_t>(image.number_exposures + operand.number_exposures);
  // The saturation level becomes the sum plus one, capped at 65535.
  image.sat_level = static_cast<uint16_t>(
      std::min<int64_t>(static_cast<int64_t>(image.sat_level) + operand.sat_level + 1, 65535));
}

// Scales the header to count frames: exposure, pedestal and saturation are multiplied and the
// exposure count set to count.
void combine_header(ImageHeader& image, int count) {
  image.exposure *= count;
  image.number_exposures = static_cast<int16_t>(count);
  image.pedestal *= count;
  image.sat_level =
      static_cast<uint16_t>(std::min<int64_t>((static_cast<int64_t>(image.sat_level) + 1) * count, 65535));
}

// Positive shifts leave short rows or columns at the top or left, negative ones at the bottom or
// right; each margin is the largest shift that way, e.g. (3, -2) and (-1, 4) as (dx, dy) give top
// 4, bottom 2, left 3, right 1.
CropMargins track_list_margins(const std::vector<TrackOffset>& offsets) {
  CropMargins m;
  for (const auto& o : offsets) {
    if (o.dy >= 0) m.top = std::max(m.top, o.dy);
    else m.bottom = std::max(m.bottom, -o.dy);
    if (o.dx >= 0) m.left = std::max(m.left, o.dx);
    else m.right = std::max(m.right, -o.dx);
  }
  return m;
}

// Only 1, 2 and 3 get their own suffixes; every other number takes "th".
const char* ordinal_suffix(int n) {
  switch (n) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";
  }
}

}  // namespace tarvek
