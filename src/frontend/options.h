// The host options: how this run is shown and where the PC's ports lead. They
// live outside the program's own settings and never change its files.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "frontend/term_graphics.h"

namespace frontend {

enum class FrontEndKind { Auto, Window, Terminal, Headless };

struct HostOptions {
  bool help = false;
  FrontEndKind frontend = FrontEndKind::Auto;
  std::string script;    // key script file (headless)
  std::string dump_dir;  // where <Dump> and final.txt go; empty = working directory
  std::array<std::string, 4> com;  // empty = keep the default device
  std::array<std::string, 3> lpt;
  std::string sim_model;
  double sim_tilt = 0.0;  // the simulated parallel camera's image motion, RMS arcseconds
  int scale = 0;  // window scale factor; 0 = chosen from the desktop size
  TermGraphics graphics = TermGraphics::Auto;  // how a terminal shows graphics screens
};

// Parses argv[1..] over what `out` already holds (the environment's
// choices). On a bad option returns false with a one-line reason.
bool parse_options(const std::vector<std::string>& args, HostOptions& out, std::string& error);

// The host options the environment sets: TARVEK_FRONTEND, TARVEK_COM1 ..
// TARVEK_COM4, TARVEK_LPT1 .. TARVEK_LPT3, TARVEK_SIM, TARVEK_SCALE, TARVEK_GRAPHICS. `lookup`
// returns a variable's value or nullptr. A bad value is refused with a reason.
using EnvLookup = const char* (*)(const char* name);
bool options_from_environment(EnvLookup lookup, HostOptions& out, std::string& error);

// The text of --help.
std::string help_text();

// Exit status for bad options.
constexpr int kExitUsage = 2;

}  // namespace frontend
