#include "qt/widgets/PictureButton.h"

#include "qt/widgets/Style.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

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
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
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
