/*
 * Implements the value helpers that work on GBK texts and reals. Comparison and length both stop
 * at the first zero byte, so a text counts as ending there, and concat joins its pieces cut at
 * that same point. Conversions between texts, reals and 32-bit integers do not report errors: text
 * that is not a number reads as 0, and reals out of range clamp.
 */
#include "values/Values.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace zax {

int compare(const Text &a, const Text &b) {
    const std::string &x = a.gbk();
    const std::string &y = b.gbk();
    // The terminating zero takes part, so a proper prefix is the smaller.
    const std::size_t n = std::min(x.size(), y.size()) + 1;
    // Example: "ab" against "abc" reaches i = 2 with cx = 0 (past the end) and cy = 'c', so the
    // result is -1. A zero byte inside either text ends the comparison there, just as its end
    // does.
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char cx = i < x.size() ? static_cast<unsigned char>(x[i]) : 0;
        const unsigned char cy = i < y.size() ? static_cast<unsigned char>(y[i]) : 0;
        if (cx != cy)
            return cx < cy ? -1 : 1;
        if (cx == 0)
            return 0;
    }
    return 0;
}

std::size_t length(const Text &t) {
    const std::string &s = t.gbk();
    // A zero byte inside the text ends it, so "ab\0cd" has length 2; with no zero byte the whole
    // size counts.
    const auto zero = s.find('\0');
    return zero == std::string::npos ? s.size() : zero;
}

Text concat(std::initializer_list<const Text *> pieces) {
    std::size_t total = 0;
    // Sums length, not size, so each piece is copied only up to its first zero byte and the
    // reserve matches exactly what is appended.
    for (const Text *p : pieces)
        total += length(*p);
    std::string out;
    out.reserve(total);
    for (const Text *p : pieces)
        out.append(p->gbk().data(), length(*p));
    return Text::fromGbk(std::move(out));
}

double toNumber(const Text &t) {
    const std::string &s = t.gbk();
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    double value = 0;
    // Example: "-3.25x" sets negative, reads 3, then adds 2 * 0.1 and 5 * 0.01, and stops at 'x',
    // giving -3.25. No exponent is read.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        value = value * 10 + (s[i] - '0');
    if (i < s.size() && s[i] == '.') {
        double scale = 0.1;
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10)
            value += (s[i] - '0') * scale;
    }
    return negative ? -value : value;
}

Text toText(int v) { return Text::fromGbk(std::to_string(v)); }

Text toText(double v) {
    // Whole values below 9e15 in magnitude print through long long, so 3.0 gives "3". Any other
    // value goes to %.15g, which may use exponent notation.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.0e15)
        return Text::fromGbk(std::to_string(static_cast<long long>(v)));
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return Text::fromGbk(buf);
}

std::int32_t toInt(double v) {
    if (!std::isfinite(v))
        return 0;
    const double t = std::trunc(v);
    // Values at or past the int32 limits clamp to them. Example: -2.9 truncates to -2.
    if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (t <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(t);
}

} // namespace zax
