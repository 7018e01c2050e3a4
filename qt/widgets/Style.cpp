#include "qt/widgets/Style.h"

#include "qt/GbkCodec.h"

#include <QGuiApplication>

namespace zax::qtw {

QString assetPath(std::string_view file) { return QStringLiteral(":/assets/") + utf8ToQString(file); }

// On a high-DPI screen the picture drawn at twice the size ("name@2x.ext"),
// as QIcon picks for icons. Marked with a device pixel ratio of 2 it covers the
// same logical area, so layouts and sizes stay those of the plain picture.
// Where the screen's ratio is not a whole one (1.5) the pictures are drawn
// with SmoothPixmapTransform: scaled without it, they lose whole rows.
bool loadPicture(QPixmap &pixmap, std::string_view file) {
    const QString path = assetPath(file);
    if (qGuiApp->devicePixelRatio() > 1.0) {
        QString twice = path;
        twice.insert(twice.lastIndexOf(u'.'), QStringLiteral("@2x"));
        if (pixmap.load(twice)) {
            pixmap.setDevicePixelRatio(2.0);
            return true;
        }
    }
    return pixmap.load(path);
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

QFont fontOf(const forms::Font &font) {
    QFont f(utf8ToQString(font.face));
    f.setPixelSize(font.pixelHeight);
    f.setWeight(static_cast<QFont::Weight>(font.weight));
    return f;
}

QColor colorOf(forms::Rgb rgb) { return QColor(rgb.r, rgb.g, rgb.b); }
forms::Rgb rgbOf(const QColor &color) { return forms::Rgb{color.red(), color.green(), color.blue()}; }

} // namespace zax::qtw
