// Faults on demand: the fault-list syntax and what each fault does to the
// bytes the program receives.
#include <gtest/gtest.h>

#include "sim/faults.h"
#include "sim/wire.h"
#include "sim_client.h"

namespace {

using sim_test::Client;

TEST(SimFaultSpec, ParsesEveryItem) {
  sim::FaultSpec f;
  std::string error;
  ASSERT_TRUE(sim::parse_faults("drop=0.01,corrupt=0.002,nak=0.1,can=0.2,silent=0.05,badlen=0.3,delay=0.4:250,"
                                "unplug=1000-2000,only=7/31,seed=9",
                                f, &error))
      << error;
  EXPECT_DOUBLE_EQ(f.drop, 0.01);
  EXPECT_DOUBLE_EQ(f.corrupt, 0.002);
  EXPECT_DOUBLE_EQ(f.nak, 0.1);
  EXPECT_DOUBLE_EQ(f.can, 0.2);
  EXPECT_DOUBLE_EQ(f.silent, 0.05);
  EXPECT_DOUBLE_EQ(f.badlen, 0.3);
  EXPECT_DOUBLE_EQ(f.delay, 0.4);
  EXPECT_DOUBLE_EQ(f.delay_ms, 250.0);
  EXPECT_TRUE(f.unplugged(1000));
  EXPECT_FALSE(f.unplugged(2000));
  EXPECT_TRUE(f.applies_to(31));
  EXPECT_FALSE(f.applies_to(25));
  EXPECT_EQ(f.seed, 9u);
  ASSERT_TRUE(sim::parse_faults("unplug=5-,powerlow=10-20,babble=30-40", f, &error));
  EXPECT_TRUE(f.unplugged(1u << 30));
  EXPECT_FALSE(f.babbling(29));
  EXPECT_TRUE(f.babbling(30));
  EXPECT_FALSE(f.babbling(40));
  EXPECT_TRUE(f.supply_low(10));
  EXPECT_FALSE(f.supply_low(20));
  ASSERT_TRUE(sim::parse_faults("", f, &error));
  EXPECT_FALSE(f.any());
}

class SimFaultSpecBad : public ::testing::TestWithParam<const char*> {};

TEST_P(SimFaultSpecBad, IsRefusedWithAReason) {
  sim::FaultSpec f;
  std::string error;
  EXPECT_FALSE(sim::parse_faults(GetParam(), f, &error));
  EXPECT_NE(error.find(GetParam()), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, SimFaultSpecBad,
                         ::testing::Values("drop", "drop=2", "nak=-0.1", "jam=0.1", "delay=0.5:x", "unplug=9-3",
                                           "unplug=abc", "powerlow=7", "only=7/x", "seed=-1", "corrupt=",
                                           "babble=5"));

struct ReplyFault {
  const char* spec;
  std::vector<uint8_t> expect;  // exact bytes seen for Get ROM Version
};

class SimReplyFault : public ::testing::TestWithParam<ReplyFault> {};

TEST_P(SimReplyFault, ReplacesTheReply) {
  sim::SerialCameraOptions o;
  o.rom_version = 0x0301;
  o.faults = GetParam().spec;
  sim::SerialCamera cam(o);
  ASSERT_TRUE(cam.faults_ok()) << cam.faults_error();
  Client c{cam};
  EXPECT_EQ(c.command(25), GetParam().expect) << GetParam().spec;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimReplyFault,
    ::testing::Values(ReplyFault{"nak=1", {0x15}}, ReplyFault{"can=1", {0x18}}, ReplyFault{"silent=1", {}},
                      // One byte too many, still with a good sum: A5 19 03 00 01 03 00, sum 0xC5.
                      ReplyFault{"badlen=1", {0xA5, 0x19, 0x03, 0x00, 0x01, 0x03, 0x00, 0xC5, 0x00}},
                      ReplyFault{"nak=1,only=7/31", {0xA5, 0x19, 0x02, 0x00, 0x01, 0x03, 0xC4, 0x00}},
                      ReplyFault{"unplug=0-", {}}));

TEST(SimFaults, DelayedReplyArrivesLater) {
  sim::SerialCameraOptions o;
  o.faults = "delay=1:300";
  sim::SerialCamera cam(o);
  Client c{cam};
  EXPECT_TRUE(c.command(25).empty());
  c.now += 299;
  EXPECT_TRUE(c.drain().empty());
  c.now += 1;
  EXPECT_EQ(c.drain().size(), 8u);
}

TEST(SimFaults, UnpluggedOnlyForItsWindow) {
  sim::SerialCameraOptions o;
  o.faults = "unplug=2000-3000";
  sim::SerialCamera cam(o);
  Client c{cam};
  c.now = 500;
  cam.advance(c.now);  // the windows count from the camera's first look at the clock
  c.now = 2000;
  EXPECT_EQ(c.command(25).size(), 8u);
  c.now = 3000;
  EXPECT_TRUE(c.command(25).empty());
  c.now = 3500;
  EXPECT_EQ(c.command(25).size(), 8u);
}

TEST(SimFaults, BabblingDeviceTalksAtItsRateAndHearsNothing) {
  sim::SerialCameraOptions o;
  o.faults = "babble=1000-3000";
  sim::SerialCamera cam(o);
  Client c{cam};
  cam.advance(c.now);
  EXPECT_EQ(c.command(25).size(), 8u);  // before the window: a camera
  EXPECT_FALSE(cam.next_ready_ms() && *cam.next_ready_ms() < c.now + 1000);
  c.now += 1000;
  EXPECT_EQ(cam.next_ready_ms(), c.now);
  // While it lasts: a byte every 1.04 ms at 9600 baud, none of them a frame
  // start or an acknowledgement, and no reply to a request.
  std::vector<uint8_t> got = c.command(25);
  for (int i = 0; i < 500; ++i) {
    c.now += 2;
    auto more = c.drain();
    got.insert(got.end(), more.begin(), more.end());
  }
  EXPECT_NEAR(static_cast<double>(got.size()), 1000.0 / 1.0417, 3.0);
  for (uint8_t b : got) {
    ASSERT_NE(b, 0xA5);
    ASSERT_NE(b, 0x06);
    ASSERT_NE(b, 0x15);
    ASSERT_NE(b, 0x18);
  }
  c.now += 1100;  // past the window
  c.drain();
  EXPECT_EQ(c.command(25).size(), 8u);
}

TEST(SimFaults, DroppedAndCorruptedBytesAtTheirRate) {
  sim::SerialCameraOptions o;
  o.faults = "drop=0.1,only=31";
  o.seed = 11;
  sim::SerialCamera cam(o);
  Client c{cam};
  // A raw line of 1000 pixels: about a tenth of its 2006 bytes go missing.
  // The request's own bytes may be lost too; then nothing or a NAK comes back.
  size_t got = 0, sent = 0;
  for (int i = 0; i < 40; ++i) {
    c.wait_ms(200);
    const auto r = c.command(31, {0, 0, 0, 1000});
    if (r.size() < 100) continue;
    got += r.size();
    sent += 2006;
  }
  ASSERT_GT(sent, 0u);
  EXPECT_NEAR(static_cast<double>(got) / sent, 0.9, 0.03);

  sim::SerialCameraOptions k;
  k.faults = "corrupt=1";
  sim::SerialCamera noisy(k);
  Client n{noisy};
  // Every byte of the request has a bit flipped: the camera hears no packet.
  EXPECT_TRUE(n.command(25).empty());
}

TEST(SimFaults, FastRatesGarbleLongLinesButNotShortReplies) {
  sim::SerialCameraOptions o;
  o.corrupt_above_baud = 57600;
  sim::SerialCamera cam(o);
  Client c{cam};
  c.command(26, {0xC200, 0x0001});
  cam.host_line_rate(115200);
  int good_lines = 0, good_short = 0;
  for (int i = 0; i < 20; ++i) {
    const auto line = c.command(31, {0, static_cast<uint16_t>(i), 0, 192});
    const uint16_t sum = sim::frame_checksum(line.data(), line.size() - 2);
    good_lines += line.size() == 390 && line[388] == (sum & 0xFF) && line[389] == (sum >> 8);
    good_short += Client::data_of(c.command(25)).size() == 2;
  }
  EXPECT_LT(good_lines, 10);
  EXPECT_EQ(good_short, 20);
}

TEST(SimFaults, SupplySagsForItsWindow) {
  sim::SerialCameraOptions o;
  o.faults = "powerlow=60000-";
  sim::SerialCamera cam(o);
  Client c{cam};
  cam.advance(c.now);
  const auto flag = [&] { return Client::word(Client::data_of(c.command(32)), 6); };
  EXPECT_EQ(flag(), 0);
  c.wait_ms(60000);
  EXPECT_EQ(flag(), 1);
  EXPECT_TRUE(cam.firmware().cooler().power_low());
}

TEST(SimFaults, BadFaultListIsReported) {
  sim::SerialCameraOptions o;
  o.faults = "nak=lots";
  sim::SerialCamera cam(o);
  EXPECT_FALSE(cam.faults_ok());
  EXPECT_NE(cam.faults_error().find("nak=lots"), std::string::npos);
}

}  // namespace
