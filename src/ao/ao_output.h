// The AO unit's position: two 12-bit values (2048 straight through) sent
// through a D/A card at an I/O port or through the parallel camera's driver,
// always kept within the swing around the centre.
#pragma once
#include <cstdint>
#include <string>

#include "link/camera_command.h"

namespace tarvek {

inline constexpr int kAoCentre = 2048;

// The lowest and highest value of an axis with the "DA_swing" setting.
int ao_low();
int ao_high();
// The value as a percentage of the range, for display.
int ao_percent(int value);

// Sends x, y as they are: a word to port DA_address + 4 and + 6, then a byte
// read from + 3 with a card set; else the parallel driver's AO position
// command. Remembers the values.
CameraError ao_output(int x, int y);
// Clamps both to the range and sends them.
CameraError ao_set(int x, int y);
// Adds to the position, clamps and sends.
CameraError ao_move(int dx, int dy);
// Both axes to 2048, then a pause for the mirror to settle.
CameraError ao_centre();

// Tracking parameter set 2 while "AO" is on, else set 0.
void ao_select_set();

// Why the D/A card could not be used (after ao_output failed with
// kDaCardMissing), to be shown to the user.
inline constexpr CameraError kDaCardMissing = -47;
const std::string& da_card_error();
// The text shown for an AO output failure ("" for none).
std::string ao_error_text(CameraError e);

// The AO moves of the guiding relays (pulses with set 2 in force).
void connect_ao_drive();

}  // namespace tarvek
