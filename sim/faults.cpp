/*
 * Turns a fault-list string into a FaultSpec and answers the spec's questions about it.
 * parse_faults resets the spec, splits the text on commas, and hands each NAME=VALUE item to a
 * probability, time-window, code-list or number parser. The first bad item stops the parse with a
 * message that names that item.
 */
#include "sim/faults.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace sim {

namespace {

// Succeeds only when strtod uses up the whole string, so "0.5x" fails. An empty string is refused
// first, because strtod would read nothing and still leave end on the terminator.
bool parse_double(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end && *end == '\0';
}

// A leading minus is refused because strtoull accepts a sign and would turn "-1" into the largest
// value instead of failing.
bool parse_u64(const std::string& s, uint64_t& out) {
  if (s.empty() || s[0] == '-') return false;
  char* end = nullptr;
  out = std::strtoull(s.c_str(), &end, 10);
  return end && *end == '\0';
}

// Both ends are inclusive: "0" and "1" pass, "1.01" fails.
bool parse_probability(const std::string& s, double& out) { return parse_double(s, out) && out >= 0.0 && out <= 1.0; }

}  // namespace

// An empty list means the per-request faults hit every command.
bool FaultSpec::applies_to(int command) const {
  return only.empty() || std::find(only.begin(), only.end(), command) != only.end();
}

// Only fault settings count here; a seed or an only list on its own leaves this false.
bool FaultSpec::any() const {
  return drop > 0 || corrupt > 0 || nak > 0 || can > 0 || silent > 0 || badlen > 0 || delay > 0 || unplug || power_low ||
         babble;
}

// The spec is reset first, so nothing from an earlier parse survives. Empty items are skipped, so
// a trailing comma is harmless. A repeated name overwrites the earlier value, except only, whose
// codes accumulate.
bool parse_faults(const std::string& text, FaultSpec& spec, std::string* error) {
  spec = FaultSpec{};
  std::stringstream items(text);
  std::string item;
  auto fail = [&](const std::string& why) {
    if (error) *error = "bad fault item \"" + item + "\": " + why;
    return false;
  };
  while (std::getline(items, item, ',')) {
    if (item.empty()) continue;
    const auto eq = item.find('=');
    if (eq == std::string::npos) return fail("expected NAME=VALUE");
    const std::string name = item.substr(0, eq), value = item.substr(eq + 1);
    if (name == "drop" || name == "corrupt" || name == "nak" || name == "can" || name == "silent" ||
        name == "badlen") {
      double p = 0.0;
      if (!parse_probability(value, p)) return fail("expected a probability from 0 to 1");
      (name == "drop" ? spec.drop : name == "corrupt" ? spec.corrupt : name == "nak" ? spec.nak
       : name == "can" ? spec.can : name == "silent" ? spec.silent : spec.badlen) = p;
    } else if (name == "delay") {
      // Without a colon, substr(0, npos) takes the whole value and delay_ms keeps its 300 default;
      // "0.2:150" gives a delay of 0.2 and 150 ms.
      const auto colon = value.find(':');
      if (!parse_probability(value.substr(0, colon), spec.delay)) return fail("expected P or P:MS");
      if (colon != std::string::npos && (!parse_double(value.substr(colon + 1), spec.delay_ms) || spec.delay_ms < 0))
        return fail("expected a delay in milliseconds");
    } else if (name == "unplug" || name == "powerlow" || name == "babble") {
      uint64_t from = 0, to = 0;
      const auto dash = value.find('-');
      if (dash == std::string::npos || !parse_u64(value.substr(0, dash), from)) return fail("expected A-B");
      const std::string end = value.substr(dash + 1);
      // An open end, as in "5000-", becomes the largest value, so the window never closes. Windows
      // are half-open, so "100-100" sets the flag yet covers no time.
      if (end.empty()) to = std::numeric_limits<uint64_t>::max();
      else if (!parse_u64(end, to) || to < from) return fail("expected A-B with A <= B");
      if (name == "unplug") spec.unplug_from_ms = from, spec.unplug_to_ms = to, spec.unplug = true;
      else if (name == "babble") spec.babble_from_ms = from, spec.babble_to_ms = to, spec.babble = true;
      else spec.power_low_from_ms = from, spec.power_low_to_ms = to, spec.power_low = true;
    } else if (name == "only") {
      std::stringstream codes(value);
      std::string code;
      while (std::getline(codes, code, '/')) {
        uint64_t c = 0;
        // Each code must fit in a byte; an empty piece, as in "7//31", fails because parse_u64
        // refuses empty text.
        if (!parse_u64(code, c) || c > 255) return fail("expected command codes separated by /");
        spec.only.push_back(static_cast<int>(c));
      }
    } else if (name == "seed") {
      uint64_t s = 0;
      if (!parse_u64(value, s)) return fail("expected a number");
      spec.seed = s;
    } else {
      return fail("unknown fault");
    }
  }
  return true;
}

}  // namespace sim
