#pragma once
#include "values/Text.h"

#include <cstdint>
#include <initializer_list>

namespace zax {

// Tolerance of every comparison of reals in the scheduling logic.
inline constexpr double EPS = 1e-7;

// Byte-wise comparison of GBK texts, bytes taken unsigned: -1, 0 or +1.
int compare(const Text &a, const Text &b);

// Bytes before the terminator.
std::size_t length(const Text &t);

// Joins the pieces in order into one new text, with a single allocation.
Text concat(std::initializer_list<const Text *> pieces);
template <typename... Pieces>
Text concat(const Pieces &...pieces) {
    return concat({static_cast<const Text *>(&pieces)...});
}

// A text of decimal digits (leading zeros allowed) as a real; the empty text
// is 0. An optional sign and fraction are read too; parsing stops at the
// first other character, so "12ab" is 12 and "ab" is 0.
double toNumber(const Text &t);
inline double toNumber(int v) { return static_cast<double>(v); }

// Plain decimal text: no leading zeros, "-" when negative. A whole real
// prints exactly like the integer of the same value.
Text toText(int v);
Text toText(double v);

// Truncation toward zero into a 32-bit integer.
std::int32_t toInt(double v);

// Relations with the tolerance EPS; each is the exact negation of its opposite.
inline bool gt(double a, double b) { return a - b > EPS; }
inline bool ge(double a, double b) { return a - b >= -EPS; }
inline bool lt(double a, double b) { return a - b < -EPS; }
inline bool le(double a, double b) { return a - b <= EPS; }
inline bool eq(double a, double b) {
    double d = a - b;
    return (d < 0 ? -d : d) <= EPS;
}

} // namespace zax
