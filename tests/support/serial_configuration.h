// The three configuration files of a program set to the serial link on COM1,
// written by the program's own configuration code, for end-to-end runs.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/settings.h"
#include "core/link_state.h"
#include "pc/dosfs.h"

namespace testing_support {

inline std::map<std::string, std::string> serial_configuration(int baud_choice = 0) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("tarvek-serial-cfg-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path here = fs::current_path();
  fs::current_path(dir);
  pc::start_in_host_directory();
  tarvek::settings() = tarvek::Settings{};
  tarvek::link_state() = tarvek::LinkState{};
  tarvek::link_state().type = tarvek::LinkType::Serial;
  tarvek::link_state().com_port = 0;
  tarvek::link_state().baud_choice = static_cast<int16_t>(baud_choice);
  tarvek::save_configuration();
  fs::current_path(here);
  pc::start_in_host_directory();
  std::map<std::string, std::string> files;
  for (const char* name : {"tarvek.cfg", "path.cfg", "filter.cfg"}) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    files[name] = s.str();
  }
  fs::remove_all(dir);
  tarvek::link_state() = tarvek::LinkState{};
  return files;
}

}  // namespace testing_support
