#include "qt/LocalZone.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace zax::test {
namespace {

// A zone of the test's own: TZ names a file in a temporary folder, which the
// test replaces as a zone change on the system replaces /etc/localtime (a
// new file renamed over it).
class LocalZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        zoneFile_ = dir_.filePath(QStringLiteral("localtime"));
        const char *old = std::getenv("TZ");
        if (old)
            oldTz_ = old;
        install(QStringLiteral("America/New_York"));
        setenv("TZ", (":" + zoneFile_.toStdString()).c_str(), 1);
        tzset();
    }
    void TearDown() override {
        if (oldTz_)
            setenv("TZ", oldTz_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // Puts a copy of the named system zone where the test's zone file is.
    void install(const QString &zone) {
        const QString next = dir_.filePath(QStringLiteral("next"));
        QFile::remove(next);
        ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/zoneinfo/") + zone, next)) << zone.toStdString();
        ASSERT_EQ(std::rename(next.toLocal8Bit().constData(), zoneFile_.toLocal8Bit().constData()), 0);
    }
    static std::int64_t utc(int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
    }

    QTemporaryDir dir_;
    QString zoneFile_;
    std::optional<std::string> oldTz_;
};

TEST_F(LocalZoneTest, AgreesWithQtAcrossBothDaylightSavingChanges) {
    LocalZone zone(zoneFile_);
    const struct {
        std::int64_t instant;
        int offset;
    } cases[] = {
        {utc(2026, 1, 15, 12, 0, 0), -5 * 3600},  {utc(2026, 3, 8, 6, 59, 59), -5 * 3600}, // 01:59:59 EST
        {utc(2026, 3, 8, 7, 0, 0), -4 * 3600},                                             // 03:00:00 EDT
        {utc(2026, 11, 1, 5, 59, 59), -4 * 3600},                                          // 01:59:59 EDT
        {utc(2026, 11, 1, 6, 0, 0), -5 * 3600}, // 01:00:00 EST, the hour again
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.instant);
        EXPECT_EQ(zone.utcOffsetAt(c.instant), c.offset);
        EXPECT_EQ(zone.utcOffsetAt(c.instant), QDateTime::fromSecsSinceEpoch(c.instant, Qt::LocalTime).offsetFromUtc());
    }
}

TEST_F(LocalZoneTest, ReadsTheZoneAgainWhenItsFileIsReplacedOrRewritten) {
    int reloads = 0;
    LocalZone zone(zoneFile_, [&reloads] { ++reloads; });
    install(QStringLiteral("Europe/Berlin"));
    // The watcher reports the change through the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reloads >= 1; }, 5000));
    // The new file is watched in turn.
    const int afterFirst = reloads;
    install(QStringLiteral("Asia/Tokyo"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return reloads > afterFirst; }, 5000));
    const int afterSecond = reloads;
    QFile file(zoneFile_);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("\n");
    file.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return reloads > afterSecond; }, 5000));
}

} // namespace
} // namespace zax::test
