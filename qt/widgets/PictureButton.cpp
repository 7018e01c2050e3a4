#include "qt/widgets/PictureButton.h"

#include "qt/widgets/Style.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QStyle>

#include <utility>

namespace zax::qtw {

PictureButton::PictureButton(QPixmap resting, QPixmap highlight, bool takesFocus, QWidget *parent)
    : QAbstractButton(parent), resting_(std::move(resting)), highlight_(std::move(highlight)) {
    setFocusPolicy(takesFocus ? Qt::StrongFocus : Qt::NoFocus);
}

void PictureButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const bool hot = isEnabled() && underMouse() && !highlight_.isNull();
    const QPixmap &shown = hot ? highlight_ : resting_;
    smoothIfScaled(p, shown, size());
    p.drawPixmap(rect(), shown);
    if (!text().isEmpty()) {
        const QRect captionRect = isDown() ? rect().translated(1, 1) : rect();
        p.setFont(font());
        style()->drawItemText(&p, captionRect, Qt::AlignCenter | Qt::TextSingleLine, palette(), isEnabled(), text(),
                              foregroundRole());
    }
    // The focus is shown from the start, not only once a key has been
    // pressed (the style's rule): a countdown opens with it on 取消关机, and
    // a keyboard user must see where Enter goes. A dotted frame inside the
    // picture, in the caption's colour.
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()), 1,
                      Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(3, 3, -4, -4));
    }
}

void PictureButton::enterEvent(QEnterEvent *event) {
    QAbstractButton::enterEvent(event);
    update();
}

void PictureButton::leaveEvent(QEvent *event) {
    QAbstractButton::leaveEvent(event);
    update();
}

void PictureButton::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace zax::qtw
