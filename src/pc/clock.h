// The PC's clocks: the BIOS tick counter (18.2065 ticks a second, counted from
// midnight and wrapping at 1 573 040), the time of day and the calendar date.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint32_t kTicksPerDay = 1573040;
constexpr double kTicksPerSecond = 18.2065;

struct Date {
  int year = 1980;
  int month = 1;
  int day = 1;
};

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

class ClockDevice {
 public:
  virtual ~ClockDevice() = default;
  // Ticks since midnight, 0 .. kTicksPerDay-1 (the raw BIOS count; it drops at midnight).
  virtual uint32_t bios_ticks() = 0;
  virtual Date date() = 0;
  virtual TimeOfDay time_of_day() = 0;
  // A date set by the program stays inside the process; the host clock is never changed.
  virtual void set_date(const Date& d) = 0;
  // Lets time pass (a real sleep on the host, an instant advance in tests).
  virtual void sleep_ms(int ms) = 0;
  // Milliseconds on a monotonic scale; for timing that must not jump.
  virtual uint64_t monotonic_ms() = 0;
  // Milliseconds from now until the BIOS count has moved on by n ticks (n >= 1);
  // at least 1. A clock that cannot tell answers 1 (look again soon).
  virtual uint64_t ms_until_ticks(uint32_t n) { return 1; }
  // True for the host clock: a wait for an event (pc::wait_event_until) really
  // sleeps until the event or its deadline. A test clock instead lets time
  // pass in small steps with sleep_ms, as the machine's waits always did.
  virtual bool waits_for_events() const { return false; }
};

// The clock the program reads. Tests install their own; nullptr restores the host clock.
ClockDevice& clock();
void install_clock(ClockDevice* c);

// Wall clock of the host, read through a monotonic timer so that the tick count
// advances smoothly; a date set is held as a day offset.
class HostClock : public ClockDevice {
 public:
  HostClock();
  uint32_t bios_ticks() override;
  Date date() override;
  TimeOfDay time_of_day() override;
  void set_date(const Date& d) override;
  void sleep_ms(int ms) override;
  uint64_t monotonic_ms() override;
  uint64_t ms_until_ticks(uint32_t n) override;
  bool waits_for_events() const override { return true; }

 private:
  long long now_local_ms();  // local wall time in ms since the epoch, from the monotonic base
  long long base_wall_ms_ = 0;
  uint64_t base_mono_ms_ = 0;
  long long day_offset_ = 0;
};

// A clock that moves only when told to (or by sleep_ms), for tests.
class FakeClock : public ClockDevice {
 public:
  FakeClock();
  void set(const Date& d, int hour, int minute, int second, int hundredths = 0);
  void advance_ms(uint64_t ms);
  // Forces the raw BIOS count (for testing the midnight logic directly);
  // cleared by the next set() or advance_ms().
  void force_ticks(uint32_t ticks);
  uint32_t bios_ticks() override;
  Date date() override { return date_; }
  TimeOfDay time_of_day() override;
  void set_date(const Date& d) override { date_ = d; }
  void sleep_ms(int ms) override { advance_ms(ms > 0 ? uint64_t(ms) : 1); }
  uint64_t monotonic_ms() override { return mono_ms_; }
  uint64_t ms_until_ticks(uint32_t n) override;

 private:
  Date date_{};
  uint64_t ms_of_day_ = 0;
  uint64_t mono_ms_ = 0;
  bool forced_ = false;
  uint32_t forced_ticks_ = 0;
};

// Milliseconds from ms_of_day until the BIOS count has moved on by n ticks.
uint64_t ms_until_ticks_after(uint64_t ms_of_day, uint32_t n);

// Days in a month of the Gregorian calendar.
int days_in_month(int year, int month);

}  // namespace pc
