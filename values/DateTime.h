#pragma once
#include <cstdint>

namespace zax {

// A local civil date and time, as the clock shows it.
struct DateTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0; // 0..59
    int second = 0; // 0..59

    friend bool operator==(const DateTime &, const DateTime &) = default;
};

enum class DatePart { Year, Month, Day, Hour, Minute, Second };

// a / b rounded toward negative infinity (b > 0): seconds before the epoch
// belong to the second, day or month that began before them.
std::int64_t floorDiv(std::int64_t a, std::int64_t b);

int part(const DateTime &dt, DatePart p);

// 1 = Sunday ... 7 = Saturday.
int weekday(const DateTime &dt);

// The days of a month (1..12) of the proleptic Gregorian calendar: 29 for
// February in a year divisible by 4 but not by 100, unless by 400.
int daysInMonth(std::int64_t year, int month);

// Seconds on a continuous civil time line (no time zone, no DST), so two
// local moments compare as wholes and a delay adds with every carry. Out of
// range parts are normalised the calendar way: 31 April is 1 May.
std::int64_t civilSeconds(const DateTime &dt);
std::int64_t civilSeconds(double year, double month, double day, double hour, double minute, double second);
DateTime fromCivilSeconds(std::int64_t s);

// The source of the current local date-time; every read is a fresh reading.
//
// Time is kept as instants (whole seconds since the epoch, UTC) and shown in
// local time, so an elapsed delay stays exact across daylight-saving changes.
class Clock {
public:
    virtual ~Clock() = default;
    // The current instant, in whole seconds (rounded down).
    virtual std::int64_t instantNow() = 0;
    // The local zone's offset from UTC at an instant, in seconds east.
    virtual int utcOffsetAt(std::int64_t instant) = 0;

    DateTime now() { return localOf(instantNow()); }
    DateTime localOf(std::int64_t instant) { return fromCivilSeconds(instant + utcOffsetAt(instant)); }
    // The instant a local moment names (parts out of range are normalised the
    // calendar way). A moment the clocks skipped (the spring gap) names the
    // first instant after the gap; a repeated one (the autumn hour) its first
    // occurrence after `after`, else its first occurrence.
    std::int64_t instantOf(const DateTime &local, std::int64_t after = INT64_MIN);
};

inline int current(Clock &clock, DatePart p) { return part(clock.now(), p); }
inline int currentWeekday(Clock &clock) { return weekday(clock.now()); }

} // namespace zax
