// tarvek-camsim on a pseudo-terminal for end-to-end tests: started with the
// given options, its terminal's path read from its first line.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace e2e {

// tarvek-camsim on a pseudo-terminal, stopped when the test ends.
class CamSim {
 public:
  explicit CamSim(const std::vector<std::string>& args) {
    std::string exe = (std::filesystem::path(e2e::binary()).parent_path() / "tarvek-camsim").string();
    if (!std::filesystem::exists(exe)) return;
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv = {const_cast<char*>(exe.c_str())};
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[256] = {};
    if (f && std::fgets(line, sizeof line, f)) path_ = line;
    while (!path_.empty() && (path_.back() == '\n' || path_.back() == '\r')) path_.pop_back();
    if (f) std::fclose(f);
  }
  ~CamSim() { stop(); }
  const std::string& path() const { return path_; }
  // Pulls the plug: the camera process goes away.
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  std::string path_;
};

}  // namespace e2e
