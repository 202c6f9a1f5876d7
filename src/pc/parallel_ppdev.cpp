// A host printer port through the kernel's ppdev driver. The port is claimed
// when the device is opened and released when it is closed, so a printer
// daemon can have it back while the program is not running.
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/parallel_port.h"

namespace pc {

namespace {

// Plain forwarders, so that PpdevCalls can hold ordinary function pointers to the real system
// calls.
int host_open(const char* path, int flags) { return ::open(path, flags); }
int host_ioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
int host_close(int fd) { return ::close(fd); }

// Turns the most common errno values into a hint that names the device path; any other error uses
// strerror.
std::string why(const std::string& path, int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return path + ": no such printer port (is the ppdev module loaded?)";
    case EACCES:
    case EPERM:
      return path + ": permission denied (add yourself to the lp group and log in again)";
    case EBUSY:
      return path + ": the port is busy (another program, e.g. a printer daemon, holds it)";
    default:
      return path + ": " + std::strerror(error);
  }
}

class PpdevBackend : public ParallelBackend {
 public:
  PpdevBackend(std::string path, PpdevCalls calls) : path_(std::move(path)), calls_(calls) {}
  ~PpdevBackend() override { close(); }

  bool open(std::string& error) override {
    // O_CLOEXEC keeps the descriptor from passing to child processes.
    fd_ = calls_.open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
      error = why(path_, errno);
      return false;
    }
    // If the claim fails, the descriptor is closed and fd_ reset, so a failed open holds nothing.
    if (calls_.ioctl(fd_, PPCLAIM, nullptr) != 0) {
      error = why(path_, errno);
      calls_.close(fd_);
      fd_ = -1;
      return false;
    }
    return true;
  }

  void close() override {
    // A second call does nothing, so the destructor can call close after an explicit one.
    if (fd_ < 0) return;
    calls_.ioctl(fd_, PPRELEASE, nullptr);
    calls_.close(fd_);
    fd_ = -1;
  }

  void write_data(uint8_t value) override {
    data_ = value;
    // The ioctl result is not checked. data_ holds the value because read_data returns the last
    // byte written rather than reading the port.
    calls_.ioctl(fd_, PPWDATA, &value);
  }
  uint8_t read_data() override { return data_; }
  uint8_t read_status() override {
    uint8_t s = kFloatingStatus;
    // A failed status read yields the floating value, as an empty connector would.
    if (calls_.ioctl(fd_, PPRSTATUS, &s) != 0) return kFloatingStatus;
    return s;
  }
  void write_control(uint8_t value) override { calls_.ioctl(fd_, PPWCONTROL, &value); }
  std::string describe() const override { return path_; }

 private:
  std::string path_;
  PpdevCalls calls_;
  int fd_ = -1;
  uint8_t data_ = 0;
};

}  // namespace

PpdevCalls host_ppdev_calls() { return {host_open, host_ioctl, host_close}; }

std::unique_ptr<ParallelBackend> make_ppdev_backend(const std::string& path, PpdevCalls calls) {
  return std::make_unique<PpdevBackend>(path, calls);
}

}  // namespace pc
