/*
 * Parses the host options from the command line and from TARVEK_* environment variables into one
 * HostOptions. parse_options walks the arguments, splits "--opt=value" forms and otherwise takes
 * the next argument as the value, writing each recognised option over what out already holds.
 * options_from_environment feeds each set variable through parse_options as a two-element argument
 * list, so one parser judges both sources. For command-line options to win, the environment must
 * be read into out before the command line is parsed. help_text returns the usage text.
 */
#include "frontend/options.h"

#include <charconv>
#include <cstdlib>

namespace frontend {

namespace {
// The upper bound for --scale; the error message quotes it too.
constexpr int kMaxScale = 8;

bool parse_frontend(const std::string& v, FrontEndKind& out) {
  if (v == "window") out = FrontEndKind::Window;
  else if (v == "terminal") out = FrontEndKind::Terminal;
  else if (v == "headless") out = FrontEndKind::Headless;
  else return false;
  return true;
}

// "--com3" -> 3 when the prefix matches and the number is within 1..count.
int port_number(const std::string& opt, const std::string& prefix, int count) {
  // The option must be the prefix plus exactly one character. With count 4, "--com3" gives 3,
  // while "--com0", "--com5" and "--com12" give 0, which the caller reads as no match, so they end
  // as unknown options.
  if (opt.size() != prefix.size() + 1 || opt.compare(0, prefix.size(), prefix) != 0) return 0;
  int n = opt.back() - '0';
  return n >= 1 && n <= count ? n : 0;
}
}  // namespace

// A later occurrence of an option overwrites an earlier one. The check that --script needs
// headless runs after every argument is read, so "--script f --headless" passes in either order.
bool parse_options(const std::vector<std::string>& args, HostOptions& out, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string opt = args[i];
    std::string value;
    bool has_inline = false;
    // Only arguments starting with "--" are split at '='. "-h=x" stays whole and ends as an
    // unknown option, and "--help=1" becomes "--help" with an inline value, which no_value then
    // refuses.
    if (auto eq = opt.find('='); opt.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = opt.substr(eq + 1);
      opt = opt.substr(0, eq);
      has_inline = true;
    }
    // Without an inline value, the next argument is consumed even if it starts with "--". i is
    // advanced so the loop does not read that argument again as an option.
    auto take_value = [&]() -> bool {
      if (has_inline) return true;
      if (i + 1 >= args.size()) {
        error = "option " + opt + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    auto no_value = [&]() -> bool {
      if (!has_inline) return true;
      error = "option " + opt + " takes no value";
      return false;
    };

    if (opt == "--help" || opt == "-h") {
      if (!no_value()) return false;
      out.help = true;
    } else if (opt == "--headless") {
      if (!no_value()) return false;
      out.frontend = FrontEndKind::Headless;
    } else if (opt == "--frontend") {
      if (!take_value()) return false;
      if (!parse_frontend(value, out.frontend)) {
        error = "unknown front end '" + value + "' (use window, terminal or headless)";
        return false;
      }
    } else if (opt == "--script") {
      if (!take_value()) return false;
      out.script = value;
    } else if (opt == "--dump-dir") {
      if (!take_value()) return false;
      out.dump_dir = value;
    } else if (opt == "--sim") {
      if (!take_value()) return false;
      out.sim_model = value;
    } else if (opt == "--sim-tilt") {
      if (!take_value()) return false;
      char* end = nullptr;
      // "1.5" passes, while "" and "1.5x" fail through the end check. Writing the range test as
      // !(v >= 0 && v <= 60) also refuses NaN, because every comparison with NaN is false.
      const double v = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || !(v >= 0.0 && v <= 60.0)) {
        error = "--sim-tilt needs arcseconds from 0 to 60";
        return false;
      }
      out.sim_tilt = v;
    } else if (opt == "--scale") {
      if (!take_value()) return false;
      int n = 0;
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      // Only plain digits that fill the value pass: "3" is accepted, while "3.0", " 3" and "9" are
      // refused.
      if (ec != std::errc() || p != value.data() + value.size() || n < 1 || n > kMaxScale) {
        error = "--scale needs a whole number from 1 to " + std::to_string(kMaxScale);
        return false;
      }
      out.scale = n;
    } else if (opt == "--graphics") {
      if (!take_value()) return false;
      if (!parse_term_graphics(value, out.graphics)) {
        error = "unknown graphics '" + value + "' (use sixel, kitty, cells or auto)";
        return false;
      }
    } else if (int c = port_number(opt, "--com", 4)) {
      if (!take_value()) return false;
      out.com[c - 1] = value;
    } else if (int l = port_number(opt, "--lpt", 3)) {
      if (!take_value()) return false;
      out.lpt[l - 1] = value;
    } else {
      error = "unknown option '" + args[i] + "'";
      return false;
    }
    // Runs after the branch, so "--script=" or an empty following argument is refused for these
    // string options. --frontend and --scale already refuse an empty value through their own
    // parsing.
    if ((opt == "--script" || opt == "--dump-dir" || opt == "--sim" || opt.rfind("--com", 0) == 0 ||
         opt.rfind("--lpt", 0) == 0) &&
        value.empty()) {
      error = "option " + opt + " needs a non-empty value";
      return false;
    }
  }
  // Runs at the end of every call, including each call made for one environment variable, and
  // judges out as a whole.
  if (!out.script.empty() && out.frontend != FrontEndKind::Headless) {
    error = "--script needs --headless";
    return false;
  }
  return true;
}

bool options_from_environment(EnvLookup lookup, HostOptions& out, std::string& error) {
  // Each variable stands for the option of the same name, so that one parser
  // judges both.
  struct Var {
    const char* name;
    const char* option;
  };
  constexpr Var kVars[] = {
      {"TARVEK_FRONTEND", "--frontend"}, {"TARVEK_COM1", "--com1"}, {"TARVEK_COM2", "--com2"},
      {"TARVEK_COM3", "--com3"},         {"TARVEK_COM4", "--com4"}, {"TARVEK_LPT1", "--lpt1"},
      {"TARVEK_LPT2", "--lpt2"},         {"TARVEK_LPT3", "--lpt3"}, {"TARVEK_SIM", "--sim"},
      {"TARVEK_SCALE", "--scale"},       {"TARVEK_GRAPHICS", "--graphics"},
  };
  for (const auto& v : kVars) {
    const char* value = lookup(v.name);
    // An unset or empty variable is skipped, whereas an empty command-line value for the same
    // option is refused.
    if (!value || !*value) continue;
    std::string why;
    // The first bad variable stops the rest, and the message is prefixed with NAME=value so the
    // user can see which variable was wrong.
    if (!parse_options({v.option, value}, out, why)) {
      error = std::string(v.name) + "=" + value + ": " + why;
      return false;
    }
  }
  return true;
}

// The ranges given here (scale 1..8, tilt 0..60) repeat the checks in parse_options, so a change
// to either must be made in both.
std::string help_text() {
  return
      "Usage: tarvek [OPTION]...\n"
      "Controls cooled astronomical CCD cameras and processes their images.\n"
      "The program keeps its settings in tarvek.cfg, path.cfg and filter.cfg in the\n"
      "working directory; these options only choose how it is shown and where its\n"
      "ports lead.\n"
      "\n"
      "  --frontend window|terminal|headless\n"
      "                     how the PC screen is shown (default: window when a display\n"
      "                     is available, else terminal)\n"
      "  --headless         the same as --frontend headless\n"
      "  --script FILE      headless: type the keys of the key script FILE\n"
      "  --dump-dir DIR     headless: where <Dump NAME> and final.txt are written\n"
      "                     (default: the working directory)\n"
      "  --com1 .. --com4 DEVICE\n"
      "                     serial port COM1..COM4 (default /dev/ttyS0 .. /dev/ttyS3)\n"
      "  --lpt1 .. --lpt3 DEVICE\n"
      "                     parallel port LPT1..LPT3, a ppdev device; for printing\n"
      "                     also a character device, a file or '|command'\n"
      "                     (default /dev/parport0 .. /dev/parport2)\n"
      "  --sim MODEL        attach the built-in simulated camera MODEL to COM1 (serial\n"
      "                     models, e.g. QM-3) or to LPT1 (parallel models, e.g. QM-7)\n"
      "  --sim-tilt ARCSEC  the simulated parallel camera's star wanders this many\n"
      "                     arcseconds (RMS) at a few hertz, as the air moves it\n"
      "  --scale N          window: N screen pixels per PC pixel (1..8)\n"
      "  --graphics sixel|kitty|cells|auto\n"
      "                     terminal: how graphics screens are drawn: as sixel images,\n"
      "                     through the kitty graphics protocol (both at full\n"
      "                     resolution, over ssh too) or as coloured character cells.\n"
      "                     Default: ask the terminal what it can show; a window when\n"
      "                     it shows no pictures and a display is at hand, else cells.\n"
      "                     Headless with sixel: <Dump NAME> also writes DIR/NAME.six\n"
      "  --help             show this text\n"
      "\n"
      "The environment can set the same: TARVEK_FRONTEND, TARVEK_COM1..TARVEK_COM4,\n"
      "TARVEK_LPT1..TARVEK_LPT3, TARVEK_SIM, TARVEK_SCALE, TARVEK_GRAPHICS; options win\n"
      "over them.\n"
      "\n"
      "Keys: Ctrl-C (terminal) or Ctrl+Pause / Ctrl+C (window) is Ctrl-Break: the\n"
      "program stops at once without saving its configuration. In the window F12\n"
      "saves a PNG screenshot into the working directory.\n"
      "\n"
      "Key script: every character is typed as that key (line ends are ignored, a\n"
      "blank types Space). Tokens: <Enter> <Esc> <Tab> <Shift-Tab> <Backspace> <Del>\n"
      "<Ins> <Home> <End> <PgUp> <PgDn> <Up> <Down> <Left> <Right> <Ctrl-Left>\n"
      "<Ctrl-Right> <Ctrl-Up> <Ctrl-Down> <Ctrl-Home> <Ctrl-End> <Ctrl-PgUp>\n"
      "<Ctrl-PgDn> <Ctrl-A>..<Ctrl-Z> <F1>..<F12> <Alt-A>..<Alt-Z> <Alt-0>..<Alt-9>\n"
      "<Space> <Ctrl-Break> <Lt> (a literal <), <Wait MS>, <WaitFor TEXT> (at most\n"
      "120 s, then the run ends with status 3), <Dump NAME> (DIR/NAME.txt, and\n"
      "DIR/NAME.png while a graphics screen is up), <Click X Y> (the selecting mouse\n"
      "button at text column X, row Y counted from 1, or at pixel X, Y counted from 0\n"
      "on a graphics screen). Keys, dumps and clicks wait until the program has taken\n"
      "the earlier keys and waits for input. When the script is used up and the\n"
      "program still runs 10 s later, DIR/final.txt is written and the program is\n"
      "stopped as by Ctrl-Break, exit status 3.\n"
      "\n"
      "Terminals: the screen needs 80 x 25 characters (a larger terminal shows it in\n"
      "the middle; a smaller one is asked to grow). Alt works as Esc-prefixed keys,\n"
      "8-bit meta or xterm's default; without colour (TERM=vt100, NO_COLOR set) the\n"
      "monochrome scheme shows selections in reverse video and bold.\n"
      "\n"
      "Exit status: 0 when the program ends, 1 when no front end can start, 2 for bad\n"
      "options, 3 when a headless run had to be stopped.\n";
}

}  // namespace frontend
