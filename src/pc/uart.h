// The PC's serial ports: four 8250-family UARTs (COM1 to COM4) with the
// registers the camera link uses and a receive interrupt.
//
// The chip is kept apart from what lies behind its connector. A backend is the
// far end of the wire: a host tty or pseudo-terminal served by a reader
// thread, a device that runs inside the process and delivers its bytes when
// the program polls, or the loopback plug that joins pins 2 and 3.
//
// While the receive interrupt is enabled (IER bit 0, MCR OUT2 gating the line
// onto the bus, the line unmasked at the interrupt controller and a handler
// installed) the chip calls the handler on the thread that delivered the
// bytes, as the interrupt would interrupt the program, and hands it every
// byte of the delivery at once, as a handler empties a 16550's FIFO in one
// interrupt: one lock and one call per chunk, never per byte. While it is not
// enabled the bytes wait in the chip's receive FIFO, where the receive buffer
// register reads them one at a time and the next enabled interrupt takes them.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace pc {

// Register offsets from the port's base address.
namespace uart_reg {
constexpr int kData = 0;         // receive buffer / transmit holding; divisor low while DLAB
constexpr int kIntEnable = 1;    // interrupt enable; divisor high while DLAB
constexpr int kFifoControl = 2;  // write only
constexpr int kLineControl = 3;
constexpr int kModemControl = 4;
constexpr int kLineStatus = 5;
}  // namespace uart_reg

// Line status register bits.
namespace lsr {
constexpr uint8_t kDataReady = 0x01;
constexpr uint8_t kOverrun = 0x02;  // the chip's own receive overrun
constexpr uint8_t kParity = 0x04;
constexpr uint8_t kFraming = 0x08;
constexpr uint8_t kBreak = 0x10;
constexpr uint8_t kTxHoldingEmpty = 0x20;
constexpr uint8_t kTxEmpty = 0x40;
constexpr uint8_t kErrors = kOverrun | kParity | kFraming;
}  // namespace lsr

constexpr uint8_t kLcrDivisorLatch = 0x80;  // line control bit 7
constexpr uint8_t kMcrOut2 = 0x08;          // gates the UART's interrupt onto the bus
constexpr uint8_t kIerReceive = 0x01;       // received data available
constexpr uint8_t kFcrClearRx = 0x02;
constexpr int kUartClock = 115200;  // divisor 1

// A received byte with the error bits (line status bits 1 to 3) it arrived with.
struct RxByte {
  uint8_t value = 0;
  uint8_t errors = 0;
};

class Uart;

// The far end of the wire.
class SerialBackend {
 public:
  virtual ~SerialBackend() = default;
  // Opens the device; chip is where received bytes go. False with a reason
  // when the device cannot be used (the port then stays silent).
  virtual bool open(Uart& chip, std::string& error) = 0;
  virtual void close() = 0;
  // Always 8 data bits, no parity, 1 stop bit.
  virtual void set_rate(int baud) = 0;
  virtual void write(uint8_t byte) = 0;
  // A block of bytes sent back to back (a request packet): one write to the device.
  virtual void write_block(const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) write(data[i]);
  }
  // Devices without a thread of their own deliver here what they have sent
  // by now; called whenever the program polls the port.
  virtual void service() {}
  // When the program should poll such a device again for bytes (monotonic
  // ms; ~0 when bytes only ever arrive from a thread of the device's own,
  // which signals them).
  virtual uint64_t next_poll_ms(uint64_t now_ms) { return ~uint64_t{0}; }
  virtual std::string describe() const = 0;
};

// A device that runs inside the process on the program's thread (the built-in
// camera simulator, test cameras). Time is what the machine clock says.
class InProcessDevice {
 public:
  virtual ~InProcessDevice() = default;
  virtual void from_host(const uint8_t* data, size_t n, uint64_t now_ms) = 0;
  virtual size_t to_host(uint8_t* out, size_t max, uint64_t now_ms) = 0;
  virtual void host_line_rate(int baud) = 0;
  // When the next byte for the host is ready (~0: none is queued). A device
  // that cannot tell is polled again a millisecond later.
  virtual uint64_t next_ready_ms(uint64_t now_ms) { return now_ms + 1; }
};

// The receive interrupt's handler: the bytes that arrived, with their errors.
using UartHandler = void (*)(const RxByte* bytes, size_t n);
// How many bytes the handler's buffer can take now.
using UartRoom = size_t (*)();

class Uart {
 public:
  explicit Uart(int com_index) : com_(com_index) {}
  ~Uart();
  Uart(const Uart&) = delete;
  Uart& operator=(const Uart&) = delete;

  // Register access (IN and OUT at base + offset).
  uint8_t read(int offset);
  void write(int offset, uint8_t value);

  // The BIOS serial service, function 0: opens the device behind the port if
  // needed and sets 8N1 at the given rate.
  void bios_init(int baud);

  // The interrupt vector of the port's line: returns the handler installed before.
  UartHandler set_handler(UartHandler h);
  // What the handler's buffer can take (nullptr: no limit); installed with it.
  void set_room(UartRoom room);
  // The line's bit in the interrupt controller's mask register.
  void set_irq_masked(bool masked);

  // Polls a device that has no thread of its own.
  void service();
  // When to poll again (see SerialBackend::next_poll_ms).
  uint64_t next_poll_ms(uint64_t now_ms);
  // Sends a block through the transmit holding register, back to back: the
  // device gets it in one write.
  void transmit(const uint8_t* data, size_t n);

  // The far end of the wire. Replacing it closes the previous one.
  void attach(std::unique_ptr<SerialBackend> backend);
  void detach();
  bool device_open() const { return device_open_; }
  const std::string& device_error() const { return device_error_; }
  int rate() const { return rate_; }
  int com_index() const { return com_; }

  // From the backend (any thread): bytes that arrived on the wire; what the
  // handler's buffer cannot hold is lost there (its overrun).
  void deliver(const RxByte* bytes, size_t n);
  // From a backend whose device sends faster than any wire: the handler
  // takes what its buffer has room for, the rest waits in the FIFO until the
  // program has taken those (it polls the port when its buffer runs empty).
  void offer(const RxByte* bytes, size_t n);
  // Flow control for a backend with a thread of its own, whose device may
  // send faster than any wire (a pseudo-terminal): it reads no more than the
  // receive side (FIFO and handler's buffer) can take and offers it, and
  // while that is nothing it waits until the program has made room (or
  // stop_waiting is called). A byte is then never lost to speed alone; the
  // device's own buffer holds it meanwhile.
  size_t receive_room();
  void wait_for_receive_room();
  void stop_waiting_for_room();
  // From the program: it has emptied its buffer.
  void receive_room_made();
  // While the returned lock is held no receive interrupt runs (the CLI of
  // code that shares state with the handler).
  std::unique_lock<std::recursive_mutex> hold_interrupts() { return std::unique_lock(dispatch_mutex_); }

  // Size of the receive FIFO the chip keeps; a real 16550 holds 16 bytes,
  // here it only smooths the hand-over from the reader thread.
  static constexpr size_t kRxQueueLimit = 4096;

 private:
  void raise_interrupt();
  bool interrupt_live() const;  // with dispatch_mutex_ held
  void ensure_device();
  int divisor_rate() const;

  const int com_;
  // Register state, touched by the program and by the delivering thread.
  std::mutex reg_mutex_;
  std::deque<RxByte> rx_queue_;
  std::atomic<size_t> queued_{0};  // rx_queue_.size(), readable without the lock
  uint8_t pending_errors_ = 0;  // error bits shown in the next line status read
  // The interrupt enable and modem control registers are read by the
  // delivering thread without the register lock.
  std::atomic<uint8_t> ier_{0}, mcr_{0};
  uint8_t lcr_ = 0x03, scratch_ = 0;
  uint16_t divisor_ = 12;
  int rate_ = 9600;
  // Interrupt dispatch: held while the handler runs and while it is changed,
  // so that a removed handler is never running afterwards.
  std::recursive_mutex dispatch_mutex_;
  UartHandler handler_ = nullptr;
  UartRoom room_ = nullptr;
  bool irq_masked_ = true;
  // Flow control (receive_room and its waits).
  std::mutex room_mutex_;
  std::condition_variable room_cv_;
  std::atomic<bool> room_wanted_{false};
  uint64_t room_generation_ = 0;

  std::unique_ptr<SerialBackend> backend_;
  bool device_open_ = false;
  bool device_tried_ = false;
  std::string device_error_;
};

// COM1 to COM4 (index 0 to 3).
Uart& com_port(int index);

// How a port without an attached backend is opened on first use: by the
// factory the front end hands down (the host options), else the port's tty.
using BackendFactory = std::unique_ptr<SerialBackend> (*)(int com_index);
void set_backend_factory(BackendFactory f);
std::unique_ptr<SerialBackend> default_backend(int com_index);

// Backends.
std::unique_ptr<SerialBackend> make_tty_backend(const std::string& path);
std::unique_ptr<SerialBackend> make_loopback_plug();
std::unique_ptr<SerialBackend> make_in_process_backend(std::unique_ptr<InProcessDevice> device,
                                                       std::string name);

}  // namespace pc
