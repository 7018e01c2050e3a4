// The Qt runtime's own view of its widgets, for the tests: read back from
// the widgets, not from the form tables.
#include "qt/QtRuntime.h"

#include "qt/GbkCodec.h"
#include "qt/QtWidgets.h"

#include <QAbstractButton>

namespace zax {

// Returns nothing when either name is unknown. The kind and timer interval come from the tables;
// everything else is read from the widget.
std::optional<ControlSnapshot> QtRuntime::inspectControl(std::string_view window, std::string_view control) {
    Window *w = find(window);
    const std::size_t index = w ? indexOf(*w, control) : npos;
    if (index == npos)
        return std::nullopt;
    ControlSnapshot s{w->controls[index].def->kind};
    s.interval = w->controls[index].timer.interval;
    const QtControl &c = qtOf(*w).qt[index];
    QWidget *widget = c.widget;
    // A control with no widget reports only its recorded text; its geometry and state stay at
    // their defaults.
    if (!widget) {
        s.text = c.written;
        return s;
    }
    const QRect g = widget->geometry();
    s.left = g.x();
    s.top = g.y();
    s.width = g.width();
    s.height = g.height();
    s.visible = !widget->isHidden();
    // Measured against its own window, so disabling the whole window does not mark the control
    // disabled.
    s.disabled = !widget->isEnabledTo(widget->window());
    if (auto *button = qobject_cast<QAbstractButton *>(widget); button && button->isCheckable())
        s.checked = button->isChecked();
    // Read through text(), which gives back the recorded Text while the widget still shows what
    // was written.
    s.text = text(window, control);
    if (const std::optional<QColor> color = qtw::ownTextColor(widget))
        s.textColor = qtw::rgbOf(*color);
    if (const std::optional<QColor> background = qtw::ownBackground(widget))
        s.background = qtw::rgbOf(*background);
    if (auto *edit = qobject_cast<qtw::EditBox *>(widget))
        s.maxLength = edit->limit();
    return s;
}

std::optional<WindowSnapshot> QtRuntime::inspectWindow(std::string_view window) {
    Window *w = find(window);
    qtw::FormWindow *widget = w ? qtOf(*w).widget.data() : nullptr;
    if (!widget)
        return std::nullopt;
    WindowSnapshot s;
    s.title = fromQString(widget->windowTitle());
    const QRect outer = widget->outerGeometry();
    s.left = outer.x();
    s.top = outer.y();
    s.width = outer.width();
    s.height = outer.height();
    // A minimised window counts as not visible.
    s.visible = widget->isVisible() && !widget->isMinimized();
    s.frameless = widget->windowFlags().testFlag(Qt::FramelessWindowHint);
    return s;
}

} // namespace zax
