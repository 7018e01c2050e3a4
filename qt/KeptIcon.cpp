/*
 * Makes an icon that keeps its own pixmaps. It reads every image in a file, plus those in its
 * "@2x" sibling at device pixel ratio 2, into one list of frames for an engine. For each request
 * the engine picks the best frame, scales it down to fit, and stores the result in its own map
 * keyed by pixel size and scale. It never asks Qt's pixmap cache. A clone copies both the frames
 * and the stored pixmaps.
 */
#include "qt/KeptIcon.h"

#include <QFileInfo>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

namespace zax {

namespace {

class KeptIconEngine final : public QIconEngine {
public:
    explicit KeptIconEngine(std::vector<QImage> frames) : frames_(std::move(frames)) {}

    QIconEngine *clone() const override { return new KeptIconEngine(*this); }
    QString key() const override { return QStringLiteral("zax-kept"); }
    bool isNull() override { return frames_.empty(); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const QImage &frame : frames_)
            sizes.append(frame.deviceIndependentSize().toSize());
        return sizes;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override {
        const QImage *frame = bestFor(size, 1.0);
        if (!frame)
            return {};
        const QSize own = frame->deviceIndependentSize().toSize();
        // Only shrinks, never enlarges. With a 64x32 frame, a request for 32x32 gives 32x16, while
        // a 16x16 frame asked for 32x32 stays 16x16.
        return own.width() > size.width() || own.height() > size.height() ? own.scaled(size, Qt::KeepAspectRatio) : own;
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode, QIcon::State, qreal scale) override {
        // Mode and state are ignored: every mode gets the same pixmap. A request for 16x16 at
        // scale 2 from a 32x32 frame of ratio 2 gives 16x16 here and 32x32 pixels.
        const QSize wanted = actualSize(size, QIcon::Normal, QIcon::Off) * scale;
        if (wanted.isEmpty())
            return {};
        // The scale is part of the key because the stored pixmap carries it as its device pixel
        // ratio.
        const auto key = std::make_tuple(wanted.width(), wanted.height(), scale);
        auto it = kept_.find(key);
        if (it == kept_.end()) {
            // A non-empty size above means a frame exists, so this is not null.
            const QImage *frame = bestFor(size, scale);
            QImage image =
                frame->size() == wanted ? *frame : frame->scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            image.setDevicePixelRatio(scale);
            it = kept_.emplace(key, QPixmap::fromImage(std::move(image))).first;
        }
        return it->second;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const QPixmap shown = scaledPixmap(rect.size(), mode, state, scale);
        // Centred in the rect. A 16x16 pixmap in a 20x20 rect lands at an offset of (2, 2).
        const QSize at = shown.deviceIndependentSize().toSize();
        painter->drawPixmap(
            QRect(rect.topLeft() + QPoint((rect.width() - at.width()) / 2, (rect.height() - at.height()) / 2), at),
            shown);
    }

private:
    // The smallest frame at least as large as wanted (in pixels), else the largest.
    const QImage *bestFor(const QSize &size, qreal scale) const {
        // Frames are ranked by width alone, and ties keep the earlier frame. Asked for 32x32
        // pixels among widths 16, 32 and 48, it returns 32; asked for 64, it returns 48.
        const QSize pixels = size * scale;
        const QImage *best = nullptr;
        for (const QImage &frame : frames_) {
            const bool fits = frame.width() >= pixels.width() && frame.height() >= pixels.height();
            if (!best) {
                best = &frame;
                continue;
            }
            const bool bestFits = best->width() >= pixels.width() && best->height() >= pixels.height();
            if ((fits && (!bestFits || frame.width() < best->width())) ||
                (!fits && !bestFits && frame.width() > best->width()))
                best = &frame;
        }
        return best;
    }

    std::vector<QImage> frames_;
    std::map<std::tuple<int, int, qreal>, QPixmap> kept_;
};

// Appends each image of a multi-image file (an .ico) until one fails to read, so both files'
// frames end up in one list.
void readFrames(const QString &file, qreal ratio, std::vector<QImage> &frames) {
    QImageReader reader(file);
    do {
        QImage frame = reader.read();
        if (frame.isNull())
            break;
        frame.setDevicePixelRatio(ratio);
        frames.push_back(std::move(frame));
    } while (reader.jumpToNextImage());
}

} // namespace

QIcon keptIcon(const QString &file) {
    std::vector<QImage> frames;
    readFrames(file, 1.0, frames);
    const QFileInfo info(file);
    const QString twice =
        info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("@2x.") + info.suffix();
    if (QFileInfo::exists(twice))
        readFrames(twice, 2.0, frames);
    // With no frame read, the engine reports itself null and returns empty pixmaps.
    return QIcon(new KeptIconEngine(std::move(frames)));
}

} // namespace zax
