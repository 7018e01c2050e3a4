#include "qt/widgets/MessageBox.h"

#include "qt/widgets/FormWindow.h"
#include "qt/widgets/ScreenPlace.h"

#include <QShowEvent>

#include <optional>

namespace zax::qtw {

// A blank title, not an empty one: Qt names a window with an empty title
// after the application.
MessageBox::MessageBox(const QString &text, FormWindow *opener)
    : QMessageBox(QMessageBox::Critical, QStringLiteral(" "), text, QMessageBox::Ok), opener_(opener) {}

void MessageBox::showEvent(QShowEvent *event) {
    // Sizes the box and centres it on the screen Qt picks: with several
    // screens, the one under the pointer.
    QMessageBox::showEvent(event);
    if (event->spontaneous() || !opener_)
        return;
    const Screens screens = placeableScreens();
    const std::optional<placement::Box> area = areaOf(opener_->outerGeometry(), screens);
    if (!area)
        return;
    // Its frame is not known before it is shown: the one windows are laid out for.
    const QRect outer(pos(), size().grownBy(FormWindow::assumedFrame()));
    if (placement::liesWithin(boxOf(outer), *area))
        return;
    const placement::Box centred{area->x + (area->width - width()) / 2, area->y + (area->height - height()) / 2,
                                 outer.width(), outer.height()};
    moveOuterTo(*this, outer, placement::moveInto(centred, *area), screens);
}

} // namespace zax::qtw
