// The AO unit's share of guiding: small hand nudges of the position in CCD
// pixels, and the telescope bump that brings the unit back toward the middle
// of its travel when it has wandered far out.
#pragma once
#include <array>

#include "link/camera_command.h"

namespace tarvek {

// Counts of a nudge of so many pixels toward the relay index d (0 +X, 1 -X,
// 2 +Y, 3 -Y) with the working speeds; {0, 0} when the direction is not
// calibrated (speed 0.1 or less). Quad-cell pixels are twice as large.
std::array<int, 2> ao_nudge_counts(int d, double pixels, bool quad, const std::array<double, 4>& speeds);
CameraError ao_nudge(int d, double pixels, bool quad, const std::array<double, 4>& speeds);

// The relay of set 0 to pulse so that the telescope takes over what the AO
// unit holds at (x, y); -1 while both axes stay within the threshold.
int ao_bump_relay(int x, int y);
// Pulses that relay for a tenth of a second.
inline constexpr int kBumpHundredths = 10;

}  // namespace tarvek
