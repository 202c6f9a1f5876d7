#include "frontend/frontend.h"

#include "core/program.h"
#include "pc/dosfs.h"
#include "pc/idle.h"

namespace frontend {

int run(int argc, char** argv) {
  (void)argc;
  (void)argv;
  pc::install_sigint();
  pc::start_in_host_directory();
  return tarvek::program_main();
}

}  // namespace frontend
