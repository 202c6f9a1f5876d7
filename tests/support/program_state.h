// Every test starts from the program as it is right after start-up wiring:
// the modules registered as the program registers them, and every module's
// state at its initial value. Fixtures call reset_program_state() first and
// change only what their case needs.
#pragma once

namespace testing_support {

void reset_program_state();

}  // namespace testing_support
