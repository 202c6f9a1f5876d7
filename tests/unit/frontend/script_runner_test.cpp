/*
 * Drives ScriptRunner through a FakeTarget and checks, step by step, when it pushes keys, takes
 * dumps, sends breaks and clicks the mouse, and when it reports TimedOut or ScriptDone. Each test
 * parses a key script with parse_key_script and calls step with a rising time in milliseconds. It
 * then inspects the target's log. Between steps the test sets ready and screen itself, playing the
 * part of the program.
 */
#include "frontend/script_runner.h"

#include <gtest/gtest.h>

namespace frontend {
namespace {

using Kind = ScriptItem::Kind;
using State = ScriptRunner::State;

// Records what the runner does; the program's readiness and screen are set by the test.
struct FakeTarget : ScriptTarget {
  bool ready = true;
  std::string screen;
  std::vector<std::string> log;
  bool ready_for_input() override { return ready; }
  void push_key(uint16_t k) override {
    log.push_back("key " + std::to_string(k));
    // Clearing ready stands for the program not having read the key yet. The runner holds back
    // later items that wait on the program until the test sets ready back to true.
    ready = false;  // the program has to take it first
  }
  void ctrl_break() override { log.push_back("break"); }
  bool screen_contains(const std::string& t) override { return screen.find(t) != std::string::npos; }
  void dump(const std::string& name) override { log.push_back("dump " + name); }
  void mouse_button(int x, int y, bool down) override {
    log.push_back((down ? "down " : "up ") + std::to_string(x) + "," + std::to_string(y));
  }
};

// If the script does not parse, the test fails with the parser's error text. The vector is still
// returned as the parser left it, so the test goes on.
std::vector<ScriptItem> parse(const char* s) {
  std::vector<ScriptItem> items;
  std::string error;
  EXPECT_TRUE(parse_key_script(s, items, error)) << error;
  return items;
}

TEST(ScriptRunnerTest, KeysWaitUntilTheProgramTookTheLastOne) {
  FakeTarget t;
  ScriptRunner r(parse("ab"), t);
  EXPECT_EQ(r.step(0), State::Running);
  EXPECT_EQ(t.log, std::vector<std::string>{"key 7777"});
  EXPECT_EQ(r.step(5), State::Running);  // 'a' not taken yet
  EXPECT_EQ(t.log.size(), 1u);
  t.ready = true;
  r.step(6);
  EXPECT_EQ(t.log.back(), "key 12386");
}

// Once ready is restored, the dump and the break both go out in the same step, after the key. The
// break itself never waited for the program.
TEST(ScriptRunnerTest, DumpWaitsForTheProgramButBreakDoesNot) {
  FakeTarget t;
  ScriptRunner r(parse("a<Dump one><Ctrl-Break>"), t);
  r.step(0);
  r.step(1);
  EXPECT_EQ(t.log.size(), 1u);  // the dump waits for the key to be taken
  t.ready = true;
  r.step(2);
  EXPECT_EQ(t.log, (std::vector<std::string>{"key 7777", "dump one", "break"}));
}

TEST(ScriptRunnerTest, WaitLetsTimePass) {
  FakeTarget t;
  ScriptRunner r(parse("<Wait 500>x"), t);
  // The wait counts from the time of the first step, 1000, not from zero. So the key goes out at
  // 1500 and not at 1499.
  r.step(1000);
  r.step(1499);
  EXPECT_TRUE(t.log.empty());
  r.step(1500);
  EXPECT_EQ(t.log.size(), 1u);
}

TEST(ScriptRunnerTest, WaitForGoesOnOnceTheTextShows) {
  FakeTarget t;
  ScriptRunner r(parse("<WaitFor Status>x"), t);
  EXPECT_EQ(r.step(0), State::Running);
  EXPECT_EQ(r.step(60000), State::Running);
  EXPECT_TRUE(t.log.empty());
  // A substring match is enough, so the spaces around the text on the screen do not matter.
  t.screen = "  Status  ";
  EXPECT_EQ(r.step(60001), State::Running);
  EXPECT_EQ(t.log.size(), 1u);
}

TEST(ScriptRunnerTest, WaitForGivesUpAfterTheLimit) {
  FakeTarget t;
  ScriptRunner r(parse("<WaitFor never>x"), t);
  EXPECT_EQ(r.step(100), State::Running);
  // The limit counts from the first step at 100. One millisecond short of it the runner is still
  // Running, and reaching it exactly gives TimedOut.
  EXPECT_EQ(r.step(100 + ScriptRunner::kWaitLimitMs - 1), State::Running);
  EXPECT_EQ(r.step(100 + ScriptRunner::kWaitLimitMs), State::TimedOut);
  // stuck_on names the item that blocked the script, here the WaitFor with its text.
  EXPECT_NE(r.stuck_on().find("never"), std::string::npos);
  EXPECT_TRUE(t.log.empty());
}

TEST(ScriptRunnerTest, AKeyTheProgramNeverWaitsForTimesOut) {
  FakeTarget t;
  t.ready = false;
  ScriptRunner r(parse("x"), t);
  EXPECT_EQ(r.step(0), State::Running);
  // With ready never true, the key is never pushed, and the same wait limit applies from the step
  // at 0.
  EXPECT_EQ(r.step(ScriptRunner::kWaitLimitMs), State::TimedOut);
}

TEST(ScriptRunnerTest, UsedUpScriptEndsAfterTheGraceTime) {
  FakeTarget t;
  ScriptRunner r(parse("x"), t);
  EXPECT_EQ(r.step(0), State::Running);  // types x
  EXPECT_EQ(r.step(10), State::Running);  // script used up now
  // The grace time counts from the step at 10, where the script was found used up. It does not
  // count from the step that typed the last key.
  EXPECT_EQ(r.step(10 + ScriptRunner::kEndGraceMs - 1), State::Running);
  EXPECT_EQ(r.step(10 + ScriptRunner::kEndGraceMs), State::ScriptDone);
}

TEST(ScriptRunnerTest, ClickHoldsTheButtonThenReleases) {
  FakeTarget t;
  ScriptRunner r(parse("<Click 4 2>"), t);
  r.step(0);
  EXPECT_EQ(t.log, std::vector<std::string>{"down 4,2"});
  // The button is released only once kClickHoldMs has passed since the press at time 0.
  r.step(ScriptRunner::kClickHoldMs - 1);
  EXPECT_EQ(t.log.size(), 1u);
  r.step(ScriptRunner::kClickHoldMs);
  EXPECT_EQ(t.log.back(), "up 4,2");
}

}  // namespace
}  // namespace frontend
