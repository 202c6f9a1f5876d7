// Unattended running: nobody is at the keyboard. Every modal wait that finds
// no key and no mouse action waiting answers as if Esc had been typed, so
// an alert, a question or a form never waits forever (automated checks of
// other modules run this way). Keys already in the keyboard are used first.
#pragma once
#include <string>

namespace tarvek {

void set_unattended(bool on);
bool unattended();
// True when a wait should give up now: unattended and no key waiting.
bool nobody_to_answer();

// The text of the most recent AlertBox (for automated checks).
const std::string& last_alert_text();
void note_alert_text(const std::string& text);

}  // namespace tarvek
