// Host side of the program: host options, the front end that shows the PC's
// screen and feeds its keyboard, and the camera attachments.
#pragma once

namespace frontend {

// Parses the host options, starts the chosen front end and runs the program.
// Returns the process exit status.
int run(int argc, char** argv);

}  // namespace frontend
