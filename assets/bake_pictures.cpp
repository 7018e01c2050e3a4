// Build-time tool: decodes the program's pictures (JPEG, GIF) once, so that
// the program itself loads no image plugin and decodes nothing on its way to
// the first window. Each picture becomes its pixels in the format Qt would
// hand a pixmap, behind a small header (see qt/widgets/Style.cpp, which reads
// them back):
//
//   "ZAXPIC1\0", then int32 width, height, bytes per line, QImage::Format
//   (native byte order), then height * bytes-per-line bytes of pixels.
//
// Usage: zax-bake-pictures OUT_DIR PICTURE...   (writes OUT_DIR/<name>.pic)

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <cstdint>
#include <cstdio>

namespace {

bool bake(const QString &source, const QString &outDir) {
    QImageReader reader(source);
    QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(source), qPrintable(reader.errorString()));
        return false;
    }
    // The formats a raster pixmap keeps as they are; anything else (a GIF's
    // palette) is converted here exactly as a pixmap would convert it.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image =
            image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QFile out(outDir + QLatin1Char('/') + QFileInfo(source).fileName() + QStringLiteral(".pic"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(out.fileName()), qPrintable(out.errorString()));
        return false;
    }
    const std::int32_t header[4] = {image.width(), image.height(), static_cast<std::int32_t>(image.bytesPerLine()),
                                    static_cast<std::int32_t>(image.format())};
    const qint64 pixels = static_cast<qint64>(image.sizeInBytes());
    const bool written = out.write("ZAXPIC1", 8) == 8 &&
                         out.write(reinterpret_cast<const char *>(header), sizeof header) == sizeof header &&
                         out.write(reinterpret_cast<const char *>(image.constBits()), pixels) == pixels;
    if (!written || !out.flush()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(out.fileName()), qPrintable(out.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR PICTURE...\n", argv[0]);
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i)
        if (!bake(QString::fromLocal8Bit(argv[i]), outDir))
            return 1;
    return 0;
}
