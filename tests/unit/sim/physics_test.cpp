// The simulator's physics: noise statistics, dark current against
// temperature, star images against where the stars truly were, and the
// mount, cooler and wheel that the program steers.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "sim/ccd.h"
#include "sim/cooler.h"
#include "sim/filter_wheel.h"
#include "sim/models.h"
#include "sim/mount.h"
#include "sim/sky.h"

namespace {

struct Stats {
  double mean = 0, var = 0;
};

// Two passes: the mean first, then squared deviations from it divided by n - 1, the sample
// variance, so each frame passed needs at least two pixels.
Stats stats(const std::vector<uint16_t>& v) {
  Stats s;
  for (uint16_t x : v) s.mean += x;
  s.mean /= v.size();
  for (uint16_t x : v) s.var += (x - s.mean) * (x - s.mean);
  s.var /= (v.size() - 1);
  return s;
}

// Members initialize in declaration order, so model is set before ccd is built from it. Both the
// CCD and the star field are seeded with 7.
class SimPhysics : public ::testing::Test {
 protected:
  const sim::SimModel& model = *sim::find_model("QM-X");
  sim::Ccd ccd{model, 7};
  sim::StarField sky{7, 2000.0};
  sim::Mount still{still_options()};
  sim::OpticsOptions optics;

  static sim::MountOptions still_options() {
    sim::MountOptions m;
    // With drift and periodic error zeroed, the mount adds no pointing motion to any exposure.
    m.drift_ra = m.drift_dec = m.pe_amplitude = 0.0;
    return m;
  }
  sim::ExposureSetup full(int mode, double seconds, bool light) {
    sim::ExposureSetup s;
    s.mode = mode;
    s.width = model.modes[mode].readout_width;
    s.height = model.modes[mode].readout_height;
    s.duration_s = seconds;
    s.light = light;
    return s;
  }
  std::vector<uint16_t> frame(int mode) {
    // Width is cast to size_t before the multiply, so the pixel count is computed in size_t and
    // not in int.
    return std::vector<uint16_t>(static_cast<size_t>(model.modes[mode].readout_width) *
                                 model.modes[mode].readout_height);
  }
  // Pixels away from the hot ones.
  std::vector<uint16_t> without_hot(const std::vector<uint16_t>& f, int mode) {
    const auto& m = model.modes[mode];
    std::vector<bool> near_hot(f.size(), false);
    for (const auto& h : ccd.hot_pixels()) {
      // Hot pixel positions are in millimetres, and truncating division by the pixel size gives
      // the column and row. For example, x_mm 0.05 with 0.023 mm pixels is column 2.
      const int hc = static_cast<int>(h.x_mm / m.pixel_width_mm), hr = static_cast<int>(h.y_mm / m.pixel_height_mm);
      // The 3 x 3 block around each hot pixel is marked, clipped at the frame edges. Every
      // unmarked pixel is then kept, in order.
      for (int r = std::max(0, hr - 1); r <= std::min(m.readout_height - 1, hr + 1); ++r) {
        for (int c = std::max(0, hc - 1); c <= std::min(m.readout_width - 1, hc + 1); ++c) {
          near_hot[static_cast<size_t>(r) * m.readout_width + c] = true;
        }
      }
    }
    std::vector<uint16_t> out;
    for (size_t i = 0; i < f.size(); ++i) {
      if (!near_hot[i]) out.push_back(f[i]);
    }
    return out;
  }
};

TEST_F(SimPhysics, BiasFrameNoiseIsTheReadNoise) {
  auto f = frame(0);
  auto s = full(0, 0.0, false);
  ccd.expose(s, sky, still, optics, f, nullptr);
  const Stats st = stats(f);
  EXPECT_NEAR(st.mean, model.bias_adu, 0.2);
  // A zero-second dark frame holds only bias and read noise, so its spread is read_noise_e
  // converted to counts by the mode's gain.
  const double rn = model.read_noise_e / model.modes[0].gain;
  EXPECT_NEAR(std::sqrt(st.var), rn, rn * 0.03);
}

TEST_F(SimPhysics, FlatSkyVarianceFollowsShotNoise) {
  sky.clear();
  optics.sky_mag_per_arcsec2 = 12.5;  // bright twilight: thousands of electrons
  auto f = frame(0);
  auto s = full(0, 2.0, true);
  // Cooling to -30 and dropping hot pixels keep dark current out of the variance, leaving sky shot
  // noise and read noise.
  s.ccd_temp_c = -30.0;
  ccd.expose(s, sky, still, optics, f, nullptr);
  const Stats st = stats(without_hot(f, 0));
  const double g = model.modes[0].gain;
  const double electrons = (st.mean - model.bias_adu) * g;
  ASSERT_GT(electrons, 2000.0);
  // Variance in counts: shot noise e/g^2 plus read noise (rn/g)^2.
  const double expected = electrons / (g * g) + std::pow(model.read_noise_e / g, 2);
  // For example, 4000 electrons at gain 2 give 4000 / 4 = 1000 counts² of shot noise, plus the
  // read-noise term.
  EXPECT_NEAR(st.var, expected, expected * 0.03);
}

TEST_F(SimPhysics, DarkCurrentDoublesEverySixDegrees) {
  auto level = [&](double temp) {
    auto f = frame(1);
    auto s = full(1, 300.0, false);
    s.ccd_temp_c = temp;
    ccd.expose(s, sky, still, optics, f, nullptr);
    return stats(without_hot(f, 1)).mean - model.bias_adu;
  };
  // The doubling step assumed here is 6.3 degrees. Going from 10 to -20 divides the signal by
  // 2^(30/6.3), about 27.
  const double warm = level(10.0), cool = level(10.0 - 6.3), cold = level(-20.0);
  EXPECT_NEAR(warm / cool, 2.0, 0.1);
  EXPECT_NEAR(warm / cold, std::pow(2.0, 30.0 / 6.3), warm / cold * 0.1);
  // The warm level must also match the CCD's own rate: electrons per second times 300 s, divided
  // by the gain.
  EXPECT_NEAR(warm, ccd.dark_electrons_per_s(1, 10.0) * 300.0 / model.modes[1].gain, warm * 0.02);
}

TEST_F(SimPhysics, HotPixelsStandOutInDarks) {
  auto f = frame(0);
  auto s = full(0, 60.0, false);
  s.ccd_temp_c = 0.0;
  ccd.expose(s, sky, still, optics, f, nullptr);
  const auto& m = model.modes[0];
  // front() needs the seeded CCD to have at least one hot pixel. Its pixel is found by the same
  // truncation as in without_hot.
  const auto& h = ccd.hot_pixels().front();
  const int c = static_cast<int>(h.x_mm / m.pixel_width_mm), r = static_cast<int>(h.y_mm / m.pixel_height_mm);
  const double normal = stats(without_hot(f, 0)).mean - model.bias_adu;
  EXPECT_GT(f[static_cast<size_t>(r) * m.readout_width + c] - model.bias_adu, 10.0 * normal);
}

TEST_F(SimPhysics, SaturatedStarsStopAtTheFullWell) {
  sky.clear();
  sky.add({0.0, 0.0, 2.0});
  auto f = frame(0);
  auto s = full(0, 10.0, true);
  ccd.expose(s, sky, still, optics, f, nullptr);
  const uint16_t peak = *std::max_element(f.begin(), f.end());
  // A magnitude-2 star overfills its core in 10 s. The peak is clipped at the full well in counts
  // plus bias.
  EXPECT_NEAR(peak, model.full_well_e / model.modes[0].gain + model.bias_adu, 30.0);
}

struct CentroidCase {
  double east, north;
  double seeing;
};

class SimCentroid : public SimPhysics, public ::testing::WithParamInterface<CentroidCase> {};

TEST_P(SimCentroid, StarCentroidIsWhereTheStarTrulyWas) {
  const auto& p = GetParam();
  sky.clear();
  // A sky of 30 mag per square arcsecond and a -40 degree chip make background and dark negligible
  // in the summed flux.
  sky.add({p.east, p.north, 7.5});
  optics.seeing_fwhm_arcsec = p.seeing;
  optics.sky_mag_per_arcsec2 = 30.0;
  auto f = frame(0);
  auto s = full(0, 1.0, true);
  s.ccd_temp_c = -40.0;
  std::vector<sim::StarTruth> truth;
  ccd.expose(s, sky, still, optics, f, &truth);
  ASSERT_EQ(truth.size(), 1u);
  const auto& m = model.modes[0];
  const int cx = static_cast<int>(std::lround(truth[0].x)), cy = static_cast<int>(std::lround(truth[0].y));
  double total = 0, sx = 0, sy = 0;
  // The 31 x 31 box around the rounded true position indexes f without bounds checks. Each case
  // must therefore keep the star at least 15 pixels inside the frame.
  for (int r = cy - 15; r <= cy + 15; ++r) {
    for (int c = cx - 15; c <= cx + 15; ++c) {
      const double v = f[static_cast<size_t>(r) * m.readout_width + c] - model.bias_adu;
      total += v, sx += v * c, sy += v * r;
    }
  }
  EXPECT_NEAR(sx / total, truth[0].x, 0.05);
  EXPECT_NEAR(sy / total, truth[0].y, 0.05);
  // And the truth is where the optics put it.
  double x = 0, y = 0;
  // sky_to_pixel maps the same offsets through mode 0 and the optics. The tolerance here is looser
  // than the centroid's 0.05 pixel.
  ccd.sky_to_pixel(0, optics, p.east, p.north, x, y);
  EXPECT_NEAR(truth[0].x, x, 1.5);
  EXPECT_NEAR(truth[0].y, y, 1.5);
  // Summed counts times the gain must recover the star's electrons within 3%.
  EXPECT_NEAR(total * m.gain, truth[0].electrons, truth[0].electrons * 0.03);
}

INSTANTIATE_TEST_SUITE_P(Positions, SimCentroid,
                         ::testing::Values(CentroidCase{0.0, 0.0, 2.5}, CentroidCase{40.3, -17.9, 2.0},
                                           CentroidCase{-101.7, 66.2, 3.5}, CentroidCase{7.77, 3.21, 1.2}));

TEST(SimSky, FieldIsReproducibleAndFaintStarsOutnumberBrightOnes) {
  // Equal seeds must give the same field and a different seed a different one; the check needs at
  // least eleven stars. Magnitudes from 12 up to 15 fall in neither count.
  sim::StarField a(5, 1000.0), b(5, 1000.0), c(6, 1000.0);
  ASSERT_EQ(a.stars().size(), b.stars().size());
  EXPECT_EQ(a.stars()[10].east, b.stars()[10].east);
  EXPECT_NE(a.stars()[10].east, c.stars()[10].east);
  int bright = 0, faint = 0;
  for (const auto& s : a.stars()) {
    if (s.mag < 12) ++bright;
    if (s.mag >= 15) ++faint;
  }
  EXPECT_GT(faint, 3 * bright);
}

TEST(SimMount, RelaysMoveAtGuideRateAndDeclinationReversalsLoseTheBacklash) {
  sim::MountOptions o;
  o.drift_ra = o.drift_dec = o.pe_amplitude = 0.0;
  o.declination_deg = 0.0;
  o.guide_rate = 0.5;
  o.dec_backlash_s = 1.0;
  sim::Mount m(o);
  const double rate = 0.5 * sim::Mount::kSiderealArcsecPerS;
  // Slot 0 of the pulse array is hundredths of a second, so 200 drives +X for 2 s from t = 10. At
  // t = 11 that relay is still on and reads as bit value 8.
  m.activate({200, 0, 0, 0, 0}, 10.0);  // +X for 2 s
  EXPECT_TRUE(m.relays_busy(11.0));
  EXPECT_EQ(m.relay_bits(11.0), 8);
  m.advance(20.0);
  EXPECT_FALSE(m.relays_busy(20.0));
  // Pointing can still be read for past times. At t = 11, one second into the pulse, the mount is
  // halfway.
  EXPECT_NEAR(m.pointing(20.0).east, 2.0 * rate, 1e-9);
  EXPECT_NEAR(m.pointing(11.0).east, 1.0 * rate, 1e-9);  // halfway along the path
  m.activate({0, 0, 300, 0, 0}, 20.0);  // north 3 s: first move, no reversal
  m.advance(30.0);
  EXPECT_NEAR(m.pointing(30.0).north, 3.0 * rate, 1e-9);
  m.activate({0, 0, 0, 300, 0}, 30.0);  // south 3 s: the first second is backlash
  m.advance(40.0);
  // The south pulse first takes up 1 s of backlash and moves for only 2 s. So 3 rates north minus
  // 2 rates south leaves 1.
  EXPECT_NEAR(m.pointing(40.0).north, 3.0 * rate - 2.0 * rate, 1e-9);
  // Every activation is logged. Entry 1 is the north pulse, with 300 in slot 2.
  ASSERT_EQ(m.pulses().size(), 3u);
  EXPECT_EQ(m.pulses()[1].hundredths[2], 300);
}

TEST(SimMount, PeriodicErrorAndDriftWithoutRelays) {
  sim::MountOptions o;
  o.drift_ra = 0.1;
  o.pe_amplitude = 5.0;
  o.pe_period_s = 400.0;
  sim::Mount m(o);
  m.advance(500.0);
  // Drift 0.1 × 100 gives 10. The periodic term adds 5 at t = 100, a quarter of the 400 s period,
  // where a sine peaks. At t = 400, a full period, only the drift of 40 remains.
  EXPECT_NEAR(m.pointing(100.0).east, 10.0 + 5.0, 1e-9);
  EXPECT_NEAR(m.pointing(400.0).east, 40.0, 1e-9);
  EXPECT_NEAR(m.pointing(100.0).north, o.drift_dec * 100.0, 1e-9);
}

TEST(SimCooler, RegulatesToTheSetpointWithinMinutes) {
  const auto& model = *sim::find_model("QM-3");
  sim::Cooler c(model, 20.0);
  c.regulate(true, -10.0);
  c.advance(0.0);
  c.advance(30.0);
  // Starting at 20 degrees with setpoint -10, the drive stays above half its maximum while the
  // chip is far off the setpoint.
  EXPECT_GT(c.drive(), model.max_drive / 2);  // pulling hard while far off
  c.advance(900.0);
  EXPECT_NEAR(c.temperature(), -10.0, 0.2);
  // At steady state the drive is proportional to the 30-degree difference held. A model cooling 40
  // degrees at full drive would sit at 75%.
  EXPECT_NEAR(c.drive(), model.max_drive * 30.0 / model.max_cooling_c, model.max_drive * 0.03);
  // A weak supply cannot hold it.
  c.set_power_low(true);
  c.advance(1800.0);
  EXPECT_GT(c.temperature(), 5.0);
  EXPECT_TRUE(c.power_low());
}

TEST(SimCooler, ThermistorCountsInvertTheBridge) {
  for (const char* name : {"QM-2", "QM-3"}) {
    const auto& model = *sim::find_model(name);
    for (double t : {-30.0, -5.5, 0.0, 20.0}) {
      // Temperature to counts and back must round-trip within 1e-6, fractional values included.
      EXPECT_NEAR(sim::thermistor_celsius(model, sim::thermistor_counts(model, t)), t, 1e-6) << name << " " << t;
    }
  }
}

TEST(SimWheel, MovesTakeTimeAndOpaqueBlocksTheBeam) {
  sim::FilterWheel w;
  // Transmission is zero while the wheel moves. Once settled at 5.0 it is still zero, because
  // position 5 is opaque.
  w.pulse(60, 4590, 0.0);  // position 5
  EXPECT_TRUE(w.moving(0.5));
  EXPECT_EQ(w.transmission(0.5), 0.0);
  EXPECT_FALSE(w.moving(5.0));
  EXPECT_EQ(w.position(), 5);
  EXPECT_EQ(w.transmission(5.0), 0.0);
  w.pulse(5, 1264, 10.0);
  EXPECT_EQ(w.position(), 0);
  EXPECT_NEAR(w.transmission(20.0), w.filter_transmission[0], 1e-12);
  // A badly calibrated width leaves the filter part-way in the beam.
  w.pulse(60, 1264 + 250, 30.0);
  EXPECT_LT(w.transmission(40.0), w.filter_transmission[0] * 0.6);
  EXPECT_GT(w.transmission(40.0), 0.0);
  w.pulse(1, 1862, 50.0);  // a lone glitch does not move it
  EXPECT_EQ(w.position(), 0);
}

}  // namespace
