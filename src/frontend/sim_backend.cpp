// The built-in camera simulator behind a COM port. It runs on the program's
// thread and is given the machine clock's time whenever the port is used.
#include "frontend/sim_backend.h"

#include "pc/host_ports.h"
#include "sim/serial_camera.h"

namespace pc {

namespace {

class SimulatedCamera : public InProcessDevice {
 public:
  explicit SimulatedCamera(const sim::SerialCameraOptions& o) : camera_(o) {}
  void from_host(const uint8_t* data, size_t n, uint64_t now_ms) override { camera_.from_host(data, n, now_ms); }
  size_t to_host(uint8_t* out, size_t max, uint64_t now_ms) override { return camera_.to_host(out, max, now_ms); }
  void host_line_rate(int baud) override { camera_.host_line_rate(baud); }
  uint64_t next_ready_ms(uint64_t) override { return camera_.next_ready_ms().value_or(~uint64_t{0}); }

 private:
  sim::SerialCamera camera_;
};

}  // namespace

std::unique_ptr<SerialBackend> make_simulator_backend(const sim::SerialCameraOptions& options) {
  return make_in_process_backend(std::make_unique<SimulatedCamera>(options), "simulated " + options.model);
}

std::unique_ptr<SerialBackend> host_serial_backend(int com_index) {
  // The simulated serial camera takes COM1's place.
  std::string model = sim_model();
  if (com_index == 0 && !model.empty() && sim::is_serial_model(model)) {
    sim::SerialCameraOptions o;
    o.model = model;
    return make_simulator_backend(o);
  }
  return make_tty_backend(com_device(com_index + 1));
}

}  // namespace pc
