#pragma once
#include "forms/Forms.h"
#include "qt/widgets/FormWindow.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace zax::qtw {

// What a built control reports to whoever owns the window.
struct Hooks {
    std::function<void(forms::Event, int arg)> raise;
    std::function<void(const QString &address)> openLink;
};

// Builds the window and every control of `def`, in the state of the
// definition: place, size, visibility, enabled and checked state, text,
// colours, fonts, pictures, stacking and tab order. `controls` receives one
// widget per ControlDef, in order, nullptr for timers. `beforeControls`, if
// given, runs on the bare window before its controls are made.
FormWindow *buildWindow(const forms::WindowDef &def, std::vector<QWidget *> &controls,
                        const std::function<Hooks(std::size_t index)> &hooksFor,
                        const std::function<void(FormWindow *)> &beforeControls = {});

// Property access over the widgets built here, read from the widgets.
QString controlText(const QWidget *widget);
void setControlText(QWidget *widget, const QString &text);
QColor textColor(const QWidget *widget);
// The text colour only where one was given to the widget itself.
std::optional<QColor> ownTextColor(const QWidget *widget);
void setTextColor(QWidget *widget, const QColor &color);
// The background only where the widget paints one of its own.
std::optional<QColor> ownBackground(const QWidget *widget);

} // namespace zax::qtw
