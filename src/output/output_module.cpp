/*
 * Clamps the print and slide show settings into fixed ranges; the clamp runs as a settings hook
 * registered with the registry.
 */
#include "output/output_module.h"

#include <algorithm>
#include <cmath>

#include "core/settings.h"

namespace tarvek {

namespace {

constexpr int kMinDarkness = 50, kMaxDarkness = 200;
constexpr double kMaxInterval = 99.9;

int16_t within(int16_t v, int16_t lo, int16_t hi) { return std::clamp(v, lo, hi); }
// Any nonzero value becomes 1.
int16_t flag(int16_t v) { return v != 0 ? 1 : 0; }

}  // namespace

void limit_output_settings() {
  Settings& s = settings();
  s.Printer_type = within(s.Printer_type, 0, 2);
  s.Printer_port = within(s.Printer_port, 0, 2);
  s.Printer_negative = flag(s.Printer_negative);
  s.Print_overlay = flag(s.Print_overlay);
  s.Print_darkness = within(s.Print_darkness, kMinDarkness, kMaxDarkness);
  if (!(s.Slide_interval >= 0)) s.Slide_interval = 0;  // also NaN
  // The cap comes after the negative and NaN check, so the interval ends up within 0..99.9.
  s.Slide_interval = std::min(s.Slide_interval, kMaxInterval);
  s.Slide_loop = flag(s.Slide_loop);
  s.Slide_note = flag(s.Slide_note);
}

void register_output(Registry& r) { r.add_settings_hook(limit_output_settings); }

}  // namespace tarvek
