// A host serial device (a tty or a pseudo-terminal) behind a COM port. A
// reader thread waits for bytes and hands them to the chip, which raises the
// receive interrupt on that thread.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "pc/uart.h"

namespace pc {

namespace {

speed_t speed_of(int baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B9600;
  }
}

// Turns the tty's marked input (PARMRK: FF FF is a data byte FF, FF 00 x is
// byte x received with a parity or framing error) back into bytes with error
// bits. The state survives between reads because a mark may be split.
class MarkDecoder {
 public:
  void feed(const uint8_t* in, size_t n, std::vector<RxByte>& out) {
    for (size_t i = 0; i < n; ++i) {
      uint8_t c = in[i];
      switch (state_) {
        case 0:
          if (c == 0xFF) state_ = 1;
          else out.push_back({c, 0});
          break;
        case 1:
          if (c == 0xFF) {
            out.push_back({0xFF, 0});
            state_ = 0;
          } else if (c == 0x00) {
            state_ = 2;
          } else {  // not a mark after all
            out.push_back({0xFF, 0});
            out.push_back({c, 0});
            state_ = 0;
          }
          break;
        default:
          // The tty does not say which error it was; a wrong stop bit is what
          // an 8N1 line sees, so it counts as a framing error.
          out.push_back({c, lsr::kFraming});
          state_ = 0;
          break;
      }
    }
  }

 private:
  int state_ = 0;
};

class TtyBackend : public SerialBackend {
 public:
  explicit TtyBackend(std::string path) : path_(std::move(path)) {}
  ~TtyBackend() override { close(); }

  bool open(Uart& chip, std::string& error) override {
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      error = path_ + ": " + std::strerror(errno);
      return false;
    }
    is_tty_ = isatty(fd_) != 0;
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
      error = std::string("pipe: ") + std::strerror(errno);
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    chip_ = &chip;
    stop_ = false;
    reader_ = std::thread([this] { read_loop(); });
    return true;
  }

  void close() override {
    if (fd_ < 0) return;
    stop_ = true;
    chip_->stop_waiting_for_room();
    char c = 1;
    if (::write(wake_[1], &c, 1) < 0) { /* a pipe with room never fails */ }
    if (reader_.joinable()) reader_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::close(fd_);
    fd_ = -1;
    chip_ = nullptr;
  }

  void set_rate(int baud) override {
    if (fd_ < 0 || !is_tty_) return;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return;
    cfmakeraw(&t);
    // 8N1, receiver on, modem lines ignored; errors marked in the data.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNPAR | ISTRIP | IXON | IXOFF | IXANY);
    t.c_iflag |= INPCK | PARMRK;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed_of(baud));
    cfsetospeed(&t, speed_of(baud));
    tcsetattr(fd_, TCSANOW, &t);
  }

  void write(uint8_t byte) override { write_block(&byte, 1); }

  void write_block(const uint8_t* data, size_t n) override {
    if (fd_ < 0) return;
    // The transmitter of the chip holds one byte; the kernel's buffer stands
    // in for the shift register. A packet goes in one write(); only when the
    // buffer is full does the rest wait for room.
    size_t done = 0;
    for (int tries = 0; done < n && tries < 2000; ++tries) {
      ssize_t w = ::write(fd_, data + done, n - done);
      if (w > 0) {
        done += static_cast<size_t>(w);
        continue;
      }
      if (w < 0 && errno != EAGAIN && errno != EINTR) return;
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, 1);
    }
  }

  std::string describe() const override { return path_; }

 private:
  void read_loop() {
    std::vector<RxByte> bytes;
    uint8_t buf[4096];
    while (!stop_) {
      // Sleeps until bytes come or close() wakes it; each read hands the
      // chip all that arrived at once.
      pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      int r = ::poll(p, 2, -1);
      if (r <= 0) continue;
      if (p[1].revents) break;
      // No more than the receive side can take: the rest waits in the
      // device (an unpaced pseudo-terminal delivers faster than any wire).
      size_t room = chip_->receive_room();
      if (room == 0) {
        chip_->wait_for_receive_room();
        continue;
      }
      if (p[0].revents & (POLLERR | POLLNVAL)) break;
      if (p[0].revents & POLLHUP && !(p[0].revents & POLLIN)) {
        // A pty whose other side is gone: wait for it to come back.
        ::poll(nullptr, 0, 50);
        continue;
      }
      ssize_t n = ::read(fd_, buf, std::min(sizeof buf, room));
      if (n == 0) {
        // End of file (a device that is no line at all): nothing will come.
        ::poll(nullptr, 0, 50);
        continue;
      }
      if (n < 0) continue;
      bytes.clear();
      if (is_tty_) {
        decoder_.feed(buf, static_cast<size_t>(n), bytes);
      } else {
        for (ssize_t i = 0; i < n; ++i) bytes.push_back({buf[i], 0});
      }
      if (!bytes.empty()) chip_->offer(bytes.data(), bytes.size());
    }
  }

  std::string path_;
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  bool is_tty_ = false;
  Uart* chip_ = nullptr;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  MarkDecoder decoder_;
};

}  // namespace

std::unique_ptr<SerialBackend> make_tty_backend(const std::string& path) {
  return std::make_unique<TtyBackend>(path);
}

}  // namespace pc
