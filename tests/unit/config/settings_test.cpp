/*
 * Checks the default values of the Settings and LinkState records, and the small accessors over
 * them, without touching any file.
 */
#include <gtest/gtest.h>

#include "core/settings.h"
#include "core/link_state.h"

namespace tarvek {
namespace {

TEST(SettingsDefaults, ArraysHoldOneValuePerCameraAndPerSet) {
  Settings s;
  for (int16_t v : s.ABG_rate) EXPECT_EQ(v, 2);
  for (int16_t v : s.Resolution_mode) EXPECT_EQ(v, 3);
  for (double v : s.Cal_factor) EXPECT_DOUBLE_EQ(v, 2000.0);
  EXPECT_EQ(s.Max_move, (PerSet<double>{1000.0, 1000.0, 4000.0}));
  EXPECT_EQ(s.Min_move, (PerSet<double>{20.0, 20.0, 0.0}));
  // Each Move row defaults to its own direction index in every tracking set, so Move[2][1] is 2.
  for (int d = 0; d < kRelayDirections; ++d)
    for (int set = 0; set < kTrackingSets; ++set) EXPECT_EQ(s.Move[d][set], d);
}

TEST(SettingsDefaults, RelayAccessorsFollowRelayOrder) {
  Settings s;
  const double dirs[] = {-90.0, 0.0, 90.0, 180.0};
  // Relay index 0 to 3 maps to Xplus, Xminus, Yplus and Yminus, for directions as for speeds.
  for (int relay = 0; relay < 4; ++relay) {
    EXPECT_DOUBLE_EQ(relay_dir(s, relay, 1), dirs[relay]);
    relay_speed(s, relay, 2) = relay + 0.5;
  }
  EXPECT_DOUBLE_EQ(s.Xplus_speed[2], 0.5);
  EXPECT_DOUBLE_EQ(s.Xminus_speed[2], 1.5);
  EXPECT_DOUBLE_EQ(s.Yplus_speed[2], 2.5);
  EXPECT_DOUBLE_EQ(s.Yminus_speed[2], 3.5);
}

TEST(SettingsDefaults, LinkRecordDefaults) {
  LinkState l;
  EXPECT_EQ(l.type, LinkType::None);
  EXPECT_EQ(l.baud_index, 5);
  EXPECT_EQ(l.com_base, (std::array<int16_t, 4>{0x3F8, 0x2F8, 0x3E8, 0x2E8}));
  EXPECT_EQ(l.com_irq, (std::array<int16_t, 4>{4, 3, 4, 3}));
}

TEST(SettingsAccessors, AnnunciatorAndLinkTypeReadTheLiveRecords) {
  Settings saved = settings();
  LinkType saved_type = link_state().type;
  settings().Annunciator_on = 1;
  link_state().type = LinkType::Serial;
  EXPECT_TRUE(annunciator_on());
  // configured_link_type reports Serial as 2.
  EXPECT_EQ(configured_link_type(), 2);
  // The records are global, so they are restored before the last check, which then reads the
  // restored record.
  settings() = saved;
  link_state().type = saved_type;
  EXPECT_FALSE(annunciator_on());
}

}  // namespace
}  // namespace tarvek
