/*
 * Supplies the date, the time of day and the BIOS tick count. clock() returns the installed
 * device, or else a single HostClock built on first use. HostClock takes the local wall time once
 * and then adds steady-clock milliseconds, so later changes to the host's clock do not move it,
 * and set_date shifts only the day. FakeClock holds its own date and millisecond of the day,
 * changed only by set and advance_ms. Both derive ticks from the millisecond of the day.
 */
#include "pc/clock.h"

#include <chrono>
#include <ctime>
#include <thread>


namespace pc {

namespace {
HostClock& host_clock() {
  static HostClock c;
  return c;
}
// Stays null until install_clock, and install_clock(nullptr) falls back to the host clock.
ClockDevice* g_clock = nullptr;

constexpr long long kMsPerDay = 86400000LL;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long long days_from_civil(int y, int m, int d) {
  // January and February count in the previous year, so the leap day ends the year: 1970-01-01
  // gives 0, 2000-03-01 gives 11017.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

Date civil_from_days(long long z) {
  z += 719468;
  // Floor division, so days before the 400-year era's start still land in the right era.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return Date{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// The BIOS counts exactly kTicksPerDay ticks from midnight to midnight.
uint32_t ticks_of_ms(uint64_t ms_of_day) {
  // The modulo keeps the count below kTicksPerDay, as the BIOS count is.
  uint64_t t = ms_of_day * kTicksPerDay / 86400000ULL;
  return static_cast<uint32_t>(t % kTicksPerDay);
}
}  // namespace

uint64_t ms_until_ticks_after(uint64_t ms_of_day, uint32_t n) {
  // The count reaches tick k at the first millisecond m with m * kTicksPerDay >= k * 86400000.
  uint64_t k = ms_of_day * kTicksPerDay / 86400000ULL + (n ? n : 1);
  // at is the ceiling of k * 86400000 / kTicksPerDay: the first millisecond at which tick k has
  // been reached. An n of 0 waits for the next tick.
  uint64_t at = (k * 86400000ULL + kTicksPerDay - 1) / kTicksPerDay;
  // Never returns 0, so a caller that sleeps on it always waits.
  return at > ms_of_day ? at - ms_of_day : 1;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    // 1900 has 28 days in February, 2000 has 29.
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return leap ? 29 : 28;
  }
  // A month outside 1..12 gets 31 days.
  return (month >= 1 && month <= 12) ? kDays[month - 1] : 31;
}

ClockDevice& clock() { return g_clock ? *g_clock : host_clock(); }
void install_clock(ClockDevice* c) { g_clock = c; }

// ---- HostClock ----

HostClock::HostClock() {
  using namespace std::chrono;
  std::time_t t = system_clock::to_time_t(system_clock::now());
  std::tm lt{};
  localtime_r(&t, &lt);
  long long utc_ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // tm_gmtoff is in seconds east of UTC, which turns the UTC milliseconds into local wall
  // milliseconds.
  base_wall_ms_ = utc_ms + static_cast<long long>(lt.tm_gmtoff) * 1000;
  base_mono_ms_ = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint64_t HostClock::monotonic_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

long long HostClock::now_local_ms() {
  return base_wall_ms_ + static_cast<long long>(monotonic_ms() - base_mono_ms_);
}

uint32_t HostClock::bios_ticks() {
  long long ms = now_local_ms();
  // Reading the count never waits: a loop that waits for it to move sleeps
  // with pc::idle or pc::wait_event_until.
  return ticks_of_ms(static_cast<uint64_t>(((ms % kMsPerDay) + kMsPerDay) % kMsPerDay));
}

uint64_t HostClock::ms_until_ticks(uint32_t n) {
  long long ms = now_local_ms();
  return ms_until_ticks_after(static_cast<uint64_t>(((ms % kMsPerDay) + kMsPerDay) % kMsPerDay), n);
}

Date HostClock::date() {
  long long ms = now_local_ms();
  // Floor division, so -1 ms is day -1 rather than day 0, with the set_date offset added.
  long long days = (ms >= 0 ? ms / kMsPerDay : (ms - kMsPerDay + 1) / kMsPerDay) + day_offset_;
  return civil_from_days(days);
}

TimeOfDay HostClock::time_of_day() {
  long long ms = ((now_local_ms() % kMsPerDay) + kMsPerDay) % kMsPerDay;
  TimeOfDay t;
  t.hour = static_cast<int>(ms / 3600000);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.hundredths = static_cast<int>(ms / 10 % 100);
  return t;
}

void HostClock::set_date(const Date& d) {
  long long ms = now_local_ms();
  long long today = ms >= 0 ? ms / kMsPerDay : (ms - kMsPerDay + 1) / kMsPerDay;
  // Storing a difference lets the set date keep advancing with real days, while the time of day
  // stays the host's.
  day_offset_ = days_from_civil(d.year, d.month, d.day) - today;
}

void HostClock::sleep_ms(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---- FakeClock ----

FakeClock::FakeClock() { set(Date{2000, 1, 1}, 12, 0, 0); }

void FakeClock::set(const Date& d, int hour, int minute, int second, int hundredths) {
  date_ = d;
  // Setting the time also releases any forced tick count.
  ms_of_day_ = ((uint64_t(hour) * 60 + minute) * 60 + second) * 1000 + uint64_t(hundredths) * 10;
  forced_ = false;
}

void FakeClock::advance_ms(uint64_t ms) {
  mono_ms_ += ms;
  ms_of_day_ += ms;
  while (ms_of_day_ >= uint64_t(kMsPerDay)) {
    // The fake machine behaves like a PC left running: the BIOS count wraps
    // but the calendar date does not advance by itself.
    ms_of_day_ -= kMsPerDay;
  }
  forced_ = false;
}

void FakeClock::force_ticks(uint32_t ticks) {
  // The pinned count holds until the next set or advance_ms.
  forced_ = true;
  forced_ticks_ = ticks;
}

uint32_t FakeClock::bios_ticks() {
  if (forced_) return forced_ticks_;
  return ticks_of_ms(ms_of_day_);
}

// Always reckoned from ms_of_day_, even while the ticks are forced.
uint64_t FakeClock::ms_until_ticks(uint32_t n) { return ms_until_ticks_after(ms_of_day_, n); }

TimeOfDay FakeClock::time_of_day() {
  TimeOfDay t;
  t.hour = static_cast<int>(ms_of_day_ / 3600000);
  t.minute = static_cast<int>(ms_of_day_ / 60000 % 60);
  t.second = static_cast<int>(ms_of_day_ / 1000 % 60);
  t.hundredths = static_cast<int>(ms_of_day_ / 10 % 100);
  return t;
}

}  // namespace pc
