#include "qt/widgets/Style.h"

#include "qt/GbkCodec.h"

#include <QGuiApplication>
#include <QImage>
#include <QResource>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace zax::qtw {

QString assetPath(std::string_view file) { return QStringLiteral(":/assets/") + utf8ToQString(file); }

namespace {

// A picture as assets/bake_pictures.cpp wrote it: a header, then the pixels.
struct PictureHeader {
    char magic[8];
    std::int32_t width, height, bytesPerLine, format;
};

} // namespace

QImage bakedPicture(const QString &name) {
    const QResource resource(QStringLiteral(":/pictures/") + name);
    if (!resource.isValid())
        return {};
    // The plain pictures lie uncompressed in the program for its whole run:
    // used where they are, they cost neither a copy nor the memory of one.
    const bool inPlace = resource.compressionAlgorithm() == QResource::NoCompression;
    const QByteArray bytes = inPlace ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                                               static_cast<qsizetype>(resource.size()))
                                     : resource.uncompressedData();
    PictureHeader h{};
    if (bytes.size() < qsizetype(sizeof h))
        return {};
    std::memcpy(&h, bytes.constData(), sizeof h);
    const auto format = static_cast<QImage::Format>(h.format);
    if (std::memcmp(h.magic, "ZAXPIC1", 8) != 0 || h.width <= 0 || h.height <= 0 ||
        (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) ||
        h.bytesPerLine < h.width * 4 || h.bytesPerLine % 4 != 0 ||
        bytes.size() != qsizetype(sizeof h) + qsizetype(h.bytesPerLine) * h.height)
        return {};
    const char *pixels = bytes.constData() + sizeof h;
    if (inPlace && reinterpret_cast<std::uintptr_t>(pixels) % alignof(std::uint32_t) == 0)
        return QImage(reinterpret_cast<const uchar *>(pixels), h.width, h.height, h.bytesPerLine, format);
    QImage image(h.width, h.height, format);
    if (image.isNull())
        return {};
    for (int y = 0; y < h.height; ++y, pixels += h.bytesPerLine)
        std::memcpy(image.scanLine(y), pixels, static_cast<std::size_t>(h.width) * 4);
    return image;
}

// On a high-DPI screen the picture drawn at twice the size ("name@2x.ext"),
// as QIcon picks for icons. Marked with a device pixel ratio of 2 it covers the
// same logical area, so layouts and sizes stay those of the plain picture.
// Where the screen's ratio is not a whole one (1.5) the pictures are drawn
// smoothly (smoothIfScaled): scaled without it, they lose whole rows.
bool loadPicture(QPixmap &pixmap, std::string_view file) {
    const QString name = utf8ToQString(file);
    if (qGuiApp->devicePixelRatio() > 1.0) {
        QString twice = name;
        twice.insert(twice.lastIndexOf(u'.'), QStringLiteral("@2x"));
        QImage image = bakedPicture(twice);
        if (!image.isNull()) {
            pixmap = QPixmap::fromImage(std::move(image));
            pixmap.setDevicePixelRatio(2.0);
            return true;
        }
    }
    QImage image = bakedPicture(name);
    if (image.isNull())
        return false;
    pixmap = QPixmap::fromImage(std::move(image));
    return true;
}

void smoothIfScaled(QPainter &painter, const QPixmap &pixmap, const QSizeF &place) {
    const bool scaled = pixmap.deviceIndependentSize() != place ||
                        !qFuzzyCompare(painter.device()->devicePixelRatio(), pixmap.devicePixelRatio());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scaled);
}

QColor faded(const QColor &text, const QColor &background) {
    constexpr double kKeep = 0.6;
    auto mix = [&](int t, int b) { return static_cast<int>(t * kKeep + b * (1.0 - kKeep) + 0.5); };
    return QColor(mix(text.red(), background.red()), mix(text.green(), background.green()),
                  mix(text.blue(), background.blue()));
}

QPixmap picture(std::string_view file, QSize fallback) {
    QPixmap pixmap;
    if (!file.empty() && loadPicture(pixmap, file))
        return pixmap;
    QPixmap placeholder(fallback.isValid() && !fallback.isEmpty() ? fallback : QSize(16, 16));
    placeholder.fill(QColor(200, 200, 200));
    return placeholder;
}

namespace {
std::map<std::string, QStringList, std::less<>> &standIns() {
    static std::map<std::string, QStringList, std::less<>> families;
    return families;
}
} // namespace

void setStandIns(std::string_view face, const QStringList &families) { standIns()[std::string(face)] = families; }

QStringList familiesFor(std::string_view face) {
    const auto it = standIns().find(face);
    return it != standIns().end() ? it->second : QStringList{utf8ToQString(face)};
}

QFont fontOf(const forms::Font &font) {
    QFont f;
    f.setFamilies(familiesFor(font.face));
    f.setPixelSize(font.pixelHeight);
    f.setWeight(static_cast<QFont::Weight>(font.weight));
    return f;
}

QColor colorOf(forms::Rgb rgb) { return QColor(rgb.r, rgb.g, rgb.b); }
forms::Rgb rgbOf(const QColor &color) { return forms::Rgb{color.red(), color.green(), color.blue()}; }

} // namespace zax::qtw
