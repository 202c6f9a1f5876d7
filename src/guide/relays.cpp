/*
 * Turns guide corrections into relay pulses sent with the camera's Activate Relay command or, with
 * the AO set in force, into moves of the adaptive-optics position. pulse_relay rounds seconds to
 * hundredths and picks the path: the AO drive's move function, the locally kept AO position, or a
 * five-slot duration array handed to activate_relays, which polls until the relays are idle. The
 * AO position and drive live in this file and are shared by pulse_relay and centre_ao_output.
 */
#include "guide/relays.h"

#include <cmath>

#include "camera/exposure.h"
#include "core/program.h"
#include "core/settings.h"
#include "pc/clock.h"
#include "pc/idle.h"

namespace tarvek {

namespace {

// Get Activity Status kind of the relays: the bits of those still closed.
constexpr int kRelayStatus = 13;
constexpr int kAoPauseMs = 100;

AoOutput g_ao;
AoDrive g_ao_drive;

// Durations of all zero open every relay, so no relay stays closed after a failed or aborted poll.
void open_all_relays() {
  std::array<uint16_t, kRelaySlots> none{};
  camera_command(CameraCommand::ActivateRelay, none);
}

}  // namespace

std::string_view relay_name(int relay) {
  static constexpr std::string_view kNames[] = {"Plus X", "Minus X", "Plus Y", "Minus Y", "Alarm"};
  // Covers kNoRelay (-1) as well as any index past the auxiliary output.
  if (relay < 0 || relay >= kRelaySlots) return "-None-";
  return kNames[relay];
}

std::string_view active_dirs_name(int dirs) {
  static constexpr std::string_view kNames[] = {"All", "None", "X Only", "Y Only"};
  return dirs >= 0 && dirs < 4 ? kNames[dirs] : "None";
}

int active_set() {
  int set = settings().Active_set;
  // An out-of-range Active_set falls back to set 0, keeping per-set indexing within kTrackingSets.
  return set >= 0 && set < kTrackingSets ? set : 0;
}

AoOutput& ao_output() { return g_ao; }
void centre_ao_output() {
  // With a drive installed, centring is left to it and g_ao is not touched.
  if (g_ao_drive.centre) {
    g_ao_drive.centre();
    return;
  }
  g_ao = AoOutput{};
}
void set_ao_drive(AoDrive drive) { g_ao_drive = drive; }

// Rounds to the nearest hundredth: 0.126 s gives 12.6 + 0.5, so 13.
int pulse_hundredths(double seconds) { return static_cast<int>(seconds * 100.0 + 0.5); }

CameraError activate_relays(const std::array<uint16_t, kRelaySlots>& hundredths) {
  CameraError e = camera_command(CameraCommand::ActivateRelay, hundredths);
  if (e != err::kNoError) return e;
  for (;;) {
    int32_t status = 0;
    e = poll_status(kRelayStatus, status);
    // Esc is treated like an error, so an abort also opens every relay.
    if (e == err::kNoError && esc_pending()) e = err::kUserAbort;
    if (e != err::kNoError) {
      open_all_relays();
      return e;
    }
    // Status 0 means no relay is still closed.
    if (status == 0) return err::kNoError;
    pc::idle();
  }
}

CameraError pulse_relay(int relay, double seconds, bool wait) {
  if (relay < 0 || relay >= kRelaySlots) return err::kNoError;
  int hundredths = pulse_hundredths(seconds);
  // Pulses that round to zero or below do nothing and report success.
  if (hundredths <= 0) return err::kNoError;
  if (active_set() == kAoSet) {
    if (g_ao_drive.move) {
      static constexpr int kDx[4] = {1, -1, 0, 0}, kDy[4] = {0, 0, 1, -1};
      // Only the four motion relays map to AO counts, so the alarm relay is ignored.
      if (relay >= 4) return err::kNoError;
      CameraError e = g_ao_drive.move(kDx[relay] * hundredths, kDy[relay] * hundredths);
      if (e == err::kNoError && wait) pause_ms(kAoPauseMs);
      return e;
    }
    switch (relay) {
      // In the kept position one hundredth is one count: a Plus X pulse of 0.25 s moves x from
      // 2048 to 2073.
      case kRelayPlusX: g_ao.x = static_cast<int16_t>(g_ao.x + hundredths); break;
      case kRelayMinusX: g_ao.x = static_cast<int16_t>(g_ao.x - hundredths); break;
      case kRelayPlusY: g_ao.y = static_cast<int16_t>(g_ao.y + hundredths); break;
      case kRelayMinusY: g_ao.y = static_cast<int16_t>(g_ao.y - hundredths); break;
      default: break;
    }
    if (wait) pause_ms(kAoPauseMs);
    return err::kNoError;
  }
  std::array<uint16_t, kRelaySlots> t{};
  // Capped at 65535 hundredths so the value fits its uint16 slot.
  t[static_cast<size_t>(relay)] = static_cast<uint16_t>(std::min(hundredths, 65535));
  return activate_relays(t);
}

void pause_ms(double ms) {
  // The loop re-checks the clock because a wait can return before end.
  uint64_t end = pc::clock().monotonic_ms() + static_cast<uint64_t>(ms);
  while (pc::clock().monotonic_ms() < end) pc::wait_event_until(end);
}

double relay_direction(double dx, double dy) { return vector_angle(dx, dy); }

}  // namespace tarvek
