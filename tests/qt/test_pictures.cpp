#include "qt/widgets/Style.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QResource>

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

} // namespace
} // namespace zax::test
