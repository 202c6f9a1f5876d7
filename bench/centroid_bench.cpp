// Star measurement accuracy: measure_star against the simulator's truth over
// many sub-pixel positions of one star at signal-to-noise ratios 10, 50 and
// 200, beside a plain thresholded centre of gravity without background
// subtraction. Not a speed figure: the counters are the RMS error and the
// bias (mean error) in pixels, per axis, of each method.
//   build/tarvek_bench --benchmark_filter=BM_Centroid
// The last figures are in bench/README.md.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "guide/star_measure.h"
#include "sim/ccd.h"
#include "sim/models.h"
#include "sim/mount.h"
#include "sim/rng.h"
#include "sim/sky.h"

namespace {

constexpr int kWindow = 30;     // the track box
constexpr int kPositions = 400;  // sub-pixel placements per ratio

struct Errors {
  double sum_x = 0, sum_y = 0, sq_x = 0, sq_y = 0;
  int n = 0;
  void add(double ex, double ey) {
    sum_x += ex;
    sum_y += ey;
    sq_x += ex * ex;
    sq_y += ey * ey;
    ++n;
  }
};

// The plain centre of gravity of the same 11 x 11 box around the peak: every
// pixel above the threshold weighs its whole value.
void plain_centroid(const std::vector<uint16_t>& px, int peak_c, int peak_r, double threshold, double& x, double& y) {
  const int left = std::clamp(peak_c - 5, 0, kWindow - 11), top = std::clamp(peak_r - 5, 0, kWindow - 11);
  double s = 0, sx = 0, sy = 0;
  for (int r = top; r < top + 11; ++r) {
    for (int c = left; c < left + 11; ++c) {
      double v = px[static_cast<size_t>(r) * kWindow + c];
      if (v <= threshold) continue;
      s += v;
      sx += v * c;
      sy += v * r;
    }
  }
  x = s > 0 ? sx / s : left + 5;
  y = s > 0 ? sy / s : top + 5;
}

void BM_Centroid(benchmark::State& state) {
  const double target_snr = static_cast<double>(state.range(0));
  const sim::SimModel& model = *sim::find_model("QM-2");
  const auto& mode = model.modes[0];
  sim::OpticsOptions optics;
  optics.jitter_arcsec = 0.0;
  sim::MountOptions mo;
  mo.drift_ra = mo.drift_dec = mo.pe_amplitude = 0.0;
  sim::Mount mount(mo);
  sim::Ccd ccd(model, 11);
  sim::StarField sky(1, 1.0, 0.0);
  const double t = 1.0;
  // Noise of the background per pixel (electrons), from the sky, the dark
  // current and the read noise; the star's ratio counts the noise of an
  // aperture of radius one FWHM.
  const double scale = mode.pixel_width_mm * 206264.8 / optics.focal_length_mm;
  const double fwhm_px = optics.seeing_fwhm_arcsec / scale;
  const double aperture = 3.14159265 * fwhm_px * fwhm_px;
  const double background_var = sim::sky_electrons_per_s_arcsec2(optics) * scale * scale * t +
                                ccd.dark_electrons_per_s(0, 20.0) * t + model.read_noise_e * model.read_noise_e;
  // The star's electrons for the ratio: S / sqrt(S + A var) = snr.
  const double q = target_snr * target_snr;
  const double electrons = (q + std::sqrt(q * q + 4 * q * aperture * background_var)) / 2;
  const double mag = -2.5 * std::log10(electrons / (sim::star_electrons_per_s(optics, 0.0) * t));

  Errors specified, plain;
  sim::Rng rng(5);
  std::vector<uint16_t> frame(static_cast<size_t>(mode.readout_width) * mode.readout_height);
  std::vector<uint16_t> box(static_cast<size_t>(kWindow) * kWindow);
  std::vector<sim::StarTruth> truth;
  const int top = mode.readout_height / 2 - kWindow / 2, left = mode.readout_width / 2 - kWindow / 2;
  for (auto _ : state) {
    for (int k = 0; k < kPositions; ++k) {
      sky.clear();
      sky.add({(rng.uniform() - 0.5) * 4 * scale, (rng.uniform() - 0.5) * 4 * scale, mag});
      sim::ExposureSetup s;
      s.mode = 0;
      s.top = top;
      s.left = left;
      s.height = s.width = kWindow;
      s.start_s = 0.0;
      s.duration_s = t;
      s.ccd_temp_c = 20.0;
      ccd.expose(s, sky, mount, optics, frame, &truth);
      if (truth.empty()) continue;
      for (int r = 0; r < kWindow; ++r) {
        for (int c = 0; c < kWindow; ++c) {
          box[static_cast<size_t>(r) * kWindow + c] = frame[static_cast<size_t>(top + r) * mode.readout_width + left + c];
        }
      }
      tarvek::StarMeasure m;
      m.search_height = m.search_width = kWindow;
      m.e_gain = mode.gain;
      tarvek::measure_star(m, false, [&](int row, int col, int n, uint16_t* out) {
        for (int i = 0; i < n; ++i) out[i] = box[static_cast<size_t>(row) * kWindow + col + i];
      });
      const double tx = truth[0].x - left, ty = truth[0].y - top;
      specified.add(m.x - tx, m.y - ty);
      double px, py;
      plain_centroid(box, m.peak_column, m.peak_row, m.threshold, px, py);
      plain.add(px - tx, py - ty);
    }
  }
  auto rms = [](double sq, int n) { return n > 0 ? std::sqrt(sq / n) : 0.0; };
  state.counters["rms_x"] = rms(specified.sq_x, specified.n);
  state.counters["rms_y"] = rms(specified.sq_y, specified.n);
  state.counters["bias_x"] = specified.n ? specified.sum_x / specified.n : 0.0;
  state.counters["bias_y"] = specified.n ? specified.sum_y / specified.n : 0.0;
  state.counters["plain_rms_x"] = rms(plain.sq_x, plain.n);
  state.counters["plain_rms_y"] = rms(plain.sq_y, plain.n);
  state.counters["plain_bias_x"] = plain.n ? plain.sum_x / plain.n : 0.0;
  state.counters["plain_bias_y"] = plain.n ? plain.sum_y / plain.n : 0.0;
}
BENCHMARK(BM_Centroid)->Arg(10)->Arg(50)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
