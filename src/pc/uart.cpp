#include "pc/uart.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "pc/clock.h"
#include "pc/host_ports.h"
#include "pc/idle.h"

namespace pc {

namespace {
BackendFactory g_factory = nullptr;
}  // namespace

Uart& com_port(int index) {
  static std::array<Uart*, 4> ports = {new Uart(0), new Uart(1), new Uart(2), new Uart(3)};
  return *ports.at(static_cast<size_t>(index & 3));
}

void set_backend_factory(BackendFactory f) { g_factory = f; }

Uart::~Uart() { detach(); }

int Uart::divisor_rate() const { return divisor_ ? kUartClock / divisor_ : kUartClock; }

void Uart::attach(std::unique_ptr<SerialBackend> backend) {
  detach();
  backend_ = std::move(backend);
  device_tried_ = backend_ == nullptr;
  device_open_ = false;
  device_error_.clear();
}

void Uart::detach() {
  if (backend_ && device_open_) backend_->close();
  backend_.reset();
  device_open_ = false;
  device_tried_ = false;
  std::lock_guard<std::mutex> lock(reg_mutex_);
  rx_queue_.clear();
  queued_.store(0);
  pending_errors_ = 0;
}

void Uart::ensure_device() {
  if (device_tried_) return;
  device_tried_ = true;
  if (!backend_) backend_ = g_factory ? g_factory(com_) : default_backend(com_);
  if (!backend_) {
    device_error_ = "no device";
    return;
  }
  device_open_ = backend_->open(*this, device_error_);
  if (device_open_) backend_->set_rate(rate_);
}

void Uart::bios_init(int baud) {
  ensure_device();
  {
    std::lock_guard<std::mutex> lock(reg_mutex_);
    lcr_ = 0x03;  // 8 data bits, no parity, 1 stop bit
    divisor_ = static_cast<uint16_t>(kUartClock / (baud > 0 ? baud : 9600));
    rate_ = divisor_rate();
  }
  if (device_open_) backend_->set_rate(rate_);
}

uint8_t Uart::read(int offset) {
  ensure_device();
  bool dlab;
  uint8_t value = 0xFF;
  {
    std::lock_guard<std::mutex> lock(reg_mutex_);
    dlab = (lcr_ & kLcrDivisorLatch) != 0;
    switch (offset) {
      case uart_reg::kData:
        if (dlab) return static_cast<uint8_t>(divisor_ & 0xFF);
        if (rx_queue_.empty()) return 0;
        value = rx_queue_.front().value;
        rx_queue_.pop_front();
        queued_.store(rx_queue_.size());
        return value;
      case uart_reg::kIntEnable:
        return dlab ? static_cast<uint8_t>(divisor_ >> 8) : ier_.load();
      case uart_reg::kFifoControl:  // interrupt identification: FIFOs enabled, none pending
        return 0xC1;
      case uart_reg::kLineControl:
        return lcr_;
      case uart_reg::kModemControl:
        return mcr_.load();
      case uart_reg::kLineStatus: {
        uint8_t s = lsr::kTxHoldingEmpty | lsr::kTxEmpty;
        if (!rx_queue_.empty()) s |= lsr::kDataReady | rx_queue_.front().errors;
        s |= pending_errors_;
        pending_errors_ = 0;  // the error bits clear when the status is read
        return s;
      }
      case 6:  // modem status: CTS, DSR and DCD asserted when a device is there
        return device_open_ ? 0xB0 : 0x00;
      case 7:
        return scratch_;
      default:
        return 0xFF;
    }
  }
}

void Uart::write(int offset, uint8_t value) {
  ensure_device();
  int new_rate = 0;
  bool send = false;
  bool interrupt_now = false;
  {
    std::lock_guard<std::mutex> lock(reg_mutex_);
    bool dlab = (lcr_ & kLcrDivisorLatch) != 0;
    switch (offset) {
      case uart_reg::kData:
        if (dlab) {
          divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
        } else {
          send = true;
        }
        break;
      case uart_reg::kIntEnable:
        if (dlab) {
          divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
        } else {
          ier_.store(value & 0x0F);
          interrupt_now = !rx_queue_.empty();
        }
        break;
      case uart_reg::kFifoControl:
        if (value & kFcrClearRx) {
          rx_queue_.clear();
          queued_.store(0);
          pending_errors_ = 0;
        }
        break;
      case uart_reg::kLineControl: {
        bool was_dlab = dlab;
        lcr_ = value;
        // The new rate takes effect when the divisor latch is closed again.
        if (was_dlab && !(value & kLcrDivisorLatch) && divisor_rate() != rate_) {
          rate_ = divisor_rate();
          new_rate = rate_;
        }
        break;
      }
      case uart_reg::kModemControl:
        mcr_.store(value & 0x1F);
        interrupt_now = !rx_queue_.empty();
        break;
      case 7:
        scratch_ = value;
        break;
      default:
        break;
    }
  }
  if (new_rate && device_open_) backend_->set_rate(new_rate);
  if (send && device_open_) backend_->write(value);
  if (interrupt_now) raise_interrupt();
}

UartHandler Uart::set_handler(UartHandler h) {
  std::lock_guard<std::recursive_mutex> lock(dispatch_mutex_);
  return std::exchange(handler_, h);
}

void Uart::set_irq_masked(bool masked) {
  {
    std::lock_guard<std::recursive_mutex> lock(dispatch_mutex_);
    irq_masked_ = masked;
  }
  if (!masked) raise_interrupt();
}

void Uart::service() {
  // Bytes a device offered beyond the handler's room wait in the FIFO
  // until the program has taken what it held. (Looked at under the
  // interrupt line's lock: an offer half done is finished first.)
  raise_interrupt();
  if (device_open_) backend_->service();
}

uint64_t Uart::next_poll_ms(uint64_t now_ms) { return device_open_ ? backend_->next_poll_ms(now_ms) : kNoDeadline; }

void Uart::transmit(const uint8_t* data, size_t n) {
  ensure_device();
  if (n == 0 || !device_open_) return;
  {
    std::lock_guard<std::mutex> lock(reg_mutex_);
    if (lcr_ & kLcrDivisorLatch) return;  // the data register is the divisor latch now
  }
  backend_->write_block(data, n);
}

void Uart::set_room(UartRoom room) {
  std::lock_guard<std::recursive_mutex> lock(dispatch_mutex_);
  room_ = room;
}

size_t Uart::receive_room() {
  std::lock_guard<std::recursive_mutex> line(dispatch_mutex_);
  size_t queued = queued_.load();
  size_t fifo = queued < kRxQueueLimit ? kRxQueueLimit - queued : 0;
  // The FIFO, and with a live handler what its buffer can take besides.
  if (!interrupt_live() || !room_) return fifo;
  return fifo + (queued > 0 ? 0 : room_());
}

void Uart::offer(const RxByte* bytes, size_t n) {
  if (n == 0) return;
  std::lock_guard<std::recursive_mutex> line(dispatch_mutex_);
  size_t taken = 0;
  if (interrupt_live() && queued_.load() == 0) {
    taken = room_ ? std::min(n, room_()) : n;
    if (taken) handler_(bytes, taken);
  }

  if (taken == n) return;
  std::lock_guard<std::mutex> lock(reg_mutex_);
  for (size_t i = taken; i < n; ++i) {
    if (rx_queue_.size() >= kRxQueueLimit) {
      pending_errors_ |= lsr::kOverrun;
      continue;
    }
    rx_queue_.push_back(bytes[i]);
  }
  queued_.store(rx_queue_.size());
}

void Uart::wait_for_receive_room() {
  std::unique_lock<std::mutex> lock(room_mutex_);
  uint64_t seen = room_generation_;
  room_wanted_.store(true);
  lock.unlock();
  // Looked at again after saying so: room made meanwhile is not missed.
  if (receive_room() > 0) {
    room_wanted_.store(false);
    return;
  }
  lock.lock();
  room_cv_.wait(lock, [&] { return room_generation_ != seen; });
  room_wanted_.store(false);
}

void Uart::stop_waiting_for_room() {
  std::lock_guard<std::mutex> lock(room_mutex_);
  ++room_generation_;
  room_cv_.notify_all();
}

void Uart::receive_room_made() {
  if (!room_wanted_.load()) return;  // nobody waits: no lock, no call
  stop_waiting_for_room();
}

bool Uart::interrupt_live() const {
  return handler_ && !irq_masked_ && (ier_.load() & kIerReceive) && (mcr_.load() & kMcrOut2);
}

void Uart::deliver(const RxByte* bytes, size_t n) {
  if (n == 0) return;
  // One lock for the whole chunk: the interrupt line. With the interrupt
  // enabled and nothing left over in the FIFO, the handler takes the bytes
  // as they came.
  std::lock_guard<std::recursive_mutex> line(dispatch_mutex_);
  if (interrupt_live() && queued_.load() == 0) {
    handler_(bytes, n);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(reg_mutex_);
    for (size_t i = 0; i < n; ++i) {
      if (rx_queue_.size() >= kRxQueueLimit) {
        pending_errors_ |= lsr::kOverrun;  // the chip's own overrun: the byte is lost
        continue;
      }
      rx_queue_.push_back(bytes[i]);
    }
    queued_.store(rx_queue_.size());
  }
  raise_interrupt();
}

void Uart::raise_interrupt() {
  std::lock_guard<std::recursive_mutex> lock(dispatch_mutex_);
  // The FIFO only fills under this lock: an empty one needs nothing more.
  if (queued_.load() == 0 || !interrupt_live()) return;
  // As much as the handler's buffer takes, when it says.
  size_t limit = room_ ? room_() : rx_queue_.max_size();
  if (limit == 0) return;
  std::vector<RxByte> chunk;
  {
    std::lock_guard<std::mutex> reg(reg_mutex_);
    if (rx_queue_.empty()) return;
    size_t k = std::min(limit, rx_queue_.size());
    chunk.assign(rx_queue_.begin(), rx_queue_.begin() + static_cast<long>(k));
    rx_queue_.erase(rx_queue_.begin(), rx_queue_.begin() + static_cast<long>(k));
    queued_.store(rx_queue_.size());
    // Error bits waiting for the next status read go with the first byte.
    chunk.front().errors |= pending_errors_;
    pending_errors_ = 0;
  }
  handler_(chunk.data(), chunk.size());
}

// The loopback plug: every byte sent comes straight back.
namespace {
class LoopbackPlug : public SerialBackend {
 public:
  bool open(Uart& chip, std::string&) override {
    chip_ = &chip;
    return true;
  }
  void close() override { chip_ = nullptr; }
  void set_rate(int) override {}
  void write(uint8_t byte) override {
    RxByte b{byte, 0};
    if (chip_) chip_->deliver(&b, 1);
  }
  void write_block(const uint8_t* data, size_t n) override {
    std::vector<RxByte> rx(n);
    for (size_t i = 0; i < n; ++i) rx[i] = RxByte{data[i], 0};
    if (chip_) chip_->deliver(rx.data(), rx.size());
  }
  std::string describe() const override { return "loopback plug"; }

 private:
  Uart* chip_ = nullptr;
};

class InProcessBackend : public SerialBackend {
 public:
  InProcessBackend(std::unique_ptr<InProcessDevice> d, std::string name)
      : device_(std::move(d)), name_(std::move(name)) {}
  bool open(Uart& chip, std::string&) override {
    chip_ = &chip;
    return true;
  }
  void close() override { chip_ = nullptr; }
  void set_rate(int baud) override { device_->host_line_rate(baud); }
  void write(uint8_t byte) override { device_->from_host(&byte, 1, clock().monotonic_ms()); }
  void write_block(const uint8_t* data, size_t n) override { device_->from_host(data, n, clock().monotonic_ms()); }
  uint64_t next_poll_ms(uint64_t now_ms) override { return device_->next_ready_ms(now_ms); }
  // One chunk a poll: the program polls again once it has taken these,
  // so a long reply never floods the receive ring all at once.
  void service() override {
    if (!chip_) return;
    uint8_t buf[256];
    size_t n = device_->to_host(buf, sizeof buf, clock().monotonic_ms());
    if (n == 0) return;
    RxByte rx[sizeof buf];
    for (size_t i = 0; i < n; ++i) rx[i] = RxByte{buf[i], 0};
    chip_->deliver(rx, n);
  }
  std::string describe() const override { return name_; }

 private:
  std::unique_ptr<InProcessDevice> device_;
  std::string name_;
  Uart* chip_ = nullptr;
};
}  // namespace

std::unique_ptr<SerialBackend> make_loopback_plug() { return std::make_unique<LoopbackPlug>(); }

std::unique_ptr<SerialBackend> make_in_process_backend(std::unique_ptr<InProcessDevice> device,
                                                       std::string name) {
  return std::make_unique<InProcessBackend>(std::move(device), std::move(name));
}

std::unique_ptr<SerialBackend> default_backend(int com_index) { return make_tty_backend(com_device(com_index + 1)); }

}  // namespace pc
