// Link establishment through the real program, headless, against the
// built-in simulator and against a port where nothing answers.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/settings.h"
#include "core/link_state.h"
#include "pc/dosfs.h"
#include "support/camsim.h"
#include "support/e2e.h"
#include "support/serial_configuration.h"

namespace {

using testing_support::serial_configuration;


std::string row(const e2e::RunResult& r, const std::string& dump, size_t y) {
  auto rows = r.screen_rows(dump);
  return y < rows.size() ? rows[y] : std::string();
}

TEST(LinkEstablishTest, SimulatedQM3IsFoundAtTheFastestRateAndPolled) {
  e2e::RunOptions o;
  o.files = serial_configuration(0);
  ASSERT_NE(o.files["tarvek.cfg"].find("Com_type = 2"), std::string::npos);
  o.args = {"--sim", "QM-3"};
  o.script = "<WaitFor Link:[QM-3]COM1-115K><Dump linked><Wait 3000><Dump later><Ctrl-Break>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
  std::string line = row(r, "later", 22);
  EXPECT_NE(line.find("Link:[QM-3]COM1-115K"), std::string::npos) << line;
  EXPECT_NE(line.find("Setpoint:"), std::string::npos) << line;
  EXPECT_NE(line.find("Temp.:"), std::string::npos) << line;
}

TEST(LinkEstablishTest, SilentPortIsReportedAndTheProgramCarriesOn) {
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  e2e::RunOptions o;
  o.files = serial_configuration(0);
  o.args = {"--com1", name};
  o.script = "<WaitFor No camera could be found.><Dump message><Enter><WaitFor Not found><Dump down><Ctrl-Break>";
  e2e::RunResult r = e2e::run_tarvek(o);
  close(slave);
  close(master);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.screen("message").find("Please make sure it is connected to"), std::string::npos) << r.screen("message");
  EXPECT_NE(row(r, "down", 22).find("Link:Not found"), std::string::npos);
}

using e2e::CamSim;

e2e::RunResult run_with_camsim(const CamSim& sim, const std::string& script) {
  e2e::RunOptions o;
  o.files = serial_configuration(0);
  o.args = {"--com1", sim.path()};
  o.script = script;
  return e2e::run_tarvek(o);
}

TEST(LinkEstablishTest, LinesCorruptedAt115200SettleAt57600) {
  CamSim sim({"--model", "QM-3", "--corrupt-above", "57600"});
  if (sim.path().empty()) GTEST_SKIP() << "tarvek-camsim not built";
  e2e::RunResult r = run_with_camsim(sim, "<WaitFor Link:[QM-3]COM1-57.6K><Ctrl-Break>");
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
}

TEST(LinkEstablishTest, CamerasThatCannotBeRunLeaveTheLinkDown) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the start of the AlertBox text
  };
  const Case cases[] = {
      {{"--model", "QM-3", "--old-firmware"}, "This version of TARVEK requires your QM-3"},
      {{"--model", "UNSUPPORTED"}, "The camera connected to the computer can not"},
  };
  for (const auto& c : cases) {
    CamSim sim(c.args);
    if (sim.path().empty()) GTEST_SKIP() << "tarvek-camsim not built";
    e2e::RunResult r =
        run_with_camsim(sim, "<WaitFor " + c.message + "><Enter><WaitFor Link:Not found><Ctrl-Break>");
    ASSERT_FALSE(r.timed_out) << c.args.back() << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.err;
  }
}

TEST(LinkEstablishTest, LostAndDamagedBytesAreRetried) {
  CamSim sim({"--model", "QM-3", "--faults", "drop=0.0003,corrupt=0.0003,nak=0.02,seed=5"});
  if (sim.path().empty()) GTEST_SKIP() << "tarvek-camsim not built";
  e2e::RunResult r = run_with_camsim(sim, "<WaitFor Link:[QM-3]COM1-><Wait 2000><Dump later><Ctrl-Break>");
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_NE(row(r, "later", 22).find("Temp.:"), std::string::npos);
}

TEST(LinkEstablishTest, CameraUnpluggedAfterLinkingIsReportedNotWaitedFor) {
  CamSim sim({"--model", "QM-3"});
  if (sim.path().empty()) GTEST_SKIP() << "tarvek-camsim not built";
  // The camera goes away a while after start-up, long after the link is up
  // (the script waits for both, in order, whatever the timing).
  std::thread unplug([&sim] {
    std::this_thread::sleep_for(std::chrono::seconds(8));
    sim.stop();
  });
  e2e::RunResult r = run_with_camsim(sim, "<WaitFor Link:[QM-3]COM1-115K><WaitFor Link:Not found><Ctrl-Break>");
  unplug.join();
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
}

// A device that talks without pause on the camera's port (a GPS, say): the
// search for the camera ends by itself, each reply being capped in time and
// bytes. (Esc ending it at once is typed by hand under tmux, in
// tests/scripts/link_babble_tmux.sh: a key script types only when the
// program waits for a key.)
TEST(LinkEstablishTest, DeviceThatKeepsTalkingIsReportedNotWaitedFor) {
  CamSim sim({"--model", "QM-3", "--faults", "babble=0-"});
  if (sim.path().empty()) GTEST_SKIP() << "tarvek-camsim not built";
  e2e::RunResult r = run_with_camsim(sim, "<WaitFor No camera could be found.><Enter><WaitFor Link:Not found><Ctrl-Break>");
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
}

}  // namespace
