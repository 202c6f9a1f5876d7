// Waiting without spinning, Ctrl-Break, and the few host services that sit
// outside the emulated PC (printing to standard output when the program ends).
#pragma once
#include <functional>
#include <string_view>

namespace pc {

// Called by every polling loop that found nothing new: lets about a millisecond
// pass (on the fake clock, advances it) and runs a pending Ctrl-Break.
void idle();
// Something happened (a key, a mouse move, a byte on a port): idle() stays
// short for a while so that the program answers promptly, and rests longer
// once everything has been quiet.
void note_activity();

// Ctrl-Break. The handler runs at the next poll point (idle, a key test, a tick
// read) on the program's own thread, like the DOS break check at a system call.
using BreakHandler = void (*)();
void install_break_handler(BreakHandler h);
void request_break();     // from SIGINT or the front end's Ctrl-Break key
bool break_requested();
void check_break();       // runs the handler when a break is pending
void install_sigint();    // route SIGINT to request_break

// Front ends register what must happen before text goes to standard output
// (leave curses, close the window). Run once, in reverse order of registration.
void add_leave_screen_hook(std::function<void()> hook);
void leave_screen();
// Text the program prints to standard output when it ends.
void console_print(std::string_view text);

// Ends the process after leave_screen(), with the given status.
[[noreturn]] void terminate_process(int status);

}  // namespace pc
