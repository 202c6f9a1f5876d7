/*
 * Tests the serial link's loopback test and the COM port backends. Loopback runs on the fake
 * machine in unattended mode and saves and restores the link state. Each case attaches a device to
 * a port: a loopback plug, or DeadEnd, which swallows everything. AnswerOnceClock captures the
 * screen the first time the loopback box waits for a key, then presses Enter for it. PtyPort puts
 * a raw pseudo-terminal behind COM1, so the tests can write to the receive ring from the master
 * side and read what tx_put sends out.
 */
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/program_state.h"
#include "camera/camera_ui.h"
#include "core/program.h"
#include "core/settings.h"
#include "pc/keyboard.h"
#include "pc/speaker.h"
#include "pc/text_screen.h"
#include "link/serial_link.h"
#include "pc/uart.h"
#include "ui/unattended.h"
#include "support/fake_machine.h"

namespace tarvek {
namespace {

class Loopback : public testing_support::FakeMachine {
 protected:
  void SetUp() override {
    FakeMachine::SetUp();
    // Saved so TearDown can put the unattended flag back; unattended mode keeps message boxes from
    // waiting for a key.
    was_unattended_ = unattended();
    set_unattended(true);
    reset_tick_state();
    // Each test starts from a fresh link state set to a serial link.
    link_state() = LinkState{};
    link_state().type = LinkType::Serial;
  }
  void TearDown() override {
    // The link is closed while the device is still attached, and only then is the port's backend
    // detached.
    close_link();
    pc::com_port(link_state().com_port).detach();
    link_state() = LinkState{};
    set_unattended(was_unattended_);
    FakeMachine::TearDown();
  }
  bool was_unattended_ = false;
};

TEST_F(Loopback, PlugPassesAtTheFastestRateWhenAuto) {
  link_state().com_port = 1;
  // With baud_index 5 the port runs at 9600 before the test and must be back at that rate after
  // it, even though the test itself passes at 115K.
  link_state().baud_index = 5;
  pc::com_port(1).attach(pc::make_loopback_plug());
  // com_port 1 is reported as COM 2: the message counts ports from one.
  EXPECT_EQ(loopback_test(), "Loopback communications test PASSED at 115K baud on COM 2.");
  EXPECT_EQ(link_state().baud_index, 5);  // restored afterwards
  EXPECT_EQ(pc::com_port(1).rate(), 9600);
}

// A cable with nothing at its end.
class DeadEnd : public pc::InProcessDevice {
 public:
  // Takes every byte the host sends and never answers, so the loopback test reads nothing back.
  void from_host(const uint8_t*, size_t, uint64_t) override {}
  size_t to_host(uint8_t*, size_t, uint64_t) override { return 0; }
  void host_line_rate(int) override {}
};

TEST_F(Loopback, NothingOnThePortFails) {
  // Choice 6 is the 1200 baud entry of the baud table.
  link_state().baud_choice = 6;
  pc::com_port(0).attach(pc::make_in_process_backend(std::make_unique<DeadEnd>(), "nothing"));
  EXPECT_EQ(loopback_test(),
            "Loopback communications test FAILED at 1200 baud on COM 1. Are you sure the camera is "
            "disconnected and you jumpered together the PC's serial pins 2 and 3?\a");
}

// A clock that keeps the screen the first time the program waits for a key
// with the loopback test's box open, and then types Enter.
class AnswerOnceClock : public pc::FakeClock {
 public:
  // The screen is captured and Enter pushed only on the first sleep that finds the program waiting
  // for a key with the loopback box shown. The base call still advances the fake clock, so the
  // wait can end.
  void sleep_ms(int ms) override {
    std::string screen = pc::text_screen().text();
    if (seen.empty() && pc::keyboard().program_waiting() && screen.find("Loopback") != std::string::npos) {
      seen = screen;
      pc::keyboard().push(pc::key::kEnter);
    }
    FakeClock::sleep_ms(ms);
  }
  std::string seen;
};

// The failure text ends with the bell character: the box rings the bell
// instead of showing the character's glyph.
TEST_F(Loopback, FailureRingsTheBellInsteadOfShowingIt) {
  AnswerOnceClock answering;
  pc::install_clock(&answering);
  // Not unattended, so the box really waits for a key and the clock's Enter closes it.
  set_unattended(false);
  // The annunciator is switched on so the bell produces a tone the speaker can record.
  settings().Annunciator_on = 1;
  pc::speaker().start_recording();
  link_state().baud_choice = 6;
  pc::com_port(0).attach(pc::make_in_process_backend(std::make_unique<DeadEnd>(), "nothing"));
  loopback_message(loopback_test());  // as the menu command shows it
  // The fixture's clock goes back before any ASSERT can return, so the local clock is never left
  // installed once it goes out of scope.
  pc::install_clock(&clock_);
  ASSERT_NE(answering.seen.find("FAILED at 1200"), std::string::npos) << answering.seen;
  EXPECT_NE(answering.seen.find("serial pins 2 and 3?"), std::string::npos) << answering.seen;
  // A bullet would be the printed glyph for character 7, the bell.
  EXPECT_EQ(answering.seen.find("\u2022"), std::string::npos) << "no glyph of character 7:\n" << answering.seen;
  bool rang = false;
  // Any recorded tone with a nonzero frequency counts as the bell.
  for (const pc::Tone& t : pc::speaker().recorded()) rang = rang || t.hz > 0;
  EXPECT_TRUE(rang) << "the bell rang";
}

// A pseudo-terminal behind COM1: the reader thread raises the interrupt.
class PtyPort : public ::testing::Test {
 protected:
  void SetUp() override {
    // The whole program state is reset because this fixture does not use the fake machine.
    testing_support::reset_program_state();
    char name[128];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    termios t{};
    tcgetattr(master_, &t);
    // Raw mode keeps the pty from translating or buffering bytes, so values like 0xFF and 0x00
    // pass through unchanged.
    cfmakeraw(&t);
    tcsetattr(master_, TCSANOW, &t);
    link_state() = LinkState{};
    link_state().type = LinkType::Serial;
    // Index 1 is the 115K entry of the baud table.
    link_state().baud_index = 1;
    // The backend opens the slave side by the name openpty returned; the test talks to the master
    // side.
    pc::com_port(0).attach(pc::make_tty_backend(name));
    open_link(0);
  }
  void TearDown() override {
    close_link();
    pc::com_port(0).detach();
    link_state() = LinkState{};
    // The descriptors are closed only after the backend is detached.
    close(slave_);
    close(master_);
  }
  // Waits (without a time limit on success) until n bytes are in the ring.
  std::vector<uint8_t> take(size_t n) {
    std::vector<uint8_t> got;
    // Polls once a millisecond for at most 20000 rounds. On a timeout it returns fewer bytes,
    // which makes the caller's comparison fail instead of hanging.
    for (int spins = 0; got.size() < n && spins < 20000; ++spins) {
      while (rx_available() && got.size() < n) got.push_back(rx_get());
      if (got.size() < n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
  }
  int master_ = -1, slave_ = -1;
};

TEST_F(PtyPort, BytesFromTheDeviceFillTheRing) {
  const uint8_t sent[] = {0xA5, 0xFF, 0x00, 0xFF, 0xFF, 0x06};
  ASSERT_EQ(write(master_, sent, sizeof sent), static_cast<ssize_t>(sizeof sent));
  EXPECT_EQ(take(sizeof sent), std::vector<uint8_t>(sent, sent + sizeof sent));
  // Clean reception leaves no line error behind.
  EXPECT_EQ(line_error_check(), err::kNoError);
}

TEST_F(PtyPort, BytesToTheDeviceLeaveInOrder) {
  for (int i = 0; i < 200; ++i) tx_put(static_cast<uint8_t>(i));
  std::vector<uint8_t> got;
  uint8_t buf[256];
  while (got.size() < 200) {
    // read blocks until the backend delivers more, and a failed or empty read stops the test
    // instead of looping forever.
    ssize_t n = read(master_, buf, sizeof buf);
    ASSERT_GT(n, 0);
    got.insert(got.end(), buf, buf + n);
  }
  // Values under 200 fit in a byte, so byte i must equal i when the bytes arrive in order.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], i);
}

}  // namespace
}  // namespace tarvek
