// The built-in camera simulator as a serial backend, and the factory of
// serial backends the front end hands to the machine: the simulated camera
// on COM1 when the host options ask for a serial model, else the port's tty;
// the same for the printer ports.
#pragma once
#include <memory>

#include "pc/parallel_port.h"
#include "pc/uart.h"
#include "sim/parallel_camera.h"
#include "sim/serial_camera.h"

namespace pc {

std::unique_ptr<SerialBackend> make_simulator_backend(const sim::SerialCameraOptions& options);
std::unique_ptr<SerialBackend> host_serial_backend(int com_index);

// The simulated parallel camera behind a printer port, timed by the machine
// clock; and the factory of parallel backends: the simulated camera on LPT1
// when the host options ask for a parallel model, else the port's ppdev device.
std::unique_ptr<ParallelBackend> make_parallel_simulator_backend(const sim::ParallelCameraOptions& options,
                                                                 sim::ParallelCamera** camera = nullptr);
std::unique_ptr<ParallelBackend> host_parallel_backend(int lpt_index);
// The image motion the simulated parallel camera adds (RMS arcseconds).
void set_sim_tilt(double arcsec);

}  // namespace pc
