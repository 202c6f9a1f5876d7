// A printer on a register-driven printer port: a stand-in printer inside the
// process sees every register access, and a stand-in kernel shows what the
// ppdev driver is asked to do.
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "output/print_channel.h"
#include "pc/host_ports.h"
#include "pc/parallel_port.h"
#include "pc/port_printer.h"
#include "support/fake_machine.h"

namespace {

// Status register values a printer drives (the port's inversion of BUSY
// included; the three unused low bits read high).
constexpr uint8_t kReady = 0xDF;      // not busy, selected, no error
constexpr uint8_t kBusy = 0x5F;       // busy, selected
constexpr uint8_t kPaperOut = 0x77;   // busy, paper end, selected, error
constexpr uint8_t kOffline = 0xC7;    // not busy, deselected, error
constexpr uint8_t kIoError = 0xD7;    // not busy, selected, error

// A printer: takes the data lines when the strobe goes active (control bit 0
// set), then reads busy for a while.
struct Printer : pc::ParallelDevice {
  std::vector<uint8_t> received;
  std::vector<uint8_t> controls;
  std::deque<uint8_t> script;  // status values to show, one per read, before `idle`
  uint8_t idle = kReady;
  int busy_after_byte = 0;     // reads of busy after each byte
  int busy_left = 0;
  uint8_t data = 0;
  bool strobe = false;
  long reads = 0;

  void write_data(uint8_t value) override { data = value; }
  uint8_t read_status() override {
    ++reads;
    if (!script.empty()) {
      uint8_t s = script.front();
      script.pop_front();
      return s;
    }
    if (busy_left > 0) {
      --busy_left;
      return kBusy;
    }
    return idle;
  }
  void write_control(uint8_t value) override {
    controls.push_back(value);
    bool on = value & 0x01;
    if (on && !strobe) {
      received.push_back(data);
      busy_left = busy_after_byte;
    }
    strobe = on;
  }
};

class PortPrinterTest : public testing_support::FakeMachine {
 protected:
  void SetUp() override {
    FakeMachine::SetUp();
    auto p = std::make_unique<Printer>();
    printer_ = p.get();
    pc::lpt_port(0).attach(pc::make_in_process_parallel_backend(std::move(p), "test printer"));
    ASSERT_TRUE(pc::lpt_port(0).open_device());
  }
  void TearDown() override {
    pc::set_port_printer_factory(nullptr);
    pc::release_lpt_ports();
    FakeMachine::TearDown();
  }
  pc::PrintFault print(const std::string& text, pc::PortHandshake h = pc::PortHandshake::Bios) {
    auto sink = pc::make_port_printer(pc::lpt_port(0));
    sink->set_handshake(h);
    pc::PrintFault f = sink->write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    pc::PrintFault c = sink->close();
    EXPECT_EQ(c, f);
    return f;
  }
  std::string received() const { return std::string(printer_->received.begin(), printer_->received.end()); }
  Printer* printer_ = nullptr;
};

TEST_F(PortPrinterTest, EveryByteArrivesWithOneStrobe) {
  printer_->busy_after_byte = 3;
  const std::string page = std::string("\x1b" "E") + "line\r\n" + std::string("\x00\xff\x80", 3);
  EXPECT_EQ(print(page), pc::PrintFault::None);
  EXPECT_EQ(received(), page);
  // The printer is reset once, then each byte gets one strobe pulse.
  ASSERT_EQ(printer_->controls.size(), 2 + 2 * page.size());
  EXPECT_EQ(printer_->controls[0], 0x08);
  EXPECT_EQ(printer_->controls[1], 0x0C);
  for (size_t i = 0; i < page.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(printer_->controls[2 + 2 * i], 0x0D);
    EXPECT_EQ(printer_->controls[3 + 2 * i], 0x0C);
  }
}

TEST_F(PortPrinterTest, ABusyPrinterTimesOutAfterHalfAMinuteAndGetsNothingMore) {
  printer_->script = {kReady, kReady};
  printer_->idle = kBusy;
  const uint64_t before = clock_.monotonic_ms();
  EXPECT_EQ(print("ABC"), pc::PrintFault::Timeout);
  EXPECT_EQ(received(), "AB");
  // 540 ticks of 1/18.2065 s.
  const uint64_t waited = clock_.monotonic_ms() - before;
  EXPECT_GE(waited, 29600u);
  EXPECT_LT(waited, 31000u);
}

TEST_F(PortPrinterTest, StatusLinesNameTheFault) {
  struct Case {
    const char* name;
    uint8_t status;
    pc::PrintFault fault;
  };
  const Case cases[] = {
      {"paper out", kPaperOut, pc::PrintFault::PaperOut},
      {"offline", kOffline, pc::PrintFault::Offline},
      {"I/O error", kIoError, pc::PrintFault::IoError},
      {"busy", kBusy, pc::PrintFault::Timeout},
      {"acknowledge held", 0x9F, pc::PrintFault::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printer_->received.clear();
    printer_->idle = c.status;
    EXPECT_EQ(print("x"), c.fault);
    EXPECT_EQ(received(), "");
  }
}

TEST_F(PortPrinterTest, ThePrinterBecomingReadyWithinTheTimeOutIsNoFault) {
  printer_->script = std::deque<uint8_t>(5000, kBusy);
  EXPECT_EQ(print("Q"), pc::PrintFault::None);
  EXPECT_EQ(received(), "Q");
}

TEST_F(PortPrinterTest, FotoFunHandshakeWritesDataWaitsForBusyThenStrobes) {
  printer_->busy_after_byte = 2;
  EXPECT_EQ(print("\x1b" "A", pc::PortHandshake::DataFirst), pc::PrintFault::None);
  EXPECT_EQ(received(), "\x1b" "A");
  EXPECT_EQ(printer_->controls, (std::vector<uint8_t>{0xFF, 0xFE, 0xFF, 0xFE}));
}

TEST_F(PortPrinterTest, FotoFunPaperOutThreeTimesInARowIsATimeout) {
  const uint8_t pe = kPaperOut;
  // Two in a row, broken by a plain busy: the wait goes on.
  printer_->script = {pe, pe, kBusy, pe, pe, kReady, pe, pe, pe};
  EXPECT_EQ(print("ab", pc::PortHandshake::DataFirst), pc::PrintFault::Timeout);
  EXPECT_EQ(received(), "a");
}

TEST_F(PortPrinterTest, FotoFunPrinterThatStaysBusyIsATimeoutNotAStrobe) {
  printer_->idle = kBusy;
  EXPECT_EQ(print("z", pc::PortHandshake::DataFirst), pc::PrintFault::Timeout);
  EXPECT_EQ(received(), "");
  EXPECT_TRUE(printer_->controls.empty());
  EXPECT_GE(printer_->reads, 16000000);
}

TEST_F(PortPrinterTest, PrintJobReachesThePrinterOnTheNamedPpdevPort) {
  // LPT1 of the program leads to the host's parport0, whose chip is open.
  pc::set_lpt_device(1, "/dev/parport0");
  pc::set_port_printer_factory(pc::open_port_printer);
  tarvek::PrintChannel out;
  ASSERT_EQ(out.open_port(1), tarvek::kPrintOk);
  EXPECT_EQ(out.send_text("%!PS\n"), tarvek::kPrintOk);
  EXPECT_EQ(out.close(), tarvek::kPrintOk);
  EXPECT_EQ(received(), "%!PS\n");

  printer_->received.clear();
  printer_->idle = kPaperOut;
  ASSERT_EQ(out.open_port(1), tarvek::kPrintOk);
  EXPECT_EQ(out.send_text("x"), tarvek::kPrintPaperEmpty);
  EXPECT_EQ(out.close(), tarvek::kPrintPaperEmpty);
  EXPECT_STREQ(tarvek::print_error_text(tarvek::kPrintPaperEmpty), "Paper Empty");
  EXPECT_EQ(received(), "");
}

TEST_F(PortPrinterTest, AnUnusablePpdevDeviceIsOffline) {
  pc::set_port_printer_factory(pc::open_port_printer);
  pc::set_lpt_device(2, "/dev/parport-none-here");
  tarvek::PrintChannel out;
  EXPECT_EQ(out.open_port(2), tarvek::kPrintOffline);
}

// What the ppdev driver is asked to do for one byte.
struct KernelLog {
  std::vector<std::pair<unsigned long, int>> calls;
};
KernelLog* g_log = nullptr;

int k_open(const char*, int) { return 7; }
int k_close(int) { return 0; }
int k_ioctl(int, unsigned long request, void* arg) {
  int value = -1;
  if (request == PPWDATA || request == PPWCONTROL) value = *static_cast<uint8_t*>(arg);
  if (request == PPRSTATUS) *static_cast<uint8_t*>(arg) = kReady;
  g_log->calls.push_back({request, value});
  return 0;
}

TEST_F(PortPrinterTest, TheKernelSeesDataThenOneStrobePulse) {
  KernelLog log;
  g_log = &log;
  pc::lpt_port(1).attach(pc::make_ppdev_backend("/dev/parport1", {k_open, k_ioctl, k_close}));
  ASSERT_TRUE(pc::lpt_port(1).open_device());
  log.calls.clear();
  auto sink = pc::make_port_printer(pc::lpt_port(1));
  const uint8_t byte = 0x42;
  EXPECT_EQ(sink->write(&byte, 1), pc::PrintFault::None);
  EXPECT_EQ(sink->close(), pc::PrintFault::None);
  const std::vector<std::pair<unsigned long, int>> want = {
      {PPWCONTROL, 0x08}, {PPWCONTROL, 0x0C}, {PPRSTATUS, -1},
      {PPWDATA, 0x42},    {PPWCONTROL, 0x0D}, {PPWCONTROL, 0x0C},
  };
  EXPECT_EQ(log.calls, want);
  pc::release_lpt_ports();
  g_log = nullptr;
}

}  // namespace
