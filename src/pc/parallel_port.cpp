/*
 * Serves LPT1 to LPT3 at the addresses of the BIOS table; lpt_port builds the three ports on first
 * use. Each port opens its backend on the first register access. It takes the attached backend if
 * there is one, else the installed factory's, else a ppdev backend. A failed open is remembered
 * through tried_, so it is not retried until attach or detach. Without a backend, data reads
 * return the last byte written and status reads kFloatingStatus. InProcessBackend forwards
 * accesses to a ParallelDevice and keeps the data latch itself.
 */
#include "pc/parallel_port.h"

#include <array>

#include "pc/host_ports.h"

namespace pc {

namespace {

// The BIOS printer-port table of a machine with three ports.
constexpr std::array<uint16_t, 3> kBiosAddresses = {0x378, 0x278, 0x3BC};

// Set by set_parallel_backend_factory; while it is null, ports fall back to ppdev.
ParallelBackendFactory g_factory = nullptr;

class InProcessBackend : public ParallelBackend {
 public:
  InProcessBackend(std::unique_ptr<ParallelDevice> device, std::string name)
      : device_(std::move(device)), name_(std::move(name)) {}
  bool open(std::string&) override { return true; }
  void close() override {}
  void write_data(uint8_t value) override {
    // ParallelDevice has no data read, so the latch is kept here for read_data.
    data_ = value;
    device_->write_data(value);
  }
  uint8_t read_data() override { return data_; }
  uint8_t read_status() override { return device_->read_status(); }
  void write_control(uint8_t value) override { device_->write_control(value); }
  std::string describe() const override { return name_; }

 private:
  std::unique_ptr<ParallelDevice> device_;
  std::string name_;
  uint8_t data_ = 0;
};

}  // namespace

ParallelPort::~ParallelPort() { detach(); }

bool ParallelPort::open_device() {
  if (backend_) return true;
  // Only one open attempt is made per attach or detach.
  if (tried_) return false;
  tried_ = true;
  // The factory receives the 0-based index, while lpt_device is given the 1-based LPT number.
  if (!pending_) pending_ = g_factory ? g_factory(lpt_) : make_ppdev_backend(lpt_device(lpt_ + 1));
  if (!pending_) {
    device_error_ = "LPT" + std::to_string(lpt_ + 1) + ": no device";
    return false;
  }
  std::string error;
  if (!pending_->open(error)) {
    device_error_ = error;
    // A backend that fails to open is dropped, not kept as pending.
    pending_.reset();
    return false;
  }
  device_error_.clear();
  backend_ = std::move(pending_);
  return true;
}

uint8_t ParallelPort::read(int offset) {
  open_device();
  switch (offset) {
    case lpt_reg::kData: return backend_ ? backend_->read_data() : data_;
    case lpt_reg::kStatus: return read_status();
    // The control register reads back the last value written; the backend is not asked.
    case lpt_reg::kControl: return control_;
    default: return 0xFF;
  }
}

void ParallelPort::write(int offset, uint8_t value) {
  open_device();
  switch (offset) {
    case lpt_reg::kData:
      write_data(value);
      break;
    case lpt_reg::kControl:
      control_ = value;
      if (backend_) backend_->write_control(value);
      break;
    // Writes to the status register, or to any other offset, are ignored.
    default:
      break;
  }
}

void ParallelPort::attach(std::unique_ptr<ParallelBackend> backend) {
  detach();
  pending_ = std::move(backend);
  tried_ = false;
  device_error_.clear();
}

void ParallelPort::detach() {
  if (backend_) backend_->close();
  backend_.reset();
  pending_.reset();
  tried_ = false;
}

ParallelPort& lpt_port(int index) {
  static std::array<ParallelPort, 3> ports = {ParallelPort(0, kBiosAddresses[0]), ParallelPort(1, kBiosAddresses[1]),
                                             ParallelPort(2, kBiosAddresses[2])};
  // An index past the end wraps, so index 3 selects LPT1.
  return ports[static_cast<size_t>(index) % ports.size()];
}

uint16_t lpt_bios_address(int index) {
  // Outside 0..2 the result is 0.
  return index >= 0 && index < 3 ? kBiosAddresses[static_cast<size_t>(index)] : 0;
}

ParallelPort* lpt_port_at(uint16_t base) {
  for (int i = 0; i < 3; ++i)
    if (kBiosAddresses[static_cast<size_t>(i)] == base) return &lpt_port(i);
  return nullptr;
}

void release_lpt_ports() {
  for (int i = 0; i < 3; ++i) lpt_port(i).detach();
}

void set_parallel_backend_factory(ParallelBackendFactory f) { g_factory = f; }

std::unique_ptr<ParallelBackend> make_in_process_parallel_backend(std::unique_ptr<ParallelDevice> device,
                                                                  std::string name) {
  return std::make_unique<InProcessBackend>(std::move(device), std::move(name));
}

}  // namespace pc
