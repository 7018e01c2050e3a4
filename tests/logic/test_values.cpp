/*
 * Unit tests for the value helpers, with no window involved: Text conversion between UTF-8 and
 * GBK, byte-wise comparison, concatenation and byte length, number parsing and printing, tolerant
 * comparisons, calendar arithmetic on DateTime, and the seven-slot TargetRecord. Most tests are
 * plain TEST cases. Only the TargetRecord tests use a fixture, because the record reports bad
 * indices through a SimRuntime, whose fatal errors, end state and exit code those tests then
 * inspect.
 */
#include "scheduling/SharedState.h"
#include "values/DateTime.h"
#include "values/Values.h"

#include "SimFixture.h"

#include <gtest/gtest.h>

namespace zax::test {
namespace {

// A short helper that builds a Text from UTF-8.
Text t(const char *utf8) { return Text::fromUtf8(utf8); }

TEST(TextCodec, ChineseTextsBecomeGbkBytes) {
    // gbk() encodes, fromGbk decodes, and text built from UTF-8 comes back unchanged from toUtf8.
    EXPECT_EQ(t("星期日").gbk(), "\xD0\xC7\xC6\xDA\xC8\xD5");
    EXPECT_EQ(t("ZAX定时关机").gbk(), "ZAX\xB6\xA8\xCA\xB1\xB9\xD8\xBB\xFA");
    EXPECT_EQ(t("“星期”").toUtf8(), "“星期”");
    EXPECT_EQ(Text::fromGbk("\xC4\xEA").toUtf8(), "年");
}

TEST(TextCodec, UnconvertibleCharactersBecomePlaceholders) {
    // An emoji has no GBK form; the rest of the text survives.
    EXPECT_EQ(t("a\xF0\x9F\x98\x80"
                "b")
                  .gbk()
                  .front(),
              'a');
    // Only the two ends are checked, so neither the placeholder's bytes nor its count is fixed by
    // this test.
    EXPECT_EQ(t("a\xF0\x9F\x98\x80"
                "b")
                  .gbk()
                  .back(),
              'b');
}

// The two operands and the expected sign of the result: -1, 0 or 1.
struct CompareCase {
    Text a, b;
    int expected;
};

// Text{} is a missing text and t("") an empty one. compare treats them as equal, and both sort
// below any non-empty text.
TEST(Compare, OrdersBytesUnsignedWithMissingEqualToEmpty) {
    // clang-format off
    const CompareCase cases[] = {
        {Text{}, Text{}, 0},           // missing against missing
        {Text{}, t(""), 0},            // missing against empty
        {t(""), Text{}, 0},
        {Text{}, t("0"), -1},
        {t("0"), Text{}, 1},
        {t("1"), t("10"), -1},         // a proper prefix is the smaller
        {t("10"), t("1"), 1},
        {t("5"), t("05"), 1},          // leading zeros matter to texts
        {t("23"), t("23"), 0},
        {t("星期日"), t("星期六"), 1}, // 0xC8 against 0xC1
        {t("星期六"), t("星期日"), -1},
        {t("年"), t("z"), 1},          // GBK bytes above every ASCII byte
    };
    // clang-format on
    for (const CompareCase &c : cases)
        EXPECT_EQ(compare(c.a, c.b), c.expected) << c.a.toUtf8() << " vs " << c.b.toUtf8();
}

// concat takes any number of parts; missing and empty parts add nothing. length counts bytes, so a
// single character such as the year sign gives 2.
TEST(Concat, JoinsInOrderAndCountsBytes) {
    EXPECT_EQ(concat(t("现在的时间是："), t("9"), t(" 时 "), t("5"), t(" 分"), t("7"), t("秒")).toUtf8(),
              "现在的时间是：9 时 5 分7秒");
    EXPECT_TRUE(concat(Text{}, t(""), Text{}).empty());
    EXPECT_EQ(length(t("年")), 2u);
    EXPECT_EQ(length(Text{}), 0u);
}

// toNumber reads the leading number and ignores the rest, so "12ab" gives 12 and "ab" gives 0.
// Empty and missing texts give 0, and a number passes through unchanged.
TEST(ToNumber, ReadsDecimalTexts) {
    const std::pair<const char *, double> cases[] = {
        {"", 0}, {"0", 0}, {"01", 1}, {"23", 23}, {"2026", 2026}, {"99", 99}, {"-1", -1}, {"12ab", 12}, {"ab", 0},
    };
    for (auto [text, value] : cases)
        EXPECT_EQ(toNumber(t(text)), value) << text;
    EXPECT_EQ(toNumber(Text{}), 0);
    EXPECT_EQ(toNumber(7), 7.0);
}

// Whole doubles print without a fraction, and -0.0 prints without its sign. A value that is not
// whole keeps its fraction, as "1.5" shows.
TEST(ToText, WholeRealsPrintLikeIntegers) {
    EXPECT_EQ(toText(0.0).toUtf8(), "0");
    EXPECT_EQ(toText(5).toUtf8(), "5");
    EXPECT_EQ(toText(10.0 + -10.0).toUtf8(), "0");
    EXPECT_EQ(toText(12.0 - 1).toUtf8(), "11");
    EXPECT_EQ(toText(-1.0).toUtf8(), "-1");
    EXPECT_EQ(toText(-0.0).toUtf8(), "0");
    EXPECT_EQ(toText(2026.0).toUtf8(), "2026");
    EXPECT_EQ(toText(356400.0).toUtf8(), "356400");
    EXPECT_EQ(toText(1.5).toUtf8(), "1.5");
}

// Truncation goes toward zero, so -7.5 gives -7, not -8.
TEST(ToInt, TruncatesTowardZero) {
    EXPECT_EQ(toInt(0.0), 0);
    EXPECT_EQ(toInt(0.9), 0);
    EXPECT_EQ(toInt(-0.9), 0);
    EXPECT_EQ(toInt(59.99), 59);
    EXPECT_EQ(toInt(-7.5), -7);
}

// Differences of 5e-8 count as equal, while 1e-4 does not count as equal and 2e-7 above counts as
// greater. So the tolerance lies between 5e-8 and 2e-7.
TEST(Tolerance, RelationsHoldWithinEps) {
    EXPECT_TRUE(ge(13, 13));
    EXPECT_FALSE(gt(99, 99));
    EXPECT_TRUE(eq(12.99999995, 13));
    EXPECT_FALSE(ge(12.9999, 13));
    EXPECT_TRUE(ge(12.99999995, 13));
    EXPECT_FALSE(lt(12.99999995, 13));
    EXPECT_TRUE(le(13.00000005, 13));
    EXPECT_FALSE(gt(13.00000005, 13));
    EXPECT_TRUE(gt(13.0000002, 13));
    // Each relation is the negation of its opposite, on both sides of EPS.
    for (double d : {-2e-7, -1e-7, -5e-8, 0.0, 5e-8, 1e-7, 2e-7}) {
        // At ±1e-7 only consistency is asserted: each relation must be the exact negation of its
        // opposite.
        EXPECT_EQ(lt(10 + d, 10), !ge(10 + d, 10)) << d;
        EXPECT_EQ(le(10 + d, 10), !gt(10 + d, 10)) << d;
    }
}

// Weekdays are numbered 1 for Sunday to 7 for Saturday: 13 December 2026 gives 1, and the 19th
// gives 7.
TEST(DateTimeParts, WeekdayCountsFromSunday) {
    const std::pair<DateTime, int> cases[] = {
        {{2026, 12, 13, 0, 0, 0}, 1}, // a Sunday
        {{2026, 12, 14, 0, 0, 0}, 2}, {{2026, 12, 18, 0, 0, 0}, 6}, {{2026, 12, 19, 0, 0, 0}, 7},
        {{2000, 2, 29, 0, 0, 0}, 3},  {{1970, 1, 1, 0, 0, 0}, 5},
    };
    for (auto [dt, wd] : cases)
        EXPECT_EQ(weekday(dt), wd) << dt.year << "-" << dt.month << "-" << dt.day;
}

// A round trip through civilSeconds normalises dates that are out of range: 31 April becomes 1
// May, and month 13 becomes January of the next year.
TEST(DateTimeParts, CivilSecondsCarryAndNormalise) {
    const DateTime newYear = fromCivilSeconds(civilSeconds(DateTime{2026, 12, 31, 23, 30, 15}) + 3600);
    EXPECT_EQ(newYear, (DateTime{2027, 1, 1, 0, 30, 15}));
    const DateTime leap = fromCivilSeconds(civilSeconds(DateTime{2028, 2, 28, 12, 0, 0}) + 86400);
    EXPECT_EQ(leap, (DateTime{2028, 2, 29, 12, 0, 0}));
    EXPECT_EQ(fromCivilSeconds(civilSeconds(2026, 4, 31, 8, 0, 0)), (DateTime{2026, 5, 1, 8, 0, 0}));
    EXPECT_EQ(fromCivilSeconds(civilSeconds(2026, 13, 1, 0, 0, 0)), (DateTime{2027, 1, 1, 0, 0, 0}));
    EXPECT_LT(civilSeconds(DateTime{2026, 12, 31, 23, 59, 59}), civilSeconds(DateTime{2027, 1, 1, 0, 0, 0}));
    // 99 hours from a month end carries day and month.
    EXPECT_EQ(fromCivilSeconds(civilSeconds(DateTime{2026, 11, 29, 22, 0, 0}) + 99 * 3600),
              (DateTime{2026, 12, 4, 1, 0, 0}));
}

// A runtime that only has to report fatal errors.
class FatalRecorder : public ::testing::Test {
protected:
    // The runtime starts at a fixed moment. Its fatalErrors, ended and exitCode are what the
    // record tests inspect.
    SimRuntime sim{DateTime{2026, 12, 13, 9, 0, 0}};
};

using TargetRecordTest = FatalRecorder;

// The seven slots are numbered 1 to 7. Reading a slot before any write gives an empty text, which
// reads as the number 0. A second write replaces the first, and holds(7) is false for slot 7,
// which was never written.
TEST_F(TargetRecordTest, SlotsStartEmptyAndKeepWhatIsWritten) {
    TargetRecord record(sim);
    EXPECT_EQ(record.elementCount(), 7);
    for (int slot = 1; slot <= 7; ++slot) {
        EXPECT_TRUE(record.read(slot).empty()) << slot;
        EXPECT_EQ(toNumber(record.read(slot)), 0) << slot;
    }
    record.write(2, Text::fromUtf8("05"));
    record.write(2, Text::fromUtf8("5"));
    EXPECT_EQ(record.read(2).toUtf8(), "5");
    EXPECT_FALSE(record.holds(7));
    EXPECT_TRUE(sim.fatalErrors().empty());
}

// Each of the four bad indices reports one fatal error on write and one on read, 4 × 2 = 8. The
// runtime ends with exit code 3, and reads return empty text.
TEST_F(TargetRecordTest, AnIndexOutsideTheArrayIsFatalAndTouchesNothing) {
    TargetRecord record(sim);
    for (int slot : {0, 8, -1, 100}) {
        record.write(slot, Text::fromUtf8("x"));
        EXPECT_TRUE(record.read(slot).empty());
    }
    EXPECT_EQ(sim.fatalErrors().size(), 8u);
    EXPECT_TRUE(sim.ended());
    EXPECT_EQ(sim.exitCode(), 3);
}

TEST_F(TargetRecordTest, ReleaseFreesEverySlotOnce) {
    TargetRecord record(sim);
    record.write(1, Text::fromUtf8("2026"));
    record.release();
    // After release the record reports released, and that stays true after the second call.
    EXPECT_TRUE(record.released());
    record.release(); // a second release is harmless
    EXPECT_TRUE(record.released());
}

} // namespace
} // namespace zax::test
