// The three configuration files of a program set to the parallel link on
// LPT1, as a user's copy would read: the serial set-up's files with the
// interface line (and, when asked, every camera's resolution) changed.
#pragma once
#include <map>
#include <string>

#include "support/serial_configuration.h"

namespace testing_support {

// resolution: the "Resolution_mode" of every camera (0 High, 1 Medium, 2 Low, 3 Auto).
inline std::map<std::string, std::string> parallel_configuration(int resolution = 3) {
  std::map<std::string, std::string> files = serial_configuration();
  std::string& main = files["tarvek.cfg"];
  main.replace(main.find("Com_type = 2"), 12, "Com_type = 1");
  const std::string modes = "Resolution_mode = 3 3 3 3 3 3 3 3 3 3 3 3 3 3";
  std::string chosen = "Resolution_mode =";
  for (int i = 0; i < 14; ++i) chosen += " " + std::to_string(resolution);
  main.replace(main.find(modes), modes.size(), chosen);
  return files;
}

}  // namespace testing_support
