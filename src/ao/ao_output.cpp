/*
 * Sets the AO unit's position through a D/A card at the configured port, or through the parallel
 * driver when the port is 0. The last values sent are kept in the shared ao_output() record, so
 * ao_move adds to them and the readouts show them. ao_set and ao_move clamp to the centre ± swing,
 * while ao_output sends values as given. connect_ao_drive hands ao_move and ao_centre to the
 * guiding relays.
 */
#include "ao/ao_output.h"

#include <algorithm>
#include <array>

#include "core/settings.h"
#include "guide/relays.h"
#include "link/parallel_driver.h"
#include "pc/clock.h"
#include "pc/da_card.h"
#include "pc/idle.h"

namespace tarvek {

namespace {

// The card's registers, from its base address.
constexpr int kDaXRegister = 4;
constexpr int kDaYRegister = 6;
constexpr int kDaLatchRegister = 3;
// The mirror settles within this after a jump to the centre.
constexpr int kCentreSettleMs = 100;

// Holds the reason from the last failed da_open, for da_card_error and ao_error_text.
std::string g_da_error;

// The swing is clamped to 0..2047, so the range stays within 1..4095. A swing of 500 gives
// 1548..2548.
int swing() { return std::clamp<int>(settings().DA_swing, 0, kAoCentre - 1); }

// Waits for events until the deadline instead of spinning.
void pause_ms(int ms) {
  const uint64_t end = pc::clock().monotonic_ms() + static_cast<uint64_t>(ms);
  while (pc::clock().monotonic_ms() < end) pc::wait_event_until(end);
}

}  // namespace

int ao_low() { return kAoCentre - swing(); }
int ao_high() { return kAoCentre + swing(); }

// With a swing of 500, 1548 gives 0, 2048 gives 50 and 2548 gives 100. A zero swing shows 50 to
// avoid dividing by zero.
int ao_percent(int value) {
  const int s = swing();
  return s == 0 ? 50 : (value + s - kAoCentre) * 100 / (2 * s);
}

// The stored values change before either send, so they hold the asked position even when the send
// fails.
CameraError ao_output(int x, int y) {
  AoOutput& out = ao_output();
  out.x = static_cast<int16_t>(x);
  out.y = static_cast<int16_t>(y);
  const auto port = static_cast<uint16_t>(settings().DA_address);
  // A port of 0 means no card, and the driver path is used instead.
  if (port != 0) {
    if (!pc::da_open(port, g_da_error)) return kDaCardMissing;
    pc::da_out16(static_cast<uint16_t>(port + kDaXRegister), static_cast<uint16_t>(x));
    pc::da_out16(static_cast<uint16_t>(port + kDaYRegister), static_cast<uint16_t>(y));
    pc::da_in8(static_cast<uint16_t>(port + kDaLatchRegister));
    return err::kNoError;
  }
  // Without a parallel camera the driver has nothing to send it through.
  if (!driver_state().link_up) return driver_status_to_error(drv::kLinkDown);
  const std::array<uint16_t, 2> p = {static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
  return driver_status_to_error(driver_command(dcmd::kAoPosition, p, {}));
}

CameraError ao_set(int x, int y) {
  return ao_output(std::clamp(x, ao_low(), ao_high()), std::clamp(y, ao_low(), ao_high()));
}

CameraError ao_move(int dx, int dy) { return ao_set(ao_output().x + dx, ao_output().y + dy); }

CameraError ao_centre() {
  CameraError e = ao_output(kAoCentre, kAoCentre);
  // A unit that did not get the position has nothing to settle.
  if (e == err::kNoError) pause_ms(kCentreSettleMs);
  return e;
}

// Setting 2 is kAoSet and setting 0 is kRelaySet.
void ao_select_set() { settings().Active_set = settings().AO ? kAoSet : kRelaySet; }

const std::string& da_card_error() { return g_da_error; }

std::string ao_error_text(CameraError e) {
  if (e != kDaCardMissing) return camera_error_text(e);
  char port[8];
  // The port is shown in hex with an "h" suffix.
  std::snprintf(port, sizeof port, "%X", static_cast<unsigned>(static_cast<uint16_t>(settings().DA_address)));
  return std::string("The D/A card at port ") + port + "h cannot be used: " + g_da_error + ".";
}

void connect_ao_drive() { set_ao_drive({ao_move, ao_centre}); }

}  // namespace tarvek
