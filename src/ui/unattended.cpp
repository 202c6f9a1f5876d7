/*
 * Holds the unattended flag and the latest alert text as file-level state; nobody_to_answer holds
 * only while the flag is set and no key waits.
 */
#include "ui/unattended.h"

#include "pc/keyboard.h"

namespace tarvek {

namespace {
bool g_unattended = false;
std::string g_last_alert;
}  // namespace

void set_unattended(bool on) { g_unattended = on; }
bool unattended() { return g_unattended; }
bool nobody_to_answer() { return g_unattended && !pc::keyboard().key_available(); }

const std::string& last_alert_text() { return g_last_alert; }
void note_alert_text(const std::string& text) { g_last_alert = text; }

}  // namespace tarvek
