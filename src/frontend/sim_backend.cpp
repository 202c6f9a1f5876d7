// The built-in camera simulator behind a COM port. It runs on the program's
// thread and is given the machine clock's time whenever the port is used.
#include "frontend/sim_backend.h"

#include "pc/clock.h"
#include "pc/da_card.h"
#include "pc/host_ports.h"
#include "sim/serial_camera.h"

namespace pc {

namespace {

// The simulated camera whose AO unit a D/A card drives: the latest one made.
sim::ParallelCamera* g_ao_camera = nullptr;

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

class SimulatedParallelCamera : public ParallelDevice {
 public:
  explicit SimulatedParallelCamera(const sim::ParallelCameraOptions& o)
      : camera_(o, [] { return pc::clock().monotonic_ms(); }) {}
  ~SimulatedParallelCamera() override {
    if (g_ao_camera == &camera_) g_ao_camera = nullptr;
  }
  void write_data(uint8_t value) override { camera_.write_data(value); }
  uint8_t read_status() override { return camera_.read_status(); }
  void write_control(uint8_t value) override { camera_.write_control(value); }
  sim::ParallelCamera& camera() { return camera_; }

 private:
  sim::ParallelCamera camera_;
};

}  // namespace

namespace {

// A D/A card wired to the simulated camera's AO unit: the X and Y words
// latch into the unit when the card's status byte is read.
class SimulatedDaCard : public DaBackend {
 public:
  bool open(uint16_t base, std::string& error) override {
    if (!g_ao_camera) {
      error = "no simulated AO unit is attached";
      return false;
    }
    (void)base;
    return true;
  }
  void write_word(int offset, uint16_t value) override {
    if (offset == 4) x_ = value & 0x0FFF;
    if (offset == 6) y_ = value & 0x0FFF;
  }
  uint8_t read_byte(int offset) override {
    if (offset == 3 && g_ao_camera) g_ao_camera->ao_unit().command(x_, y_, g_ao_camera->now_s());
    return 0;
  }

 private:
  int x_ = 2048, y_ = 2048;
};

std::unique_ptr<DaBackend> simulated_da_card() { return std::make_unique<SimulatedDaCard>(); }

}  // namespace

std::unique_ptr<ParallelBackend> make_parallel_simulator_backend(const sim::ParallelCameraOptions& options,
                                                                 sim::ParallelCamera** camera) {
  auto device = std::make_unique<SimulatedParallelCamera>(options);
  if (camera) *camera = &device->camera();
  g_ao_camera = &device->camera();
  set_da_backend_factory(simulated_da_card);
  return make_in_process_parallel_backend(std::move(device), "simulated " + options.model);
}

namespace {
double g_sim_tilt = 0.0;
}  // namespace

void set_sim_tilt(double arcsec) { g_sim_tilt = arcsec; }

std::unique_ptr<ParallelBackend> host_parallel_backend(int lpt_index) {
  std::string model = sim_model();
  if (lpt_index == 0 && !model.empty() && sim::is_parallel_model(model)) {
    sim::ParallelCameraOptions o;
    o.model = model;
    o.tilt_jitter_arcsec = g_sim_tilt;
    return make_parallel_simulator_backend(o);
  }
  return make_ppdev_backend(lpt_device(lpt_index + 1));
}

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
