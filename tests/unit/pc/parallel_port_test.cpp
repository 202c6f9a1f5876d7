// The printer-port chip and its ppdev backend, with a stand-in for the
// kernel's open/ioctl/close that records every call.
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "link/lpt_protocol.h"
#include "pc/parallel_port.h"
#include "sim/parallel_camera.h"
#include "support/fake_machine.h"

namespace {

// Records one ioctl call.
struct Call {
  unsigned long request;
  int value;  // the byte written, or -1
};

struct Kernel {
  std::vector<Call> calls;
  int open_errno = 0;
  int claim_errno = 0;
  bool closed = false;
  std::string path;
  sim::ParallelCamera* camera = nullptr;  // what hangs on the port, if anything
};
Kernel* g_kernel = nullptr;

int fake_open(const char* path, int) {
  g_kernel->path = path;
  if (g_kernel->open_errno) {
    errno = g_kernel->open_errno;
    return -1;
  }
  // Any fixed descriptor would do; fake_ioctl expects 42.
  return 42;
}

// Each call is logged before PPCLAIM can fail, so a refused claim still shows in calls.
int fake_ioctl(int fd, unsigned long request, void* arg) {
  EXPECT_EQ(fd, 42);
  int value = -1;
  if (request == PPWDATA || request == PPWCONTROL) value = *static_cast<uint8_t*>(arg);
  g_kernel->calls.push_back({request, value});
  if (request == PPCLAIM && g_kernel->claim_errno) {
    errno = g_kernel->claim_errno;
    return -1;
  }
  if (request == PPWDATA && g_kernel->camera) g_kernel->camera->write_data(static_cast<uint8_t>(value));
  if (request == PPWCONTROL && g_kernel->camera) g_kernel->camera->write_control(static_cast<uint8_t>(value));
  // With nothing attached, a status read returns 0x7F.
  if (request == PPRSTATUS) *static_cast<uint8_t*>(arg) = g_kernel->camera ? g_kernel->camera->read_status() : 0x7F;
  return 0;
}

int fake_close(int) {
  g_kernel->closed = true;
  return 0;
}

class PpdevTest : public testing_support::FakeMachine {
 protected:
  void SetUp() override {
    FakeMachine::SetUp();
    g_kernel = &kernel_;
  }
  void TearDown() override {
    pc::release_lpt_ports();
    g_kernel = nullptr;
    FakeMachine::TearDown();
  }
  void attach(const std::string& path) {
    pc::lpt_port(0).attach(pc::make_ppdev_backend(path, {fake_open, fake_ioctl, fake_close}));
  }
  // Picks out the PPWDATA values in the order they were written.
  std::vector<int> written() const {
    std::vector<int> v;
    for (const Call& c : kernel_.calls)
      if (c.request == PPWDATA) v.push_back(c.value);
    return v;
  }
  Kernel kernel_;
};

// The log must begin with PPCLAIM and end with PPRELEASE. In between come the data write, the
// control write and the status read, in that order, and the device is closed at the end.
TEST_F(PpdevTest, ClaimsOnOpenAndReleasesAtTheEnd) {
  attach("/dev/parport0");
  ASSERT_TRUE(pc::lpt_port(0).open_device());
  ASSERT_FALSE(kernel_.calls.empty());
  EXPECT_EQ(kernel_.calls.front().request, static_cast<unsigned long>(PPCLAIM));
  pc::lpt_port(0).write(pc::lpt_reg::kData, 0x5A);
  pc::lpt_port(0).write(pc::lpt_reg::kControl, 0x0E);
  EXPECT_EQ(pc::lpt_port(0).read(pc::lpt_reg::kStatus), 0x7F);
  pc::release_lpt_ports();
  ASSERT_GE(kernel_.calls.size(), 5u);
  EXPECT_EQ(kernel_.calls[1].request, static_cast<unsigned long>(PPWDATA));
  EXPECT_EQ(kernel_.calls[1].value, 0x5A);
  EXPECT_EQ(kernel_.calls[2].request, static_cast<unsigned long>(PPWCONTROL));
  EXPECT_EQ(kernel_.calls[2].value, 0x0E);
  EXPECT_EQ(kernel_.calls[3].request, static_cast<unsigned long>(PPRSTATUS));
  EXPECT_EQ(kernel_.calls.back().request, static_cast<unsigned long>(PPRELEASE));
  EXPECT_TRUE(kernel_.closed);
}

TEST_F(PpdevTest, OneMicroCommandAsTheKernelSeesIt) {
  sim::ParallelCameraOptions o;
  o.model = "QM-4";
  uint64_t now = 0;
  sim::ParallelCamera camera(o, [&now] { return now; });
  kernel_.camera = &camera;
  attach("/dev/parport0");
  using namespace tarvek::lpt;
  set_base(0x378);
  reg_write(kRegEnable, 1);
  // The base and enable writes come before the log is cleared, so only the command's own traffic
  // stays recorded.
  kernel_.calls.clear();
  MicroReply r;
  ASSERT_EQ(micro_command(micro::kIdentify, 0, {}, r), kOk);
  EXPECT_EQ(r.identity >> 12, 0);
  const std::vector<int> w = written();
  // Start of packet (register 3 = 4, strobed over two write times), the
  // ready test (read request set, selector 3 on the lines), then nibble A in
  // register 2 and the handshake toggled.
  const std::vector<int> head = {0x34, 0xB4, 0xB4, 0x34,  0x36, 0xB6, 0xB6, 0x36, 0x30,
                                 0x2A, 0xAA, 0xAA, 0x2A,  0x37, 0xB7, 0xB7, 0x37};
  ASSERT_GE(w.size(), head.size());
  EXPECT_EQ(std::vector<int>(w.begin(), w.begin() + static_cast<long>(head.size())), head);
  // Four nibbles out, four reply nibbles in (A, 5, 6, 2) and four data nibbles.
  int toggles = 0;
  // This counts rising edges of bit 7 on bytes whose bits 4 to 6 equal 3. For example, 0x36
  // followed by 0xB6 counts, because (0xB6 & 0x7F) >> 4 = 3 and 0x36 has bit 7 clear.
  for (size_t i = 0; i + 1 < w.size(); ++i)
    if ((w[i] & 0x7F) >> 4 == 3 && (w[i] & 0x80) && i > 0 && !(w[i - 1] & 0x80)) ++toggles;
  EXPECT_GT(toggles, 8);
  // A micro command uses only data writes and status reads, with no control writes, claims or
  // releases.
  for (const Call& c : kernel_.calls)
    EXPECT_TRUE(c.request == PPWDATA || c.request == PPRSTATUS) << c.request;
  EXPECT_EQ(camera.micro_commands(micro::kIdentify), 1u);
}

TEST_F(PpdevTest, ReasonsNameTheDevice) {
  struct Case {
    int open_errno, claim_errno;
    const char* words;
  };
  const Case cases[] = {{ENOENT, 0, "no such printer port"},
                        {EACCES, 0, "lp group"},
                        {0, EBUSY, "busy"},
                        {ENXIO, 0, "no such printer port"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    // Each case starts from a fresh Kernel and attaches a new backend, so no errno or log is
    // carried into the next case.
    kernel_ = Kernel{};
    kernel_.open_errno = c.open_errno;
    kernel_.claim_errno = c.claim_errno;
    attach("/dev/parport1");
    EXPECT_FALSE(pc::lpt_port(0).open_device());
    const std::string& e = pc::lpt_port(0).device_error();
    EXPECT_NE(e.find("/dev/parport1"), std::string::npos) << e;
    EXPECT_NE(e.find(c.words), std::string::npos) << e;
    // The port stays usable as an empty connector.
    EXPECT_EQ(pc::lpt_port(0).read(pc::lpt_reg::kStatus), pc::kFloatingStatus);
    // When open succeeds but the claim fails, the opened device is still closed.
    if (c.claim_errno) EXPECT_TRUE(kernel_.closed);
  }
}

TEST_F(PpdevTest, AMissingHostDeviceIsNamed) {
  pc::lpt_port(0).attach(pc::make_ppdev_backend("/nonexistent/parport0"));
  EXPECT_FALSE(pc::lpt_port(0).open_device());
  EXPECT_NE(pc::lpt_port(0).device_error().find("/nonexistent/parport0: no such printer port"), std::string::npos);
}

}  // namespace
