// The cross-hair's photometry of a simulated star against what the simulator
// knows it put on the chip.
#include <gtest/gtest.h>

#include <cmath>

#include "../exposure/exposure_sim.h"
#include "core/image_header.h"
#include "display/viewer.h"

namespace tarvek {
namespace {

class PhotometrySim : public exposure_test::ExposureSim {};

TEST_F(PhotometrySim, MagnitudeOfTheBrightStarMatchesItsTrueFlux) {
  camera_options.world.mount.drift_ra = camera_options.world.mount.drift_dec = 0.0;
  camera_options.world.mount.pe_amplitude = 0.0;
  start("QM-3", 1);
  ASSERT_EQ(grab(kFullFrame, 1, 100), 0);
  const ImageHeader& h = image_header();
  const MemBlock& b = current_image_block();
  // The brightest star well inside the frame.
  const sim::StarTruth* star = nullptr;
  for (const sim::StarTruth& s : camera_->firmware().last_stars())
    if (s.x > 20 && s.y > 20 && s.x < b.width - 20 && s.y < b.lines - 20 && (!star || s.electrons > star->electrons))
      star = &s;
  ASSERT_NE(star, nullptr);
  const int size = 21;
  // A background box of the same size on empty sky.
  int bx = -1, by = -1;
  for (int y = 15; y < b.lines - 15 && bx < 0; y += 5)
    for (int x = 15; x < b.width - 15 && bx < 0; x += 5) {
      bool clear = true;
      for (const sim::StarTruth& s : camera_->firmware().last_stars())
        if (std::abs(s.x - x) < 25 && std::abs(s.y - y) < 25 && s.electrons > 50) clear = false;
      if (clear) bx = x, by = y;
    }
  ASSERT_GE(bx, 0);
  const int64_t background = box_sum(bx, by, size);
  const XHairReadout r =
      measure_xhair(static_cast<int>(std::lround(star->x)), static_cast<int>(std::lround(star->y)), size, background);
  const double true_counts = star->electrons / h.e_gain;
  const double expected = magnitude_of(true_counts, h.response_factor, h.aperture, h.e_gain, h.exposure);
  RecordProperty("measured", std::to_string(r.mag));
  RecordProperty("expected", std::to_string(expected));
  EXPECT_NEAR(r.mag, expected, 0.1) << "net " << (r.box_sum - background) << " true " << true_counts;
  EXPECT_LT(r.mag, 99.0);
  // The brightest pixel is the star's, so the seeing widths are measured.
  EXPECT_GT(r.seeing_x, 0.0);
}

}  // namespace
}  // namespace tarvek
