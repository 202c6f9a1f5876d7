// Waiting without spinning, Ctrl-Break, and the few host services that sit
// outside the emulated PC (printing to standard output when the program ends).
//
// The program's thread waits for events: a key, a mouse change, bytes that
// arrived on a serial port, a break. Whoever makes one happen signals it, from
// any thread or from a signal handler, and a waiting program wakes at once.
// A loop that waits for time rather than for an event sleeps until its next
// deadline or an event, whichever comes first; nothing sleeps a fixed time in
// the hope that something has happened meanwhile.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

namespace pc {

// A deadline that never comes (wait for an event only).
inline constexpr uint64_t kNoDeadline = ~uint64_t{0};

// Wakes the program's thread if it waits (or makes its next wait return at
// once). Cheap; safe from any thread and from a signal handler.
void signal_event();
// Waits until the monotonic clock reaches deadline_ms or an event is
// signalled, whichever comes first, and runs a pending Ctrl-Break. Returns at
// once when the deadline has passed. On a test clock (one that does not wait
// for events) time passes by one step instead: 1 ms, or 4 ms once quiet.
void wait_event_until(uint64_t deadline_ms);
// Called by polling loops that found nothing new: waits until the BIOS tick
// count moves on or an event arrives (on a test clock: one step, as above).
void idle();
// Something happened (a key, a mouse move, a byte on a port): signals an
// event, and on a test clock keeps the steps of the waits short for a while.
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
