// A simulated parallel camera on LPT1 for unit tests, timed by the test's
// fake clock, with the driver's port set to LPT1's address.
#pragma once
#include <string>

#include "frontend/sim_backend.h"
#include "link/lpt_protocol.h"
#include "pc/parallel_port.h"
#include "sim/parallel_camera.h"

namespace testing_support {

inline sim::ParallelCamera* attach_parallel_camera(const std::string& model, uint64_t seed = 7) {
  sim::ParallelCameraOptions o;
  o.model = model;
  o.seed = seed;
  sim::ParallelCamera* camera = nullptr;
  pc::lpt_port(0).attach(pc::make_parallel_simulator_backend(o, &camera));
  tarvek::lpt::set_base(pc::lpt_bios_address(0));
  tarvek::lpt::reg_write(tarvek::lpt::kRegEnable, 1);
  tarvek::lpt::reg_write(tarvek::lpt::kRegHandshake, 0);
  return camera;
}

}  // namespace testing_support
