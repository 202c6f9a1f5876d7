// A machine with a simulated QM-2 on COM1 whose mount answers the relays:
// the guiding tests calibrate, guide and accumulate against it and compare
// with where the star truly was.
#pragma once
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pc/dosfs.h"

#include "camera/camera_info.h"
#include "core/program.h"
#include "core/settings.h"
#include "sim/firmware.h"
#include "unit/exposure/exposure_sim.h"

namespace guide_test {

class GuideSim : public exposure_test::ExposureSim {
 protected:
  GuideSim() {
    sim::WorldOptions& w = camera_options.world;
    w.optics.camera_angle_deg = 30.0;
    w.optics.jitter_arcsec = 0.05;
    w.mount.declination_deg = 20.0;
    w.mount.drift_ra = 0.0;
    w.mount.drift_dec = 0.0;
    w.mount.pe_amplitude = 0.0;
    w.mount.dec_backlash_s = 1.0;
  }

  void start_qm2() {
    start("QM-2", 0);
    tarvek::Settings& s = tarvek::settings();
    s.Tracking_time = 100;
    s.Focal_length = static_cast<float>(camera_options.world.optics.focal_length_mm / 25.4);
  }

  sim::Firmware& firmware() { return camera_->firmware(); }

  // A temporary folder as the working directory (drive G:), where the track
  // log is written.
  void use_work_folder() {
    char tmpl[] = "/tmp/tarvek-guide-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    work_ = tmpl;
    saved_drive_ = pc::current_drive();
    pc::map_drive('G', work_.string());
    ASSERT_TRUE(pc::set_current_drive('G' - 'A'));
    tarvek::settings().Path = "G:\\";
  }
  void TearDown() override {
    if (!work_.empty()) {
      pc::set_current_drive(saved_drive_);
      std::error_code ec;
      std::filesystem::remove_all(work_, ec);
    }
    ExposureSim::TearDown();
  }
  std::filesystem::path work_;
  int saved_drive_ = 2;

  // Pixels the star moves on the chip per second of a relay (0 +X east,
  // 1 -X west, 2 +Y north, 3 -Y south), as the simulator's optics place it.
  void true_motion(int relay, double& dx, double& dy) {
    const sim::MountOptions& m = camera_options.world.mount;
    const double pi = 3.14159265358979323846;
    double rate = m.guide_rate * sim::Mount::kSiderealArcsecPerS;
    double east = 0.0, north = 0.0;
    if (relay == 0) east = rate * std::cos(m.declination_deg * pi / 180.0);
    if (relay == 1) east = -rate * std::cos(m.declination_deg * pi / 180.0);
    if (relay == 2) north = rate;
    if (relay == 3) north = -rate;
    double x0, y0, x1, y1;
    // The star stands still on the sky; the pointing moves.
    firmware().ccd().sky_to_pixel(0, firmware().optics(), 0.0, 0.0, x0, y0);
    firmware().ccd().sky_to_pixel(0, firmware().optics(), -east, -north, x1, y1);
    dx = x1 - x0;
    dy = y1 - y0;
  }
};

}  // namespace guide_test
