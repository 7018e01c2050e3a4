/*
 * Parses a POSIX TZ rule into a standard offset, an optional daylight offset and two change dates,
 * and answers the offset east of UTC at any instant. Reader walks the rule once, left to right.
 * parse accepts either a name and offset alone, or a full rule with both change dates in M form,
 * and it rejects trailing text. offsetAt takes the year from standard local time and builds that
 * year's two change instants, each under the offset in force before it.
 */
#include "sim/PosixZone.h"

#include "values/DateTime.h"

#include <cctype>

namespace zax {

namespace {

struct Reader {
    std::string_view s;
    std::size_t i = 0;

    bool done() const { return i >= s.size(); }
    bool eat(char c) {
        if (!done() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    // Reads at most three digits, so "1234" yields 123 and leaves the 4 unread. Returns nullopt
    // when no digit is present.
    std::optional<int> number() {
        const std::size_t from = i;
        int v = 0;
        while (!done() && std::isdigit(static_cast<unsigned char>(s[i])) && i - from < 3)
            v = v * 10 + (s[i++] - '0');
        return i > from ? std::optional<int>(v) : std::nullopt;
    }
    // Accepts a bracketed <...> name of any length, or a run of at least three letters: "<+08>"
    // and "CET" pass, "AB" fails.
    bool name() {
        if (eat('<')) {
            while (!done() && s[i] != '>')
                ++i;
            return eat('>');
        }
        const std::size_t from = i;
        while (!done() && std::isalpha(static_cast<unsigned char>(s[i])))
            ++i;
        return i - from >= 3;
    }
    // [+-]hh[:mm[:ss]] in seconds.
    std::optional<int> time() {
        int sign = 1;
        if (eat('-'))
            sign = -1;
        else
            eat('+');
        std::optional<int> h = number();
        if (!h)
            return std::nullopt;
        int seconds = *h * 3600;
        for (int scale : {60, 1}) {
            if (!eat(':'))
                break;
            std::optional<int> part = number();
            if (!part)
                return std::nullopt;
            seconds += *part * scale;
        }
        return sign * seconds;
    }
};

} // namespace

std::optional<PosixZone> PosixZone::parse(std::string_view rule) {
    PosixZone z;
    z.rule_ = std::string(rule);
    Reader r{rule};
    if (!r.name())
        return std::nullopt;
    std::optional<int> west = r.time();
    if (!west)
        return std::nullopt;
    // POSIX offsets count west of UTC, so "EST5" reads 18000 and standard_ becomes -18000 east.
    z.standard_ = -*west;
    if (r.done())
        return z;
    if (!r.name())
        return std::nullopt;
    z.daylight_ = z.standard_ + 3600;
    if (!r.done() && r.s[r.i] != ',') {
        std::optional<int> dstWest = r.time();
        if (!dstWest)
            return std::nullopt;
        z.daylight_ = -*dstWest;
    }
    for (Change *c : {&z.start_, &z.end_}) {
        if (!r.eat(',') || !r.eat('M'))
            return std::nullopt;
        std::optional<int> m = r.number();
        std::optional<int> w = r.eat('.') ? r.number() : std::nullopt;
        std::optional<int> d = r.eat('.') ? r.number() : std::nullopt;
        if (!m || !w || !d || *m < 1 || *m > 12 || *w < 1 || *w > 5 || *d > 6)
            return std::nullopt;
        *c = Change{*m, *w, *d, 7200};
        if (r.eat('/')) {
            std::optional<int> t = r.time();
            if (!t)
                return std::nullopt;
            c->time = *t;
        }
    }
    if (!r.done())
        return std::nullopt;
    return z;
}

std::int64_t PosixZone::changeInstant(const Change &c, int year, int offsetBefore) const {
    // Weekday of the 1st (1 = Sunday), then the w-th d-day; week 5 is the last.
    const int first = weekday(DateTime{year, c.month, 1, 0, 0, 0}) - 1;
    // Example: if the 1st is a Wednesday, first is 3, and M3.2.0 gives day = 1 + (0-3+7)%7 + 7 =
    // 12, the second Sunday.
    int day = 1 + (c.weekday - first + 7) % 7 + (c.week - 1) * 7;
    const std::int64_t nextMonth = civilSeconds(year, c.month + 1, 1, 0, 0, 0);
    // Week 5 can pass the month's end. Stepping back seven days then gives the last such weekday.
    while (civilSeconds(year, c.month, day, 0, 0, 0) >= nextMonth)
        day -= 7;
    // The change time is local clock time under the offset before the change, so that offset is
    // subtracted to get the instant.
    return civilSeconds(year, c.month, day, 0, 0, 0) + c.time - offsetBefore;
}

int PosixZone::offsetAt(std::int64_t instant) const {
    if (!daylight_)
        return standard_;
    const int year = fromCivilSeconds(instant + standard_).year;
    const std::int64_t start = changeInstant(start_, year, standard_);
    const std::int64_t end = changeInstant(end_, year, *daylight_);
    // When start falls after end in the year, daylight spans the new year and covers the instants
    // outside [end, start).
    const bool daylight = start < end ? (instant >= start && instant < end) : (instant >= start || instant < end);
    return daylight ? *daylight_ : standard_;
}

} // namespace zax
