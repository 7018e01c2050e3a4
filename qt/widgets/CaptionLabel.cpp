#include "qt/widgets/CaptionLabel.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace zax::qtw {

CaptionLabel::CaptionLabel(Qt::Alignment horizontal, QWidget *parent) : QLabel(parent), horizontal_(horizontal) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void CaptionLabel::setPressHandler(std::function<void()> onPress) { onPress_ = std::move(onPress); }

void CaptionLabel::setLink(QString target, QColor hover, std::function<void(const QString &)> open) {
    link_ = std::move(target);
    hover_ = std::move(hover);
    open_ = std::move(open);
    setCursor(Qt::PointingHandCursor);
}

// The text is measured as few times as it can be: the clock line is painted
// every second.
const CaptionLabel::Line &CaptionLabel::lineOf(const QString &caption) const {
    if (measured_.width == width() && measured_.caption == caption && measured_.font == font())
        return measured_.line;
    Line line{font()};
    int advance = QFontMetrics(line.face).horizontalAdvance(caption);
    const int overflow = advance - width();
    if (overflow > 0 && caption.size() > 1) {
        // A caption a few pixels too wide for its label closes up its letters
        // a little rather than losing the last one.
        const qreal squeeze = std::min<qreal>(1.0, qreal(overflow) / qreal(caption.size() - 1));
        line.face.setLetterSpacing(QFont::AbsoluteSpacing, -squeeze);
        line.squeezed = true;
        advance = QFontMetrics(line.face).horizontalAdvance(caption);
    }
    line.x = (horizontal_ & Qt::AlignHCenter) ? (width() - advance) / 2 : 0;
    measured_.caption = caption;
    measured_.font = font();
    measured_.width = width();
    measured_.line = std::move(line);
    return measured_.line;
}

void CaptionLabel::setCaption(const QString &caption) {
    const QString before = text();
    if (caption == before)
        return;
    const bool oneLine = !caption.contains(u'\n') && !before.contains(u'\n');
    if (!oneLine || !isVisible() || !updatesEnabled()) {
        setText(caption);
        return;
    }
    const Line was = lineOf(before);   // measured by the last paint
    const Line &now = lineOf(caption); // and kept for the next
    if (was.squeezed || now.squeezed || was.x != now.x) {
        setText(caption); // every letter moves
        return;
    }
    qsizetype same = 0;
    while (same < before.size() && same < caption.size() && before[same] == caption[same])
        ++same;
    if (same > 0 && before[same - 1].isHighSurrogate())
        --same;
    // A glyph's ink may reach a little past its advance, and a pair kerned
    // with the changed letter may shift: a few pixels to spare.
    constexpr int kSpare = 3;
    const int from = std::max(0, now.x + QFontMetrics(now.face).horizontalAdvance(before.left(same)) - kSpare);
    // QLabel repaints all of itself on a new text: held back, then the
    // changed end alone.
    setAttribute(Qt::WA_UpdatesDisabled, true);
    setText(caption);
    setAttribute(Qt::WA_UpdatesDisabled, false);
    update(QRect(from, 0, width() - from, height()));
}

void CaptionLabel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(hovered_ && hover_.isValid() ? hover_ : palette().color(foregroundRole()));
    const QString caption = text();
    if (caption.contains(u'\n')) {
        p.drawText(rect(), static_cast<int>(horizontal_ | Qt::AlignVCenter), caption);
        return;
    }
    const Line &line = lineOf(caption);
    p.setFont(line.face);
    const QFontMetrics fm(line.face);
    int baseline = (height() - fm.height()) / 2 + fm.ascent();
    if (!caption.isEmpty() && fm.height() > height()) {
        // Where the line box is taller than the label, centre the glyphs
        // themselves: the 96-px countdown digits then fit their 80-px label.
        const QRect ink = fm.tightBoundingRect(caption);
        if (baseline + ink.top() < 0 || baseline + ink.bottom() >= height())
            baseline = (height() - ink.height()) / 2 - ink.top();
    }
    const int x = line.x;
    p.drawText(x, baseline, caption);
}

void CaptionLabel::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && (onPress_ || !link_.isEmpty())) {
        event->accept();
        if (onPress_)
            onPress_();
        return;
    }
    // Not ours: the window beneath takes it (and drags a frameless window).
    event->ignore();
}

void CaptionLabel::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && !link_.isEmpty() && rect().contains(event->position().toPoint())) {
        event->accept();
        if (open_)
            open_(link_);
        return;
    }
    event->ignore();
}

void CaptionLabel::enterEvent(QEnterEvent *event) {
    QLabel::enterEvent(event);
    if (!link_.isEmpty()) {
        hovered_ = true;
        update();
    }
}

void CaptionLabel::leaveEvent(QEvent *event) {
    QLabel::leaveEvent(event);
    if (hovered_) {
        hovered_ = false;
        update();
    }
}

} // namespace zax::qtw
