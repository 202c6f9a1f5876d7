#include "pc/port_printer.h"

#include "pc/clock.h"
#include "pc/host_ports.h"

namespace pc {

namespace {

// Control register values: SELECT IN asserted, INIT released, strobe pulsed
// as the BIOS does; INIT asserted resets the printer.
constexpr uint8_t kControlIdle = 0x0C;
constexpr uint8_t kControlStrobe = 0x0D;
constexpr uint8_t kControlInit = 0x08;
// The FotoFun driver's own strobe.
constexpr uint8_t kDataFirstStrobe = 0xFF;
constexpr uint8_t kDataFirstIdle = 0xFE;
// Polls before the ready wait starts to sleep between looks, so that a
// printer that is busy for a while does not keep a CPU busy.
constexpr int kTightPolls = 1000;

class PortPrinter : public PrintSink {
 public:
  PortPrinter(ParallelPort& port, std::unique_ptr<ParallelPort> owned) : port_(port), owned_(std::move(owned)) {}

  void set_handshake(PortHandshake h) override { handshake_ = h; }

  PrintFault write(const uint8_t* data, size_t count) override {
    if (fault_ != PrintFault::None) return fault_;
    if (handshake_ == PortHandshake::Bios && !initialised_) initialise();
    for (size_t i = 0; i < count && fault_ == PrintFault::None; ++i)
      fault_ = handshake_ == PortHandshake::Bios ? send_bios(data[i]) : send_data_first(data[i]);
    return fault_;
  }

  PrintFault close() override {
    if (owned_) owned_->detach();
    owned_.reset();
    return fault_;
  }

 private:
  // The BIOS printer service's initialise: INIT pulsed; its status ignored.
  void initialise() {
    initialised_ = true;
    port_.write(lpt_reg::kControl, kControlInit);
    clock().sleep_ms(1);
    port_.write(lpt_reg::kControl, kControlIdle);
  }

  PrintFault send_bios(uint8_t byte) {
    const uint64_t start = clock().monotonic_ms();
    for (int polls = 0;; ++polls) {
      uint8_t status = bios_printer_status(port_.read(lpt_reg::kStatus));
      if (status == kPrinterReady) break;
      if (clock().monotonic_ms() - start >= static_cast<uint64_t>(kPrintTimeoutMs)) {
        // A printer still busy when the wait runs out never took the byte:
        // that is a time-out, as the BIOS marks it, unless a line says why.
        if (!(status & lpt_status::kNotBusy)) status |= 0x01;
        PrintFault f = fault_of_printer_status(status);
        return f == PrintFault::None ? PrintFault::Unknown : f;
      }
      if (polls >= kTightPolls) clock().sleep_ms(1);
    }
    port_.write(lpt_reg::kData, byte);
    port_.write(lpt_reg::kControl, kControlStrobe);
    port_.write(lpt_reg::kControl, kControlIdle);
    return PrintFault::None;
  }

  PrintFault send_data_first(uint8_t byte) {
    port_.write(lpt_reg::kData, byte);
    int paper_out_run = 0;
    for (long polls = 0;; ++polls) {
      uint8_t status = port_.read(lpt_reg::kStatus);
      if (status & lpt_status::kNotBusy) break;
      paper_out_run = status & lpt_status::kPaperOut ? paper_out_run + 1 : 0;
      if (paper_out_run >= 3) return PrintFault::Timeout;
      // A printer that never drops busy has not taken the byte; strobing the
      // next one on top of it would lose data without a word.
      if (polls >= kDataFirstPolls) return PrintFault::Timeout;
    }
    port_.write(lpt_reg::kControl, kDataFirstStrobe);
    port_.write(lpt_reg::kControl, kDataFirstIdle);
    return PrintFault::None;
  }

  ParallelPort& port_;
  std::unique_ptr<ParallelPort> owned_;
  PortHandshake handshake_ = PortHandshake::Bios;
  bool initialised_ = false;
  PrintFault fault_ = PrintFault::None;
};

}  // namespace

std::unique_ptr<PrintSink> make_port_printer(ParallelPort& port) { return std::make_unique<PortPrinter>(port, nullptr); }

std::unique_ptr<PrintSink> open_port_printer(const std::string& path, PrintFault& fault) {
  int index = 0;
  for (int i = 0; i < kLptPorts; ++i) {
    if (lpt_device(i + 1) != path) continue;
    if (lpt_port(i).device_open()) return std::make_unique<PortPrinter>(lpt_port(i), nullptr);
    index = i;
    break;
  }
  auto own = std::make_unique<ParallelPort>(index, lpt_bios_address(index));
  own->attach(make_ppdev_backend(path));
  if (!own->open_device()) {
    fault = PrintFault::Offline;
    return nullptr;
  }
  ParallelPort& port = *own;
  return std::make_unique<PortPrinter>(port, std::move(own));
}

}  // namespace pc
