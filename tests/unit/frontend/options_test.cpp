/*
 * Tests the host option parser, the environment fallback and the help text. Parsed values land in
 * a HostOptions. The environment is read first and the command line is applied on top of it,
 * overriding only what it names. The host port table, with its defaults, overrides and reset, is
 * tested here as well.
 */
#include "frontend/options.h"

#include <gtest/gtest.h>

#include <map>

#include "pc/host_ports.h"

namespace frontend {
namespace {

// The wrapper takes the argument list by value so that each test can pass a braced list directly.
bool parse(std::vector<std::string> args, HostOptions& o, std::string& error) { return parse_options(args, o, error); }

// Port options are numbered from 1 on the command line but stored from index 0, so --com2 fills
// com[1] and leaves com[0] empty. Both the "--opt value" form and the "--opt=value" form are
// accepted.
TEST(HostOptionsTest, AcceptedOptions) {
  HostOptions o;
  std::string error;
  ASSERT_TRUE(parse({"--headless", "--script", "keys.txt", "--dump-dir=out", "--com2", "/dev/pts/7", "--lpt1",
                     "/dev/parport3", "--sim", "QM-3", "--scale", "3"},
                    o, error))
      << error;
  EXPECT_EQ(o.frontend, FrontEndKind::Headless);
  EXPECT_EQ(o.script, "keys.txt");
  EXPECT_EQ(o.dump_dir, "out");
  EXPECT_EQ(o.com[1], "/dev/pts/7");
  EXPECT_TRUE(o.com[0].empty());
  EXPECT_EQ(o.lpt[0], "/dev/parport3");
  EXPECT_EQ(o.sim_model, "QM-3");
  EXPECT_EQ(o.scale, 3);
}

// With no arguments the front end stays Auto. --headless is the same as --frontend headless.
TEST(HostOptionsTest, FrontEndNames) {
  struct Case {
    std::vector<std::string> args;
    FrontEndKind kind;
  };
  const Case cases[] = {
      {{}, FrontEndKind::Auto},
      {{"--frontend", "window"}, FrontEndKind::Window},
      {{"--frontend=terminal"}, FrontEndKind::Terminal},
      {{"--frontend", "headless"}, FrontEndKind::Headless},
      {{"--headless"}, FrontEndKind::Headless},
  };
  for (const auto& c : cases) {
    HostOptions o;
    std::string error;
    ASSERT_TRUE(parse(c.args, o, error)) << error;
    EXPECT_EQ(o.frontend, c.kind);
  }
}

// When --graphics is given more than once, the last one wins, as in the case that goes from sixel
// back to auto.
TEST(HostOptionsTest, GraphicsNames) {
  struct Case {
    std::vector<std::string> args;
    TermGraphics graphics;
  };
  const Case cases[] = {
      {{}, TermGraphics::Auto},
      {{"--graphics", "sixel"}, TermGraphics::Sixel},
      {{"--graphics=kitty"}, TermGraphics::Kitty},
      {{"--graphics", "cells"}, TermGraphics::Cells},
      {{"--graphics", "sixel", "--graphics", "auto"}, TermGraphics::Auto},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "none" : c.args.back());
    HostOptions o;
    std::string error;
    ASSERT_TRUE(parse(c.args, o, error)) << error;
    EXPECT_EQ(o.graphics, c.graphics);
  }
}

// Every case must fail and give a reason. --scale 0 and 9 are refused, while 3 is accepted above.
// --sim-tilt refuses -1 and 61, but 1.5 is accepted below. Flags that take no value refuse
// "=value". --script alone is refused, though it is accepted together with --headless above.
TEST(HostOptionsTest, BadOptionsAreRefusedWithAReason) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},          {"--frontend"},           {"--frontend", "x11"},   {"--com5", "/dev/ttyS4"},
      {"--com0", "x"},      {"--lpt4", "x"},          {"--com1"},              {"--com1="},
      {"--scale", "0"},     {"--scale", "9"},         {"--scale", "2x"},       {"--script", "k.txt"},
      {"--headless=yes"},   {"--help=1"},             {"stray"},               {"--graphics", "iterm"},
      {"--graphics"},       {"--sim-tilt"},           {"--sim-tilt", "-1"},    {"--sim-tilt", "1x"},
      {"--sim-tilt", "61"},
  };
  for (const auto& args : cases) {
    HostOptions o;
    std::string error;
    EXPECT_FALSE(parse(args, o, error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

// A fresh HostOptions has no tilt, and the tilt is read as a fractional number.
TEST(HostOptionsTest, SimulatedImageMotion) {
  HostOptions o;
  std::string error;
  EXPECT_DOUBLE_EQ(o.sim_tilt, 0.0);
  ASSERT_TRUE(parse({"--sim", "QM-4", "--sim-tilt", "1.5"}, o, error)) << error;
  EXPECT_DOUBLE_EQ(o.sim_tilt, 1.5);
}

// The help text must name each option, the environment variable and the script tokens WaitFor and
// Ctrl-Break.
TEST(HostOptionsTest, HelpNamesEveryOption) {
  std::string help = help_text();
  for (const char* opt : {"--frontend", "--headless", "--script", "--dump-dir", "--com1", "--lpt1", "--sim", "--scale",
                          "--graphics", "--sim-tilt", "TARVEK_GRAPHICS", "<WaitFor TEXT>", "<Ctrl-Break>"})
    EXPECT_NE(help.find(opt), std::string::npos) << opt;
}

// Ports are numbered from 1, and COMn defaults to /dev/ttyS(n-1). A port past the table reads as
// an empty string, and setting one is ignored. reset_host_ports drops every override and restores
// the defaults.
TEST(HostPortsTest, DefaultsAndMapping) {
  pc::reset_host_ports();
  EXPECT_EQ(pc::com_device(1), "/dev/ttyS0");
  EXPECT_EQ(pc::com_device(4), "/dev/ttyS3");
  EXPECT_EQ(pc::lpt_device(1), "/dev/parport0");
  EXPECT_EQ(pc::com_device(5), "");
  EXPECT_EQ(pc::sim_model(), "");
  pc::set_com_device(2, "/dev/pts/9");
  pc::set_lpt_device(3, "/dev/parport7");
  pc::set_com_device(9, "/dev/null");  // no such port: ignored
  pc::set_sim_model("QM-3");
  EXPECT_EQ(pc::com_device(2), "/dev/pts/9");
  EXPECT_EQ(pc::com_device(1), "/dev/ttyS0");
  EXPECT_EQ(pc::lpt_device(3), "/dev/parport7");
  EXPECT_EQ(pc::sim_model(), "QM-3");
  pc::reset_host_ports();
  EXPECT_EQ(pc::com_device(2), "/dev/ttyS1");
}

}  // namespace
}  // namespace frontend

namespace frontend {
namespace {

// Stands in for the process environment: it returns nullptr for unset names. The map is static so
// that the returned c_str() stays valid after the call.
const char* fake_env(const char* name) {
  static const std::map<std::string, std::string> env = {
      {"TARVEK_FRONTEND", "terminal"}, {"TARVEK_COM1", "/dev/pts/3"}, {"TARVEK_SIM", "QM-2"}, {"TARVEK_LPT2", ""}};
  auto it = env.find(name);
  return it == env.end() ? nullptr : it->second.c_str();
}

// Sets only TARVEK_SCALE, and to a value that is not a number.
const char* bad_env(const char* name) { return std::string(name) == "TARVEK_SCALE" ? "huge" : nullptr; }

// The parse that follows sets the front end and COM1 and overrides them, while sim_model from the
// environment survives because no option names it.
TEST(HostOptionsTest, EnvironmentSetsOptionsThatTheCommandLineOverrides) {
  HostOptions o;
  std::string error;
  ASSERT_TRUE(options_from_environment(fake_env, o, error)) << error;
  EXPECT_EQ(o.frontend, FrontEndKind::Terminal);
  EXPECT_EQ(o.com[0], "/dev/pts/3");
  EXPECT_EQ(o.sim_model, "QM-2");
  EXPECT_TRUE(o.lpt[1].empty());  // an empty variable sets nothing
  ASSERT_TRUE(parse_options({"--headless", "--com1", "/dev/ttyUSB0"}, o, error)) << error;
  EXPECT_EQ(o.frontend, FrontEndKind::Headless);
  EXPECT_EQ(o.com[0], "/dev/ttyUSB0");
  EXPECT_EQ(o.sim_model, "QM-2");
}

// A refused value must fail the whole read, and the error must say which variable held it.
TEST(HostOptionsTest, BadEnvironmentValuesNameTheVariable) {
  HostOptions o;
  std::string error;
  EXPECT_FALSE(options_from_environment(bad_env, o, error));
  EXPECT_NE(error.find("TARVEK_SCALE"), std::string::npos) << error;
}

}  // namespace
}  // namespace frontend
