// Printer destinations on the host: a character device, a command's standard
// input, or a file, all written through one descriptor with a half-minute
// limit on a destination that takes nothing.
#include "pc/print_port.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

extern char** environ;

namespace pc {

namespace {

constexpr size_t kBlock = 4096;
constexpr unsigned kPpdevMajor = 99;  // the Linux ppdev driver's character major

PrintFault fault_of_errno(int err) {
  switch (err) {
    case ENOSPC: return PrintFault::PaperOut;  // what the lp driver says when out of paper
    case EAGAIN: case ETIMEDOUT: return PrintFault::Timeout;
    case EIO: case EPIPE: case ENXIO: case ENODEV: return PrintFault::IoError;
    default: return PrintFault::Unknown;
  }
}

class FdSink : public PrintSink {
 public:
  FdSink(int fd, pid_t child) : fd_(fd), child_(child) { buffer_.reserve(kBlock); }
  ~FdSink() override { close(); }

  PrintFault write(const uint8_t* data, size_t count) override {
    if (fault_ != PrintFault::None) return fault_;
    while (count > 0) {
      size_t take = std::min(count, kBlock - buffer_.size());
      buffer_.insert(buffer_.end(), data, data + take);
      data += take;
      count -= take;
      if (buffer_.size() == kBlock && flush() != PrintFault::None) return fault_;
    }
    return fault_;
  }

  PrintFault close() override {
    if (fd_ < 0) return fault_;
    if (fault_ == PrintFault::None) flush();
    if (::close(fd_) != 0 && fault_ == PrintFault::None) fault_ = fault_of_errno(errno);
    fd_ = -1;
    if (child_ > 0) {
      int status = 0;
      pid_t r;
      do r = ::waitpid(child_, &status, 0);
      while (r < 0 && errno == EINTR);
      child_ = -1;
      // A command that failed or was killed did not take the job.
      bool ok = r > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (!ok && fault_ == PrintFault::None) fault_ = PrintFault::IoError;
    }
    return fault_;
  }

 private:
  PrintFault flush() {
    size_t done = 0;
    while (done < buffer_.size()) {
      ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        pollfd p{fd_, POLLOUT, 0};
        int r = ::poll(&p, 1, kPrintTimeoutMs);
        if (r == 0) return fault_ = PrintFault::Timeout;
        if (r < 0 && errno != EINTR) return fault_ = fault_of_errno(errno);
        continue;
      }
      return fault_ = n == 0 ? PrintFault::IoError : fault_of_errno(errno);
    }
    buffer_.clear();
    return fault_;
  }

  int fd_;
  pid_t child_;
  std::vector<uint8_t> buffer_;
  PrintFault fault_ = PrintFault::None;
};

std::mutex g_factory_mutex;
PortPrinterFactory& port_printer_factory() {
  static PortPrinterFactory f;
  return f;
}

// Starts "/bin/sh -c command" reading a pipe; its output goes nowhere, so
// that a spooler's "request id is ..." does not land on the screen.
std::unique_ptr<PrintSink> open_command(const std::string& command, PrintFault& fault) {
  // A command that ends early must not end the program with SIGPIPE; the
  // write then fails with EPIPE and the job with an I/O error.
  ::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    fault = PrintFault::Offline;
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  int r = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (r != 0) {
    ::close(fds[1]);
    fault = PrintFault::Offline;
    return nullptr;
  }
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  return std::make_unique<FdSink>(fds[1], pid);
}

}  // namespace

PrintFault fault_of_printer_status(uint8_t status) {
  constexpr uint8_t kTimeOut = 0x01, kIoError = 0x08, kSelected = 0x10, kPaperOut = 0x20;
  if (status == kPrinterReady) return PrintFault::None;
  if (!(status & kSelected)) return PrintFault::Offline;
  if (status & kPaperOut) return PrintFault::PaperOut;
  if (status & kTimeOut) return PrintFault::Timeout;
  if (status & kIoError) return PrintFault::IoError;
  return PrintFault::Unknown;
}

void set_port_printer_factory(PortPrinterFactory factory) {
  std::lock_guard<std::mutex> lock(g_factory_mutex);
  port_printer_factory() = std::move(factory);
}

std::unique_ptr<PrintSink> open_print_destination(const std::string& destination, PrintFault& fault) {
  fault = PrintFault::None;
  if (destination.empty()) {
    fault = PrintFault::Offline;
    return nullptr;
  }
  if (destination[0] == '|') return open_command(destination.substr(1), fault);
  struct stat st {};
  bool exists = ::stat(destination.c_str(), &st) == 0;
  bool ppdev = exists ? S_ISCHR(st.st_mode) && major(st.st_rdev) == kPpdevMajor
                      : destination.rfind("/dev/parport", 0) == 0;
  if (ppdev) {
    PortPrinterFactory factory;
    {
      std::lock_guard<std::mutex> lock(g_factory_mutex);
      factory = port_printer_factory();
    }
    if (!factory) {
      fault = PrintFault::Offline;
      return nullptr;
    }
    return factory(destination, fault);
  }
  int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
  // A device is written as it is; anything else is a file made for the job.
  if (exists && S_ISCHR(st.st_mode)) flags |= O_NONBLOCK;
  else flags |= O_CREAT | O_TRUNC;
  int fd = ::open(destination.c_str(), flags, 0666);
  if (fd < 0) {
    fault = PrintFault::Offline;
    return nullptr;
  }
  return std::make_unique<FdSink>(fd, -1);
}

}  // namespace pc
