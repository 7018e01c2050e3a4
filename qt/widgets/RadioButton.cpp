/*
 * Draws the indicator just left of the caption's fixed start and the caption from kCaptionLeft,
 * with the focus frame around the caption's ink. The whole control takes clicks. A click clears
 * every sibling RadioButton directly under the same parent, then checks this one, all through
 * setCheckedAlone.
 */
#include "qt/widgets/RadioButton.h"

#include "qt/widgets/Style.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

namespace zax::qtw {

// With autoExclusive on, Qt refuses to uncheck the checked button of a group. So exclusivity is
// switched off around the write and then restored as it was.
void RadioButton::setCheckedAlone(bool checked) {
    const bool exclusive = autoExclusive();
    setAutoExclusive(false);
    setChecked(checked);
    setAutoExclusive(exclusive);
}

void RadioButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const int iw = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &option, this);
    const int ih = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, &option, this);
    // The indicator's right edge lies 3 px left of the caption. With a 13-px indicator, x = 17 - 3
    // - 13 = 1; a wider indicator is clamped to 0.
    option.rect = QRect(std::max(0, kCaptionLeft - 3 - iw), (height() - ih) / 2, iw, ih);
    style()->drawPrimitive(QStyle::PE_IndicatorRadioButton, &option, &p, this);

    const QRect captionRect(kCaptionLeft, 0, std::max(0, width() - kCaptionLeft), height());
    constexpr int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    p.drawText(captionRect, flags, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // The text's ink box, one pixel wider on each side, cut to the control.
        focus.rect = p.boundingRect(captionRect, flags, text()).adjusted(-1, 0, 1, 0) & rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

bool RadioButton::hitButton(const QPoint &pos) const { return rect().contains(pos); }

// Siblings are cleared with their exclusivity set aside, so even several that program writes left
// checked all end up unchecked.
void RadioButton::nextCheckState() {
    if (QWidget *group = parentWidget())
        for (RadioButton *other : group->findChildren<RadioButton *>(Qt::FindDirectChildrenOnly))
            if (other != this)
                other->setCheckedAlone(false);
    setCheckedAlone(true);
}

} // namespace zax::qtw
