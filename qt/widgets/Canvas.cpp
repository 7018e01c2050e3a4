/*
 * Canvas keeps a painter pointer only while paintEvent runs, so that drawText calls made from
 * onDraw can draw. Outside a paint, drawText returns false. PictureBox paints its pixmap at the
 * top left.
 */
#include "qt/widgets/Canvas.h"

#include "qt/widgets/Style.h"

#include <QPainter>

#include <utility>

namespace zax::qtw {

Canvas::Canvas(QWidget *parent) : QWidget(parent) {}

void Canvas::paintEvent(QPaintEvent *) {
    QPainter p(this);
    painter_ = &p;
    if (onDraw)
        onDraw();
    painter_ = nullptr;
}

bool Canvas::drawText(const QString &text) {
    if (!painter_)
        return false;
    QString normalized = text;
    // "\r\n" is replaced first, so a CRLF pair becomes one line break, not two.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QStringList lines = normalized.split(u'\n');
    // What the canvas shows, a screen reader can read.
    if (accessibleDescription() != normalized)
        setAccessibleDescription(normalized);
    painter_->setFont(font());
    painter_->setPen(palette().color(foregroundRole()));
    // Lines as close as the font allows, but all of them inside the canvas.
    const QFontMetrics fm = fontMetrics();
    const int lineCount = static_cast<int>(lines.size());
    // The step lies between the font's pixel size and its line spacing. For 3 lines, a height of
    // 60, spacing 24 and size 16: max(16, min(24, 20)) gives 20. split always returns at least one
    // line, so the division is never by zero.
    const int step = std::max(QFontInfo(font()).pixelSize(), std::min(fm.lineSpacing(), height() / lineCount));
    for (int i = 0; i < lineCount; ++i)
        painter_->drawText(QRect(0, i * step, width(), step), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                           lines[i]);
    return true;
}

PictureBox::PictureBox(QPixmap pixmap, QWidget *parent) : QWidget(parent), pixmap_(std::move(pixmap)) {}

void PictureBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    smoothIfScaled(p, pixmap_, pixmap_.deviceIndependentSize());
    p.drawPixmap(0, 0, pixmap_);
}

} // namespace zax::qtw
