/*
 * Reads the host options, the environment first and then the command line into the same options,
 * checks them, sets up the port, simulator and printer factories, picks a front end and runs the
 * session on it. Bad options return kExitUsage with a message on stderr, a front end that cannot
 * open returns 1, and otherwise the session's result is returned. Signal handlers are installed
 * only after a front end exists.
 */
#include "frontend/frontend.h"

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontend/headless.h"
#include "frontend/options.h"
#include "frontend/terminal.h"
#include "frontend/window.h"
#include "pc/dosfs.h"
#include "pc/host_ports.h"
#include "pc/idle.h"
#include "pc/port_printer.h"
#include "frontend/sim_backend.h"
#include "sim/models.h"

namespace frontend {

namespace {
constexpr int kExitNoFrontEnd = 1;

// The handler only requests a break; the program notices it as it does Ctrl-Break.
void on_hangup(int) { pc::request_break(); }

// A closed terminal or a polite kill ends the program as Ctrl-Break does.
void install_stop_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_hangup;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "tarvek: %s\nTry 'tarvek --help' for the host options.\n", message.c_str());
  return kExitUsage;
}

// Reads the whole file in binary; false when it cannot be opened or a read fails.
bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return !in.bad();
}

// Only named ports are set, numbered from 1 (index 0 is port 1); the simulator model, tilt and
// host factories are set every time.
void apply_ports(const HostOptions& o) {
  for (int i = 0; i < pc::kComPorts; ++i)
    if (!o.com[i].empty()) pc::set_com_device(i + 1, o.com[i]);
  for (int i = 0; i < pc::kLptPorts; ++i)
    if (!o.lpt[i].empty()) pc::set_lpt_device(i + 1, o.lpt[i]);
  pc::set_sim_model(o.sim_model);
  pc::set_sim_tilt(o.sim_tilt);
  pc::set_backend_factory(pc::host_serial_backend);
  pc::set_parallel_backend_factory(pc::host_parallel_backend);
  pc::set_port_printer_factory(pc::open_port_printer);
}

// The one place that picks the front end.
std::unique_ptr<FrontEnd> choose_front_end(const HostOptions& o, std::vector<ScriptItem> script,
                                           const std::string& dump_dir, std::string& error) {
  switch (o.frontend) {
    case FrontEndKind::Headless:
      return make_headless(std::move(script), dump_dir, o.graphics);
    case FrontEndKind::Terminal:
      return make_terminal(o.scale, o.graphics, error);
    case FrontEndKind::Window: {
      auto w = std::make_unique<PcWindow>();
      if (!w->open(PcWindow::Content::Everything, o.scale, error)) return nullptr;
      return make_window_front_end(std::move(w));
    }
    case FrontEndKind::Auto:
      break;
  }
  // Auto prefers a window when a display is named and it opens; a window failure is dropped
  // silently and the terminal's error, if any, is the one reported.
  if (display_named()) {
    auto w = std::make_unique<PcWindow>();
    std::string window_error;
    if (w->open(PcWindow::Content::Everything, o.scale, window_error)) return make_window_front_end(std::move(w));
  }
  return make_terminal(o.scale, o.graphics, error);
}
}  // namespace

int run(int argc, char** argv) {
  // Skips the program name when argc is above 0.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  HostOptions o;
  std::string error;
  if (!options_from_environment([](const char* name) -> const char* { return std::getenv(name); }, o, error))
    return usage_error(error);
  if (!parse_options(args, o, error)) return usage_error(error);
  if (o.help) {
    std::fputs(help_text().c_str(), stdout);
    return 0;
  }

  // An unknown simulator model is rejected with the known names joined by commas.
  if (!o.sim_model.empty() && !sim::find_model(o.sim_model)) {
    std::string known;
    for (const auto& m : sim::sim_models()) known += (known.empty() ? "" : ", ") + m.name;
    return usage_error("no simulated camera model '" + o.sim_model + "' (known: " + known + ")");
  }

  std::vector<ScriptItem> script;
  std::string dump_dir;
  // The key script and dump folder apply only headless; with no dump folder given the current
  // directory is used, and a given one is created first.
  if (o.frontend == FrontEndKind::Headless) {
    if (!o.script.empty()) {
      std::string text;
      if (!read_file(o.script, text)) return usage_error("cannot read the key script " + o.script);
      if (!parse_key_script(text, script, error)) return usage_error(o.script + ": " + error);
    }
    std::error_code ec;
    std::filesystem::path dir = o.dump_dir.empty() ? std::filesystem::current_path(ec) : std::filesystem::path(o.dump_dir);
    if (!o.dump_dir.empty()) std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec))
      return usage_error("cannot use the dump folder " + dir.string());
    // Absolute: the program may change the working directory.
    dump_dir = std::filesystem::absolute(dir, ec).string();
  } else if (!o.dump_dir.empty()) {
    // A dump folder without headless mode is refused rather than ignored.
    return usage_error("--dump-dir needs --headless");
  }
  apply_ports(o);

  // The script is moved into the front end, so it is not used here afterwards.
  std::unique_ptr<FrontEnd> fe = choose_front_end(o, std::move(script), dump_dir, error);
  if (!fe) {
    std::fprintf(stderr, "tarvek: %s\n", error.c_str());
    return kExitNoFrontEnd;
  }
  pc::install_sigint();
  install_stop_signals();
  pc::start_in_host_directory();
  return run_session(*fe);
}

}  // namespace frontend
