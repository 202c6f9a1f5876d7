// Running the program's commands: the guards each needs first, then the
// handler a module registered; a command without one tells the user it is
// not available. The menus, their items and the global Alt keys.
#pragma once
#include <cstdint>
#include <string>

#include "core/registry.h"

namespace tarvek {



// Runs a command: its guards, then its handler; "%s is not available in this
// version." when it has none.
void run_command(Command c);
// The name the user knows the command by.
std::string command_name(Command c);
// "%s is not available in this version." for a feature not built yet.
void not_available(const std::string& name);

// Guards of the command handlers.
bool ensure_link();
bool need_image();
bool need_monochrome();

// The global Alt-key table: true when the key word is one of its keys.
bool is_global_alt_key(uint16_t key_word);
// Runs the command of an Alt key of the table.
void run_alt_key(uint16_t key_word);

// The menu of title i (0 "*" .. 8 "AO"): builds its pull-down, runs it and
// dispatches; returns the pull-down's result (the item, or -1 .. -5).
int run_menu(int title);

// The built-in commands.
void command_about();
void command_exit();
void command_filter_upgrade();

}  // namespace tarvek
