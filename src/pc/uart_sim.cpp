// The built-in camera simulator behind a COM port.
#include "pc/uart.h"

namespace pc {

std::unique_ptr<SerialBackend> make_simulator_backend(const std::string&) { return nullptr; }

}  // namespace pc
