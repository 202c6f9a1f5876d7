// The mount's guide relays as the camera drives them, and the tracking
// parameter set in force: which relay moves the star which way and how fast.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "link/camera_command.h"

namespace tarvek {

inline constexpr int kNoRelay = -1;
inline constexpr int kRelayPlusX = 0;
inline constexpr int kRelayMinusX = 1;
inline constexpr int kRelayPlusY = 2;
inline constexpr int kRelayMinusY = 3;
inline constexpr int kRelayAlarm = 4;  // the auxiliary output
inline constexpr int kRelaySlots = 5;

// Parameter sets: relays, a spare, and the adaptive-optics unit.
inline constexpr int kRelaySet = 0;
inline constexpr int kAoSet = 2;

// "Active_dirs" values.
inline constexpr int kDirsAll = 0;
inline constexpr int kDirsNone = 1;
inline constexpr int kDirsXOnly = 2;
inline constexpr int kDirsYOnly = 3;

// "Plus X" .. "Minus Y", "Alarm"; "-None-" for no relay.
std::string_view relay_name(int relay);
// "All", "None", "X Only", "Y Only".
std::string_view active_dirs_name(int dirs);

// The parameter set in force (0..2).
int active_set();

// The adaptive-optics position that pulses move with the AO set in force
// (2048 is the centre of each axis).
struct AoOutput {
  int16_t x = 2048, y = 2048;
};
AoOutput& ao_output();
void centre_ao_output();

// How the position reaches the AO unit, given by the AO module: move adds
// counts to the position (kept within the unit's range) and sends it; centre
// sends 2048, 2048. Unset, the position is only kept.
struct AoDrive {
  CameraError (*move)(int dx, int dy) = nullptr;
  CameraError (*centre)() = nullptr;
};
void set_ao_drive(AoDrive drive);

// Hundredths of a second of a relay pulse of so many seconds.
int pulse_hundredths(double seconds);

// One pulse of one relay; waits until the camera reports the relays idle.
// With the AO set it moves the AO position by the hundredths instead (and
// pauses 100 ms when wait is set). On an error every relay is opened again.
CameraError pulse_relay(int relay, double seconds, bool wait);
// Activate Relay with the five durations (+X, -X, +Y, -Y, auxiliary), then
// polls until the relays are idle; Esc (-1) or any error opens every relay.
CameraError activate_relays(const std::array<uint16_t, kRelaySlots>& hundredths);

// A pause that lets the machine's time pass (the host sleeps meanwhile).
void pause_ms(double ms);

// The direction, in degrees, of a star's motion on the chip.
double relay_direction(double dx, double dy);

}  // namespace tarvek
