#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zax {

// A time zone written as a POSIX TZ rule, such as "EST5EDT,M3.2.0,M11.1.0" or
// "CET-1CEST,M3.5.0,M10.5.0/3": enough for the simulated clock to keep local
// time the way a real zone does, daylight saving included, without depending
// on the machine's zone files.
class PosixZone {
public:
    // nullopt when the rule is not understood. Only the "Mm.w.d[/time]" forms
    // of the change dates are read.
    static std::optional<PosixZone> parse(std::string_view rule);
    static PosixZone utc() { return *parse("UTC0"); }

    // Seconds east of UTC at an instant (seconds since the epoch).
    int offsetAt(std::int64_t instant) const;
    const std::string &rule() const { return rule_; }

private:
    struct Change {
        int month = 0, week = 0, weekday = 0; // "Mm.w.d": week 5 is the last
        int time = 7200;                      // local seconds after midnight
    };
    std::int64_t changeInstant(const Change &c, int year, int offsetBefore) const;

    std::string rule_;
    int standard_ = 0; // seconds east
    std::optional<int> daylight_;
    Change start_, end_;
};

} // namespace zax
