// The loopback test of a serial port.
#include <cstdio>

#include "core/link_state.h"
#include "link/serial_link.h"
#include "pc/clock.h"

namespace tarvek {

namespace {
constexpr int kLoopbackBytes = 161;
constexpr int kLoopbackByteGapMs = 1;
constexpr int kLoopbackSettleMs = 50;
}  // namespace

std::string loopback_test() {
  LinkState& ls = link_state();
  int16_t saved = ls.baud_index;
  // Auto (baud_choice 0) is tested at index 1, the 115200 entry, not at the 9600 Auto runs at; any
  // other choice is tested at its own rate.
  ls.baud_index = ls.baud_choice ? ls.baud_choice : 1;
  int rate_index = ls.baud_index;
  open_link(static_cast<int>(LinkType::Serial));
  // Reopening applies the test rate; clearing the ring and the error bits keeps old bytes and
  // faults out of the result.
  rx_reset();
  take_errors();
  for (int i = 0; i < kLoopbackBytes; ++i) {
    tx_put(static_cast<uint8_t>(i));
    pc::clock().sleep_ms(kLoopbackByteGapMs);
  }
  pc::clock().sleep_ms(kLoopbackSettleMs);
  int good = 0;
  // Counts how many bytes came back in order 0, 1, 2, ...; the first missing or wrong byte ends
  // the count.
  while (good < kLoopbackBytes && rx_available()) {
    if (rx_get() != good) break;
    ++good;
  }
  bool passed = take_errors() == 0 && good == kLoopbackBytes;
  char text[300];
  std::snprintf(text, sizeof text, "Loopback communications test %s at %s baud on COM %1d.%s",
                passed ? "PASSED" : "FAILED", std::string(baud_rate(rate_index).choice_text).c_str(),
                ls.com_port + 1,
                passed ? ""
                       : " Are you sure the camera is disconnected and you jumpered together the "
                         "PC's serial pins 2 and 3?\a");
  // Restores the user's rate and reopens the link, then drops any errors and bytes the test left
  // behind.
  ls.baud_index = saved;
  open_link(static_cast<int>(LinkType::Serial));
  take_errors();
  rx_reset();
  return text;
}

}  // namespace tarvek
