#include "qt/widgets/CaptionLabel.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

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

void CaptionLabel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(hovered_ && hover_.isValid() ? hover_ : palette().color(foregroundRole()));
    const QString caption = text();
    if (caption.contains(u'\n')) {
        p.drawText(rect(), static_cast<int>(horizontal_ | Qt::AlignVCenter), caption);
        return;
    }
    // The text is measured as few times as it can be: the clock line is
    // painted every second.
    QFont face = font();
    int advance = QFontMetrics(face).horizontalAdvance(caption);
    const int overflow = advance - width();
    if (overflow > 0 && caption.size() > 1) {
        // A caption a few pixels too wide for its label closes up its letters
        // a little rather than losing the last one.
        const qreal squeeze = std::min<qreal>(1.0, qreal(overflow) / qreal(caption.size() - 1));
        face.setLetterSpacing(QFont::AbsoluteSpacing, -squeeze);
        p.setFont(face);
        advance = QFontMetrics(face).horizontalAdvance(caption);
    }
    const QFontMetrics fm(face);
    int baseline = (height() - fm.height()) / 2 + fm.ascent();
    if (!caption.isEmpty() && fm.height() > height()) {
        // Where the line box is taller than the label, centre the glyphs
        // themselves: the 96-px countdown digits then fit their 80-px label.
        const QRect ink = fm.tightBoundingRect(caption);
        if (baseline + ink.top() < 0 || baseline + ink.bottom() >= height())
            baseline = (height() - ink.height()) / 2 - ink.top();
    }
    const int x = (horizontal_ & Qt::AlignHCenter) ? (width() - advance) / 2 : 0;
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
