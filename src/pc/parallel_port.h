// The PC's printer ports (LPT1 to LPT3): the data, status and control
// registers of the standard parallel port chip.
//
// As with the UART, the chip is kept apart from what hangs on its connector.
// A backend is the far end: the host's ppdev device (/dev/parportN), or a
// device that runs inside the process on the program's thread (the built-in
// camera simulator, test doubles). The chip opens its backend on first use;
// when that fails the port reads as an empty connector (all status lines
// pulled high) and the reason stays available for a message.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace pc {

// Register offsets from the port's base address.
namespace lpt_reg {
constexpr int kData = 0;
constexpr int kStatus = 1;   // read only; bit 7 reads the inverse of the BUSY pin
constexpr int kControl = 2;
}  // namespace lpt_reg

// What a port reads when nothing drives its status lines.
constexpr uint8_t kFloatingStatus = 0x7F;

// The far end of the connector.
class ParallelBackend {
 public:
  virtual ~ParallelBackend() = default;
  // Opens the device; false with a reason (naming the device) when it cannot
  // be used.
  virtual bool open(std::string& error) = 0;
  virtual void close() = 0;
  virtual void write_data(uint8_t value) = 0;
  virtual uint8_t read_data() = 0;
  virtual uint8_t read_status() = 0;
  virtual void write_control(uint8_t value) = 0;
  virtual std::string describe() const = 0;
};

// A device inside the process: it sees every register access as it happens.
class ParallelDevice {
 public:
  virtual ~ParallelDevice() = default;
  virtual void write_data(uint8_t value) = 0;
  // The status register as the port reads it (BUSY already inverted).
  virtual uint8_t read_status() = 0;
  virtual void write_control(uint8_t value) = 0;
};

class ParallelPort {
 public:
  ParallelPort(int lpt_index, uint16_t base) : lpt_(lpt_index), base_(base) {}
  ~ParallelPort();
  ParallelPort(const ParallelPort&) = delete;
  ParallelPort& operator=(const ParallelPort&) = delete;

  // Register access (IN and OUT at base + offset).
  uint8_t read(int offset);
  void write(int offset, uint8_t value);
  // The two accesses the camera's clocking runs millions of times.
  void write_data(uint8_t value) {
    data_ = value;
    if (backend_) backend_->write_data(value);
  }
  uint8_t read_status() { return backend_ ? backend_->read_status() : kFloatingStatus; }
  uint8_t read_data() { return backend_ ? backend_->read_data() : data_; }

  // Opens the device behind the port if that has not been tried yet; false
  // when it cannot be used (device_error says why).
  bool open_device();
  // The far end of the connector. Replacing it closes the previous one; the
  // new one is opened on next use.
  void attach(std::unique_ptr<ParallelBackend> backend);
  // Releases the device (the port claim), e.g. when the program ends.
  void detach();
  bool device_open() const { return backend_ != nullptr; }
  const std::string& device_error() const { return device_error_; }
  uint16_t base() const { return base_; }
  int lpt_index() const { return lpt_; }

 private:
  const int lpt_;
  const uint16_t base_;
  uint8_t data_ = 0, control_ = 0;
  std::unique_ptr<ParallelBackend> pending_;  // attached, not opened yet
  std::unique_ptr<ParallelBackend> backend_;  // open
  bool tried_ = false;
  std::string device_error_;
};

// LPT1 to LPT3 (index 0 to 2).
ParallelPort& lpt_port(int index);
// The base addresses of the BIOS printer-port table (0040:0008), LPT1 first.
uint16_t lpt_bios_address(int index);
// The port at an I/O address, nullptr when no port sits there.
ParallelPort* lpt_port_at(uint16_t base);
// Releases every open port (end of the program, tests).
void release_lpt_ports();

// How a port without an attached backend is opened on first use: by the
// factory the front end hands down, else the port's ppdev device.
using ParallelBackendFactory = std::unique_ptr<ParallelBackend> (*)(int lpt_index);
void set_parallel_backend_factory(ParallelBackendFactory f);

// Backends.
std::unique_ptr<ParallelBackend> make_in_process_parallel_backend(std::unique_ptr<ParallelDevice> device,
                                                                  std::string name);

// The host's ppdev driver. Its system calls go through this table so that a
// test double can stand in for the kernel.
struct PpdevCalls {
  int (*open)(const char* path, int flags) = nullptr;
  int (*ioctl)(int fd, unsigned long request, void* arg) = nullptr;
  int (*close)(int fd) = nullptr;
};
PpdevCalls host_ppdev_calls();
std::unique_ptr<ParallelBackend> make_ppdev_backend(const std::string& path, PpdevCalls calls = host_ppdev_calls());

}  // namespace pc
