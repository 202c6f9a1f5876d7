/*
 * Gathers the program-wide helpers: the shared program state, a tick clock that survives midnight,
 * a date fix for a missed day change, Esc polling, the annunciator sounds and small number and
 * text conversions. read_ticks and fix_date_rollover each keep state from their previous call, so
 * they only work when called regularly.
 */
#include "core/program.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/image_buffer.h"
#include "core/settings.h"
#include "pc/clock.h"
#include "pc/dosfs.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/speaker.h"
#include "pc/text_screen.h"

namespace tarvek {

namespace {
// A tick count that goes back by no more than this is jitter, not midnight.
constexpr uint32_t kMidnightSlack = 36;

// day_offset grows by one day's ticks at each midnight wrap, so read_ticks keeps rising across
// days.
struct TickState {
  uint32_t last_raw = 0;
  uint32_t day_offset = 0;
  bool started = false;
};
TickState g_ticks;

struct DateCheck {
  int32_t seconds = 0;
  int32_t day_key = 0;
};
DateCheck g_date_check;

int32_t seconds_now() {
  pc::TimeOfDay t = pc::clock().time_of_day();
  return t.hour * 3600 + t.minute * 60 + t.second;
}

// Only compared for equality, to see whether the date changed between calls.
int32_t day_key_of(const pc::Date& d) { return (d.year * 12 + d.month) * 31 + d.day; }

void play(int hz, int ms) { pc::speaker().tone(hz, ms); }

}  // namespace

ProgramState& program_state() {
  static ProgramState s;
  return s;
}

// ---- clock helpers ----

void reset_tick_state() { g_ticks = TickState{}; }

uint32_t read_ticks() {
  uint32_t raw = pc::clock().bios_ticks();
  if (!g_ticks.started) {
    g_ticks.started = true;
    g_ticks.last_raw = raw;
  }
  // A drop of more than kMidnightSlack ticks, such as from the day's end to 10, is taken as
  // midnight. A smaller drop is ignored.
  if (raw + kMidnightSlack < g_ticks.last_raw) g_ticks.day_offset += pc::kTicksPerDay;
  g_ticks.last_raw = raw;
  return raw + g_ticks.day_offset;
}

// The fraction is truncated, so a span shorter than one tick gives 0.
uint32_t hundredths_to_ticks(int32_t hundredths) {
  return static_cast<uint32_t>(static_cast<double>(hundredths) * pc::kTicksPerSecond / 100.0);
}

void wait_ticks(uint32_t count) {
  uint32_t start = read_ticks();
  while (read_ticks() - start < count) {
    if (esc_pending()) return;
    pc::idle();  // until the next tick or a key
  }
}

void fix_date_rollover() {
  int32_t seconds = seconds_now();
  pc::Date d = pc::clock().date();
  int32_t key = day_key_of(d);
  // If the time fell by more than an hour while the date stayed the same, midnight passed without
  // the date advancing. For example, going from 86300 to 100 seconds moves the date a day forward,
  // and 31 December becomes 1 January of the next year.
  if (seconds + 3600 < g_date_check.seconds && key == g_date_check.day_key) {
    pc::Date n = d;
    if (++n.day > pc::days_in_month(n.year, n.month)) {
      n.day = 1;
      if (++n.month > 12) {
        n.month = 1;
        ++n.year;
      }
    }
    pc::clock().set_date(n);
  }
  g_date_check.seconds = seconds;
  g_date_check.day_key = key;
}

void record_start_time() {
  g_date_check.seconds = seconds_now();
  g_date_check.day_key = day_key_of(pc::clock().date());
}

bool esc_pending() {
  // One look through the ring under the keyboard's lock: a key typed meanwhile
  // can neither be lost nor overtake the others.
  constexpr uint8_t kEscChar = 27;
  pc::Keyboard& kb = pc::keyboard();
  if (!kb.peek()) return false;
  return kb.skip_to_char(kEscChar);
}

int flush_keyboard() {
  // The BIOS ring holds an extended key as one word, so one take empties it.
  while (pc::keyboard().try_read()) {
  }
  return 0;
}

// ---- sounds ----

int beep_done() {
  bool on = annunciator_on();
  if (on) {
    for (int i = 0; i < 3; ++i) {
      play(440, 200);
      play(0, 20);
    }
    play(349, 500);
  }
  // Returns 1 only when the annunciator was on and the tune played.
  return on ? 1 : 0;
}

void beep_rising() {
  if (!annunciator_on()) return;
  play(440, 200);
  play(880, 200);
  play(0, 200);
}

void beep_falling() {
  if (!annunciator_on()) return;
  play(880, 200);
  play(440, 200);
  play(0, 200);
}

// ---- number helpers ----

double bcd_to_value(uint32_t bcd) {
  double v = 0;
  // The eight nibbles are read as decimal digits, most significant first, and the result is
  // divided by 100. For example, 0x00012345 gives 123.45.
  for (int shift = 28; shift >= 0; shift -= 4) v = v * 10 + ((bcd >> shift) & 0xF);
  return v / 100.0;
}

std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
  // The first pass only measures the text. It consumes ap, which is why the copy again is kept for
  // the second pass that writes.
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, again);
  va_end(again);
  return out;
}

int dash_to_empty(char* s) {
  if (std::strcmp(s, "-") == 0) s[0] = 0;
  return static_cast<int>(std::strlen(s));
}

int dash_to_empty(std::string& s) {
  if (s == "-") s.clear();
  return static_cast<int>(s.size());
}

double vector_angle(double x, double y) {
  if (std::sqrt(x * x + y * y) <= 0.1) return 0;
  if (std::fabs(y) > 0.01) {
    // The result is in degrees clockwise from the negative y axis. For example, (1, -1) gives 45
    // and (1, 1) gives -45 + 180 = 135. A vector no longer than 0.1 returns 0.
    double a = std::atan(x / y) * -57.29578;
    if (y > 0) a += 180;
    if (a < 0) a += 360;
    return a;
  }
  return x > 0 ? 90 : 270;
}

double angle_difference(double a, double b) {
  while (a < b) a += 360;
  double d = a - b;
  // For a below b + 540 the result lies in -180..180. For example, (10, 350) gives 20 and (350,
  // 10) gives -20.
  if (d >= 180) d -= 360;
  return d;
}

}  // namespace tarvek
