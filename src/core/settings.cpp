/*
 * Owns the single Settings record and the run-time values that loading sets up, each one a
 * function-local static with its start value. It also gives index-based access to the per-relay
 * speed and direction keys.
 */
#include "core/settings.h"

#include "core/link_state.h"

namespace tarvek {

Settings& settings() {
  static Settings s;
  return s;
}

namespace {
// Any relay index other than 0, 1 or 2 falls through to the Minus Y key, so a relay index is never
// rejected here.
PerSet<double>& speed_key(Settings& s, int relay) {
  switch (relay) {
    case 0: return s.Xplus_speed;
    case 1: return s.Xminus_speed;
    case 2: return s.Yplus_speed;
    default: return s.Yminus_speed;
  }
}
PerSet<double>& dir_key(Settings& s, int relay) {
  switch (relay) {
    case 0: return s.Xplus_dir;
    case 1: return s.Xminus_dir;
    case 2: return s.Yplus_dir;
    default: return s.Yminus_dir;
  }
}
}  // namespace

// std::array::at throws std::out_of_range for a set outside 0..2, so only the relay index is
// forgiving.
double& relay_speed(Settings& s, int relay, int set) { return speed_key(s, relay).at(set); }
double& relay_dir(Settings& s, int relay, int set) { return dir_key(s, relay).at(set); }

int16_t& filter_position() {
  static int16_t position = -2;
  return position;
}

int16_t& mouse_select_mask() {
  static int16_t mask = 1;
  return mask;
}

// Needs to be called again after Mouse_left changes, because the mask is a separate copy.
void apply_mouse_left() { mouse_select_mask() = settings().Mouse_left != 0 ? 1 : 2; }

int16_t& temperature_regulation() {
  static int16_t mode = 0;
  return mode;
}

double& ccd_temperature() {
  static double celsius = -99.99;
  return celsius;
}

std::string& print_file_name() {
  static std::string name = "PRINT.TXT";
  return name;
}

std::string& slide_base_name() {
  static std::string name = "SLIDE";
  return name;
}

bool annunciator_on() { return settings().Annunciator_on != 0; }

int configured_link_type() { return static_cast<int>(link_state().type); }

}  // namespace tarvek
