/*
 * Converts between local calendar dates and a continuous count of civil seconds, and maps a local
 * moment to the UTC instant it names. User-typed parts are bounded by whole and carried through
 * civilSeconds into days with daysFromCivil; fromCivilSeconds turns a count back into a DateTime
 * with civilFromDays. Clock::instantOf matches a civil count against the clock's utcOffsetAt
 * readings to settle gaps and repeats.
 */
#include "values/DateTime.h"

#include <cmath>
#include <utility>

namespace zax {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Counting the year from March puts February last, so a leap day never shifts the month
    // arithmetic; January and February count in the previous year.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, int &y, int &m, int &d) {
    z += 719468;
    // Subtracting 146096 first makes the division round down, so negative day counts land in the
    // right era.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February are moved back into their own year, undoing the March-based count.
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Parts come from user-typed texts; bounding them keeps every conversion
// defined whatever was typed.
std::int64_t whole(double v) {
    if (!std::isfinite(v))
        return 0;
    // A billion in any part keeps the later multiplications, such as days by 86400, far inside 64
    // bits.
    if (v > 1e9)
        return 1000000000;
    if (v < -1e9)
        return -1000000000;
    return static_cast<std::int64_t>(std::trunc(v));
}

} // namespace

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // C++ division truncates toward zero, so one step down when there is a remainder and the signs
    // differ gives the floor: floorDiv(-1, 86400) is -1, not 0.
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int part(const DateTime &dt, DatePart p) {
    switch (p) {
    case DatePart::Year: return dt.year;
    case DatePart::Month: return dt.month;
    case DatePart::Day: return dt.day;
    case DatePart::Hour: return dt.hour;
    case DatePart::Minute: return dt.minute;
    case DatePart::Second: return dt.second;
    }
    return 0;
}

int weekday(const DateTime &dt) {
    const std::int64_t days = daysFromCivil(dt.year, dt.month, dt.day);
    // 1970-01-01 was a Thursday (5 in 1 = Sunday numbering).
    return static_cast<int>(((days % 7) + 7 + 4) % 7) + 1;
}

int daysInMonth(std::int64_t year, int month) {
    static constexpr int kDays[12]{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 31;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

std::int64_t civilSeconds(double year, double month, double day, double hour, double minute, double second) {
    // Months outside 1..12 carry into the year, like the other parts do.
    const std::int64_t y = whole(year);
    const std::int64_t m0 = whole(month) - 1;
    // Month 14 of 2023 gives m0 13, so the year is 2024 and the month 2; month 0 gives m0 -1, so
    // the year is 2022 and the month 12.
    const std::int64_t yy = y + floorDiv(m0, 12);
    const std::int64_t mm = m0 - floorDiv(m0, 12) * 12 + 1;
    // The day counts on from the 1st, so day 31 of April runs into 1 May and day 0 is the last day
    // of the month before.
    const std::int64_t days = daysFromCivil(yy, mm, 1) + whole(day) - 1;
    return days * 86400 + whole(hour) * 3600 + whole(minute) * 60 + whole(second);
}

std::int64_t civilSeconds(const DateTime &dt) {
    return civilSeconds(dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second);
}

DateTime fromCivilSeconds(std::int64_t s) {
    const std::int64_t days = floorDiv(s, 86400);
    // Flooring keeps rest in 0..86399, so s = -1 gives 23:59:59 on the day before the epoch.
    std::int64_t rest = s - days * 86400;
    DateTime dt;
    civilFromDays(days, dt.year, dt.month, dt.day);
    dt.hour = static_cast<int>(rest / 3600);
    rest %= 3600;
    dt.minute = static_cast<int>(rest / 60);
    dt.second = static_cast<int>(rest % 60);
    return dt;
}

std::int64_t Clock::instantOf(const DateTime &local, std::int64_t after) {
    const std::int64_t civil = civilSeconds(local);
    // Offsets never reach a day: the offsets a day either side are the only
    // two that can apply, zone changes being far apart.
    const int before = utcOffsetAt(civil - 86400);
    const int later = utcOffsetAt(civil + 86400);
    std::int64_t found[2];
    int n = 0;
    for (int offset : {before, later}) {
        const std::int64_t candidate = civil - offset;
        // A candidate counts only if the zone has that offset at that instant; when both offsets
        // are equal, the duplicate check keeps one.
        if (utcOffsetAt(candidate) == offset && (n == 0 || found[0] != candidate))
            found[n++] = candidate;
    }
    if (n == 0) {
        // Skipped: the first instant that has the later offset.
        std::int64_t lo = civil - later, hi = civil - before;
        // When the later offset is the smaller one the bounds come out reversed; swapping them
        // keeps lo at or below hi for the search.
        if (lo > hi)
            std::swap(lo, hi);
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (utcOffsetAt(mid) == later)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    }
    // Sorting the two occurrences lets the loop return the earliest one past `after`.
    if (n == 2 && found[1] < found[0])
        std::swap(found[0], found[1]);
    for (int i = 0; i < n; ++i)
        if (found[i] > after)
            return found[i];
    return found[0];
}

} // namespace zax
