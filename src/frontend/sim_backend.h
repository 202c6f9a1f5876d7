// The built-in camera simulator as a serial backend, and the factory of
// serial backends the front end hands to the machine: the simulated camera
// on COM1 when the host options ask for a serial model, else the port's tty.
#pragma once
#include <memory>

#include "pc/uart.h"
#include "sim/serial_camera.h"

namespace pc {

std::unique_ptr<SerialBackend> make_simulator_backend(const sim::SerialCameraOptions& options);
std::unique_ptr<SerialBackend> host_serial_backend(int com_index);

}  // namespace pc
