#include "QtFixture.h"
#include "qt/widgets/Style.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QResource>
#include <QTest>

#include <gtest/gtest.h>

// The pictures live in the runtime's static library: pulled in by hand here.
static void registerPictures() {
    Q_INIT_RESOURCE(pictures_plain);
    Q_INIT_RESOURCE(pictures_twice);
}

namespace zax::test {
namespace {

const QString kAssets = QStringLiteral(ZAX_ASSETS_DIR);

class Pictures : public ::testing::Test {
protected:
    void SetUp() override { registerPictures(); }
};

// What the program would show had it read the file itself.
QImage decoded(const QString &file) {
    return QPixmap(kAssets + QLatin1Char('/') + file).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST_F(Pictures, EveryJpegAndGifOfTheAssetsIsCompiledInAsItsOwnPixels) {
    const QStringList sources =
        QDir(kAssets).entryList({QStringLiteral("*.jpg"), QStringLiteral("*.gif")}, QDir::Files, QDir::Name);
    const QStringList compiled = QDir(QStringLiteral(":/pictures")).entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(sources.isEmpty());
    EXPECT_EQ(compiled, sources);
    for (const QString &file : sources) {
        SCOPED_TRACE(file.toStdString());
        const QImage baked = qtw::bakedPicture(file);
        const QImage expected = decoded(file);
        ASSERT_FALSE(baked.isNull());
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(baked.convertToFormat(QImage::Format_ARGB32), expected);
    }
}

TEST_F(Pictures, APlainPictureIsShownFromWhereItLiesInTheProgram) {
    QPixmap pixmap;
    ASSERT_TRUE(qtw::loadPicture(pixmap, "main_background.jpg"));
    const QResource resource(QStringLiteral(":/pictures/main_background.jpg"));
    const auto *begin = resource.data();
    const uchar *bits = pixmap.toImage().constBits();
    EXPECT_TRUE(bits > begin && bits < begin + resource.size()) << "the pixels were copied";
    EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_ARGB32), decoded(QStringLiteral("main_background.jpg")));
}

TEST_F(Pictures, AMissingPictureIsAGreyPlaceholderOfItsControlsSize) {
    EXPECT_TRUE(qtw::bakedPicture(QStringLiteral("missing.jpg")).isNull());
    const QImage shown = qtw::picture("missing.jpg", QSize(40, 23)).toImage();
    EXPECT_EQ(shown.size(), QSize(40, 23));
    EXPECT_EQ(shown.pixelColor(20, 11), QColor(200, 200, 200));
}

// Threads of Qt's global pool ("Thread (pooled)"), which outlive their work
// by half a minute.
int pooledThreads() {
    int count = 0;
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("Thread (pooled)"))
            ++count;
    }
    return count;
}

// The start-up window's background fills the window around its opaque
// controls: drawn in one go, Qt's raster engine splits such a fill over
// helper threads that it starts for the first paint.
TEST(WindowBackground, IsPaintedOnTheWindowsOwnThread) {
    if (!QDir(QStringLiteral("/proc/self/task")).exists())
        GTEST_SKIP() << "no /proc to count threads in";
    TestRuntime rt;
    const int before = pooledThreads();
    withWindow(rt, kMain, [&] {
        QWidget *window = rt.windowWidget(kMain);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->repaint();
        QCoreApplication::processEvents();
        const QImage shown = window->grab().toImage();
        EXPECT_EQ(shown.pixelColor(window->width() / 2, window->height() - 2),
                  qtw::bakedPicture(QStringLiteral("main_background.jpg"))
                      .pixelColor(window->width() / 2 - 1, window->height() - 3))
            << "the background is not where it belongs";
    });
    // Fewer is fine: threads an earlier test left may expire meanwhile.
    EXPECT_LE(pooledThreads(), before);
}

} // namespace
} // namespace zax::test
