/*
 * Tests ButtonRelay, which forwards presses and releases to a callback. When a tap is very short,
 * it holds the release back until a tick reaches kMinHoldMs after the press, so the tap still
 * shows as a held button. Presses on buttons outside the driver's range, such as 3 and -1, are
 * dropped.
 */
#include "frontend/button_relay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace frontend {
namespace {

struct Recorder {
  std::vector<std::string> events;
  // The lambda captures this, so a copied or moved Recorder would still record into the original.
  ButtonRelay relay{[this](int b, bool down) { events.push_back(std::to_string(b) + (down ? " down" : " up")); }};
};

TEST(ButtonRelayTest, ATapIsHeldLongEnoughToBeSeen) {
  Recorder r;
  r.relay.down(0, 1000);
  r.relay.up(0, 1003);
  EXPECT_EQ(r.events, std::vector<std::string>{"0 down"});
  r.relay.tick(1000 + ButtonRelay::kMinHoldMs - 1);
  EXPECT_EQ(r.events.size(), 1u);
  r.relay.tick(1000 + ButtonRelay::kMinHoldMs);
  EXPECT_EQ(r.events, (std::vector<std::string>{"0 down", "0 up"}));
  r.relay.tick(5000);
  EXPECT_EQ(r.events.size(), 2u);  // released once only
}

TEST(ButtonRelayTest, AnOrdinaryClickPassesAtOnce) {
  Recorder r;
  r.relay.down(1, 0);
  r.relay.up(1, 150);
  EXPECT_EQ(r.events, (std::vector<std::string>{"1 down", "1 up"}));
}

TEST(ButtonRelayTest, QuickDoubleTapGivesTwoClicks) {
  Recorder r;
  r.relay.down(0, 0);
  r.relay.up(0, 5);
  // The second press first sends the held release of the first tap, so the order stays down, up,
  // down.
  r.relay.down(0, 20);
  r.relay.up(0, 25);
  r.relay.tick(20 + ButtonRelay::kMinHoldMs);
  EXPECT_EQ(r.events, (std::vector<std::string>{"0 down", "0 up", "0 down", "0 up"}));
}

TEST(ButtonRelayTest, ButtonsOutsideTheDriverAreIgnored) {
  Recorder r;
  r.relay.down(3, 0);
  r.relay.up(-1, 0);
  EXPECT_TRUE(r.events.empty());
}

}  // namespace
}  // namespace frontend
