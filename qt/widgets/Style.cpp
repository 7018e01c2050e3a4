#include "qt/widgets/Style.h"

#include "qt/GbkCodec.h"
#include "values/Text.h"

#include <QGuiApplication>
#include <QImage>

#ifdef ZAX_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The pictures live in a static library: their registration must be pulled in.
static void registerPictures() { Q_INIT_RESOURCE(assets); }

namespace zax::qtw {

QString assetPath(std::string_view file) { return QStringLiteral(":/assets/") + utf8ToQString(file); }

namespace {

using Decoded = std::map<std::string, QImage, std::less<>>;

std::future<Decoded> &prefetched() {
    static std::future<Decoded> pictures;
    return pictures;
}

// A prefetched picture; the pixmaps made from it share its pixels.
std::optional<QImage> takePrefetched(std::string_view file) {
    std::future<Decoded> &pending = prefetched();
    static Decoded ready;
    if (pending.valid())
        ready = pending.get();
    const auto it = ready.find(file);
    if (it == ready.end() || it->second.isNull())
        return std::nullopt;
    return it->second;
}

} // namespace

// On a high-DPI screen the picture drawn at twice the size ("name@2x.ext"),
// as QIcon picks for icons. Marked with a device pixel ratio of 2 it covers the
// same logical area, so layouts and sizes stay those of the plain picture.
// Where the screen's ratio is not a whole one (1.5) the pictures are drawn
// with SmoothPixmapTransform: scaled without it, they lose whole rows.
bool loadPicture(QPixmap &pixmap, std::string_view file) {
    const QString path = assetPath(file);
    if (qGuiApp->devicePixelRatio() <= 1.0) {
        if (std::optional<QImage> image = takePrefetched(file); image && !image->isNull()) {
            pixmap = QPixmap::fromImage(*image);
            return true;
        }
    } else {
        QString twice = path;
        twice.insert(twice.lastIndexOf(u'.'), QStringLiteral("@2x"));
        if (pixmap.load(twice)) {
            pixmap.setDevicePixelRatio(2.0);
            return true;
        }
    }
    return pixmap.load(path);
}


void prefetchPictures(const forms::WindowDef &window) {
    std::vector<std::string> files;
    if (!window.backgroundPicture.empty())
        files.emplace_back(window.backgroundPicture);
    for (const forms::ControlDef &c : window.controls)
        for (std::string_view file : {c.picture, c.highlightPicture})
            if (!file.empty())
                files.emplace_back(file);
    registerPictures();
    prefetched() = std::async(std::launch::async, [files = std::move(files)] {
#ifdef ZAX_HAVE_FONTCONFIG
        // The font configuration, which Qt reads when it first lays out text.
        FcInit();
#endif
        Decoded decoded;
        for (const std::string &file : files)
            if (!decoded.count(file))
                decoded.emplace(file, QImage(assetPath(file)));
        // The text codec too: its modules load once per process.
        Text::fromUtf8("预").toUtf8();
        return decoded;
    });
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
