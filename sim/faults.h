// Faults on demand, so the program's retry and recovery paths can be tried.
//
// A fault list is a comma-separated list of items:
//   drop=P          each byte, either way, is lost with probability P
//   corrupt=P       each byte, either way, has one bit flipped with probability P
//   nak=P           a request is answered NAK instead of its reply
//   can=P           a request is answered CAN instead of its reply
//   silent=P        a request gets no answer at all
//   badlen=P        a framed reply carries one byte more than it should
//   delay=P:MS      a reply is held back MS milliseconds (MS defaults to 300)
//   unplug=A-B      the camera hears and says nothing from A to B ms after
//                   it first saw the caller's clock (B left out: for good)
//   babble=A-B      from A to B ms, counted the same way, the device hears
//                   nothing and talks without pause at its line rate: bytes
//                   with no frame start, ACK, NAK or CAN among them (a GPS
//                   or modem on the camera's port)
//   powerlow=A-B    the camera's supply sags from A to B ms, counted the same
//                   way: the cooler loses drive and Get Temp Status says so
//   only=C/C/...    the per-request faults (nak, can, silent, badlen, delay)
//                   hit only these command codes
//   seed=N          the faults' own random seed (default: the camera's)
// P is a probability from 0 to 1. Example: "drop=0.001,nak=0.05,only=7/31".
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct FaultSpec {
  double drop = 0.0, corrupt = 0.0;
  double nak = 0.0, can = 0.0, silent = 0.0, badlen = 0.0;
  double delay = 0.0, delay_ms = 300.0;
  uint64_t unplug_from_ms = 0, unplug_to_ms = 0;
  bool unplug = false;
  uint64_t babble_from_ms = 0, babble_to_ms = 0;
  bool babble = false;
  uint64_t power_low_from_ms = 0, power_low_to_ms = 0;
  bool power_low = false;
  std::vector<int> only;
  std::optional<uint64_t> seed;

  bool applies_to(int command) const;
  bool unplugged(uint64_t now_ms) const { return unplug && now_ms >= unplug_from_ms && now_ms < unplug_to_ms; }
  bool babbling(uint64_t now_ms) const { return babble && now_ms >= babble_from_ms && now_ms < babble_to_ms; }
  bool supply_low(uint64_t now_ms) const {
    return power_low && now_ms >= power_low_from_ms && now_ms < power_low_to_ms;
  }
  bool any() const;
};

// Parses a fault list; on failure returns false and says why in *error.
bool parse_faults(const std::string& text, FaultSpec& spec, std::string* error);

}  // namespace sim
