/*
 * Turns a form definition into a FormWindow full of Qt widgets, and later reads and writes those
 * widgets' text and colours. buildWindow makes the bare window, runs beforeControls on it, then
 * asks makeControl for one widget per ControlDef, using the hooks that hooksFor gives for that
 * index. It then applies the settings that all kinds share and links the tab chain, and once every
 * control exists it raises the marked ones. The accessors below find out what kind of widget they
 * hold through qobject_cast, so they work on the widgets built here.
 */
#include "qt/FormBuilder.h"

#include "qt/GbkCodec.h"
#include "qt/widgets/Canvas.h"
#include "qt/widgets/CaptionLabel.h"
#include "qt/widgets/EditBox.h"
#include "qt/widgets/PictureButton.h"
#include "qt/widgets/RadioButton.h"
#include "qt/widgets/Style.h"

#include <QLineEdit>
#include <QStringList>

#include <algorithm>

namespace zax::qtw {

namespace {

using forms::ControlDef;
using forms::Event;
using forms::Kind;
using forms::WindowDef;

// Where a control without a text of its own (a canvas, a picture box) keeps
// the text the program writes.
constexpr const char *kTextProperty = "zaxText";

// Signals are wired only for the events the definition lists, so an unlisted event never reaches
// hooks.raise.
bool raises(const ControlDef &def, Event e) {
    return std::find(def.events.begin(), def.events.end(), e) != def.events.end();
}

QWidget *makeControl(const ControlDef &c, QWidget *parent, const Hooks &hooks) {
    const QString caption = utf8ToQString(c.text);
    const QSize size(c.width, c.height);
    // raiser(e) yields a slot with no arguments that calls raise(e, 0); each slot holds its own
    // copy of the raise function, so it outlives the Hooks value.
    auto raiser = [raise = hooks.raise](Event e) { return [raise, e] { raise(e, 0); }; };
    switch (c.kind) {
    case Kind::EditBox: {
        auto *edit = new EditBox(c.maxLength, parent);
        edit->setAlignment(c.align == forms::Align::Center ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        edit->setProgramText(caption);
        if (raises(c, Event::TextChanged))
            QObject::connect(edit, &QLineEdit::textChanged, edit, raiser(Event::TextChanged));
        return edit;
    }
    case Kind::RadioButton: {
        auto *radio = new RadioButton(caption, parent);
        radio->setCheckedAlone(c.checked);
        if (raises(c, Event::Clicked))
            QObject::connect(radio, &QAbstractButton::clicked, radio, raiser(Event::Clicked));
        return radio;
    }
    case Kind::SuperButton:
    case Kind::GraphicButton: {
        const bool super = c.kind == Kind::SuperButton;
        // When no highlight picture is named, a null QPixmap is passed instead of calling picture
        // with an empty name.
        auto *button = new PictureButton(picture(c.picture, size),
                                         c.highlightPicture.empty() ? QPixmap() : picture(c.highlightPicture, size),
                                         super, parent);
        // Only the super button shows its caption; a graphic button shows just its pictures.
        if (super)
            button->setText(caption);
        if (raises(c, Event::Clicked))
            QObject::connect(button, &QAbstractButton::clicked, button, raiser(Event::Clicked));
        return button;
    }
    case Kind::TransparentLabel:
    case Kind::Label:
    case Kind::HyperlinkBox: {
        auto *label = new CaptionLabel(c.align == forms::Align::Center ? Qt::AlignHCenter : Qt::AlignLeft, parent);
        label->setText(caption);
        if (raises(c, Event::LeftButtonDown))
            label->setPressHandler(raiser(Event::LeftButtonDown));
        if (c.kind == Kind::HyperlinkBox)
            label->setLink(utf8ToQString(c.link), QColor(128, 0, 0), hooks.openLink);
        return label;
    }
    case Kind::Canvas: {
        auto *canvas = new Canvas(parent);
        if (raises(c, Event::Drawing))
            canvas->onDraw = raiser(Event::Drawing);
        return canvas;
    }
    case Kind::PictureBox: return new PictureBox(picture(c.picture, size), parent);
    // Timers get no widget: buildWindow leaves nullptr at their index and skips them.
    case Kind::Timer: return nullptr;
    }
    return nullptr;
}

// What a window says in its labels, in their order.
QString shownTexts(const WindowDef &def) {
    // Only visible labels with text count, joined by single spaces: labels "A", hidden "B" and "C"
    // give "A C".
    QStringList texts;
    for (const ControlDef &c : def.controls)
        if ((c.kind == Kind::TransparentLabel || c.kind == Kind::Label) && c.visible && !c.text.empty())
            texts.append(utf8ToQString(c.text));
    return texts.join(QLatin1Char(' '));
}

} // namespace

FormWindow *buildWindow(const WindowDef &def, std::vector<QWidget *> &controls,
                        const std::function<Hooks(std::size_t index)> &hooksFor,
                        const std::function<void(FormWindow *)> &beforeControls) {
    auto *window = new FormWindow(def);
    if (beforeControls)
        beforeControls(window);
    // Filled to the full count first, so controls[i] always matches def.controls[i], even where a
    // timer leaves a gap.
    controls.assign(def.controls.size(), nullptr);
    QWidget *previousTabStop = nullptr;
    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        const ControlDef &c = def.controls[i];
        QWidget *w = makeControl(c, window, hooksFor(i));
        if (!w)
            continue;
        controls[i] = w;
        // Design names stay object names: a screen reader hears the control's
        // own text, or what the table says for one that shows none.
        w->setObjectName(utf8ToQString(c.name));
        if (!c.spoken.empty())
            w->setAccessibleName(utf8ToQString(c.spoken));
        w->setGeometry(c.left, c.top, c.width, c.height);
        w->setHidden(!c.visible);
        w->setEnabled(!c.disabled);
        if (c.font)
            w->setFont(fontOf(*c.font));
        // The background first: a faded disabled text is mixed from it.
        if (c.background) {
            // autoFillBackground marks the colour as the widget's own, which ownBackground relies
            // on later.
            QPalette p = w->palette();
            p.setColor(w->backgroundRole(), colorOf(*c.background));
            w->setPalette(p);
            w->setAutoFillBackground(true);
        }
        if (c.textColor)
            setTextColor(w, colorOf(*c.textColor));
        // Only widgets that take Tab focus join the chain, in definition order: an edit box, a
        // label and a button give edit box, then button.
        if (w->focusPolicy() & Qt::TabFocus) {
            if (previousTabStop)
                QWidget::setTabOrder(previousTabStop, w);
            previousTabStop = w;
        }
    }
    // A second pass, after every control exists: raising in the first loop would let controls made
    // later cover a raised one.
    for (std::size_t i = 0; i < def.controls.size(); ++i)
        if (def.controls[i].raised && controls[i])
            controls[i]->raise();
    // For alert windows, the visible label texts become the window's accessible description.
    if (def.alert)
        window->setAccessibleDescription(shownTexts(def));
    return window;
}

// Checked from the specific to the general; a window gives its title, and anything else gives the
// zaxText property that setControlText stores.
QString controlText(const QWidget *widget) {
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (widget->isWindow())
        return widget->windowTitle();
    return widget->property(kTextProperty).toString();
}

void setControlText(QWidget *widget, const QString &text) {
    // EditBox is tried before plain QLineEdit, and CaptionLabel before QLabel, so a widget that
    // matches both goes through the more specific setter.
    if (auto *edit = qobject_cast<EditBox *>(widget))
        edit->setProgramText(text);
    else if (auto *line = qobject_cast<QLineEdit *>(widget))
        line->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        button->setText(text);
        // Schedules a repaint so the button shows its new text.
        button->update();
    } else if (auto *caption = qobject_cast<CaptionLabel *>(widget))
        caption->setCaption(text);
    else if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(text);
    else if (widget->isWindow())
        widget->setWindowTitle(text);
    else
        widget->setProperty(kTextProperty, text);
}

QColor textColor(const QWidget *widget) { return widget->palette().color(QPalette::Active, widget->foregroundRole()); }

std::optional<QColor> ownTextColor(const QWidget *widget) {
    // Empty unless the palette has its own brush for the text role; a colour it only inherits does
    // not count.
    if (!widget->palette().isBrushSet(QPalette::Active, widget->foregroundRole()))
        return std::nullopt;
    return textColor(widget);
}

void setTextColor(QWidget *widget, const QColor &color) {
    QPalette p = widget->palette();
    const QPalette::ColorRole role = widget->foregroundRole();
    // Active and Inactive get the same colour, so the text keeps its colour when the window loses
    // focus.
    p.setColor(QPalette::Active, role, color);
    p.setColor(QPalette::Inactive, role, color);
    // Controls that take input show plainly when they are not in use.
    const bool input = widget->focusPolicy() != Qt::NoFocus;
    // Disabled text is faded toward the background only for widgets that take focus, which is why
    // buildWindow sets the background before the text colour.
    p.setColor(QPalette::Disabled, role,
               input ? faded(color, p.color(QPalette::Active, widget->backgroundRole())) : color);
    widget->setPalette(p);
}

std::optional<QColor> ownBackground(const QWidget *widget) {
    // Only widgets whose background was filled in (buildWindow does this when the definition gives
    // one) report a colour.
    if (!widget->autoFillBackground())
        return std::nullopt;
    return widget->palette().color(QPalette::Active, widget->backgroundRole());
}

} // namespace zax::qtw
