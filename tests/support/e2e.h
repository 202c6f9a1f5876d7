// Runs the built tarvek program headless for end-to-end tests: a fresh
// working folder, a key script, extra host options, a time limit; gives back
// the exit status, what was printed and the screens the script dumped.
//
//   e2e::RunResult r = e2e::run_script("<WaitFor Status><Dump start><Alt-X>");
//   EXPECT_EQ(r.exit_status, 0);
//   EXPECT_NE(r.screen("start").find("Data Buffer"), std::string::npos);
//
// <Click X Y> counts text columns and rows from 1 (as the screen layout does)
// and graphics pixels from 0.
#pragma once
#include <filesystem>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace e2e {

struct RunOptions {
  std::string script;                        // key script text (written to a file for --script)
  std::vector<std::string> args;             // further host options, e.g. {"--sim", "QM-3"}
  std::map<std::string, std::string> files;  // files put into the working folder first (name -> content)
  std::map<std::string, std::string> env;    // extra environment variables
  int timeout_seconds = 60;                  // then the program is killed (timed_out set)
  // Run in this existing folder instead of a fresh one (a second run over the
  // files a first one left); the folder is not removed afterwards.
  std::filesystem::path work_dir;
};

class RunResult {
 public:
  RunResult() = default;
  RunResult(RunResult&&) noexcept;
  RunResult& operator=(RunResult&&) noexcept;
  ~RunResult();  // removes a fresh working folder unless TARVEK_E2E_KEEP is set

  int exit_status = -1;  // the program's exit status; -1 when it was killed
  bool timed_out = false;
  std::string out;  // standard output
  std::string err;  // standard error
  std::filesystem::path dir;  // the working folder (also where dumps go)

  // DIR/NAME.txt of <Dump NAME> (or "final"); empty when there is none.
  std::string screen(const std::string& name) const;
  // The same split into its 25 rows.
  std::vector<std::string> screen_rows(const std::string& name) const;
  // DIR/NAME.png when the dump had a graphics screen.
  bool has_png(const std::string& name) const;
  std::filesystem::path png(const std::string& name) const { return dir / (name + ".png"); }
  // Any file the program left in the working folder; empty when missing.
  std::string file(const std::string& name) const;

  // Keeps the working folder after this result is gone (for a later run with
  // RunOptions::work_dir; the caller removes it).
  void keep_dir() { owns_dir_ = false; }

 private:
  friend RunResult run_tarvek(const RunOptions& options);
  bool owns_dir_ = false;
};

// A PNG as 0xAARRGGBB pixels; false when it cannot be read.
bool read_png(const std::filesystem::path& path, int& width, int& height, std::vector<uint32_t>& pixels);
// Share of the pixels of a PNG snapshot brighter than a grey level; -1 when
// it cannot be read.
inline double bright_share(const std::filesystem::path& png, int level) {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  if (!read_png(png, w, h, px) || px.empty()) return -1;
  size_t bright = 0;
  for (uint32_t p : px)
    if (static_cast<int>((p >> 8) & 0xFF) > level) ++bright;
  return static_cast<double>(bright) / static_cast<double>(px.size());
}

// The tarvek binary under test (TARVEK_BINARY, or $TARVEK_BIN when set).
std::string binary();

RunResult run_tarvek(const RunOptions& options);

// Convenience: only a script.
RunResult run_script(const std::string& script, int timeout_seconds = 60);

}  // namespace e2e
