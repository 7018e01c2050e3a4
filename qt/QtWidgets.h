#pragma once
#include "forms/Forms.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QPixmap>
#include <QRadioButton>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class QPainter;

// The widgets every window is built from, and the one generic builder that
// turns a WindowDef into them. Nothing here knows a design name.
namespace zax::qtw {

// A picture of the assets (":/assets/<file>"). A missing one becomes a plain
// grey placeholder of `fallback` size, so a window never shows a hole.
QPixmap picture(std::string_view file, QSize fallback);
QFont fontOf(const forms::Font &font);
QColor colorOf(forms::Rgb rgb);
forms::Rgb rgbOf(const QColor &color);

// The top-level window of a form: its background colour or picture (drawn
// centred), its icon and title. A frameless window can be dragged from its
// background and from any label that handles no press.
class FormWindow : public QWidget {
    Q_OBJECT
public:
    explicit FormWindow(const forms::WindowDef &def);

    const forms::WindowDef &definition() const { return def_; }
    // A framed window's client area is its designed outer size less this
    // frame (a classic 3-px border and 25-px caption), so that with a usual
    // window manager's frame the outer size comes to about the design.
    static QMargins assumedFrame();
    // The outer geometry the window is laid out for: its position on screen
    // and its client size plus the frame assumed above (each window manager
    // draws a frame of its own size around it).
    QRect outerGeometry() const;

    // The user or the window manager asks to close the window.
    std::function<void()> onCloseRequested;
    bool painted() const { return painted_; }
    std::function<void()> onFirstPaint;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    const forms::WindowDef &def_;
    QPixmap background_;
    bool painted_ = false;
};

// Edit box: digits only, typed or pasted, up to its length limit; program
// writes are taken exactly as given (the logic's own texts are never cut).
class EditBox : public QLineEdit {
    Q_OBJECT
public:
    EditBox(int maxLength, QWidget *parent);

    int limit() const { return limit_; }
    void setProgramText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class DigitInput;
    int limit_;
    QString accepted_;          // the text before the edit under validation
    bool programWrite_ = false; // a program write passes unchecked
};

// Radio button whose caption starts right of its indicator, where the edit
// boxes lying over it expect the caption's digits. The layout counts 16 px
// for indicator and spacing; one more keeps the first placeholder digit, whose
// ink starts at its very first pixel in the CJK mono face, wholly under its
// field. The whole control is clickable, as on the original platform.
class RadioButton : public QRadioButton {
    Q_OBJECT
public:
    static constexpr int kCaptionLeft = 16 + 1;
    using QRadioButton::QRadioButton;

    // A program write changes this button only: the group's exclusivity is
    // set aside for it, so a write of false really clears the button.
    void setCheckedAlone(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    // A click selects this button and clears every other of its window,
    // whatever program writes left checked before.
    void nextCheckState() override;
};

// Super buttons (a picture with the caption over it, takes focus) and
// graphic buttons (pictures only, no focus). The highlight picture shows
// while the pointer is over an enabled button.
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    PictureButton(QPixmap resting, QPixmap highlight, bool takesFocus, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPixmap resting_;
    QPixmap highlight_;
};

// Transparent labels, hidden storage labels and hyperlink boxes: one line of
// text, no wrap. Text taller than the label is centred by its ink rather
// than its line box, so large digits are not cut.
class CaptionLabel : public QLabel {
    Q_OBJECT
public:
    CaptionLabel(Qt::Alignment horizontal, QWidget *parent);

    // The label handles the left button itself; without it presses fall
    // through to the window (which drags a frameless one).
    void setPressHandler(std::function<void()> onPress);
    // A link: a click opens `target` by itself; `hover` colours the text
    // while the pointer is over it.
    void setLink(QString target, QColor hover, std::function<void(const QString &)> open);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Qt::Alignment horizontal_;
    std::function<void()> onPress_;
    QString link_;
    QColor hover_;
    std::function<void(const QString &)> open_;
    bool hovered_ = false;
};

// A canvas raises its drawing event from its own paint; text drawn during
// that event goes onto the canvas with the painter.
class Canvas : public QWidget {
    Q_OBJECT
public:
    explicit Canvas(QWidget *parent);

    std::function<void()> onDraw;
    // Draws at the top left, line breaks honoured; false outside a paint.
    bool drawText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPainter *painter_ = nullptr;
};

class PictureBox : public QWidget {
    Q_OBJECT
public:
    PictureBox(QPixmap pixmap, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap pixmap_;
};

// What a built control reports to whoever owns the window.
struct Hooks {
    std::function<void(forms::Event, int arg)> raise;
    std::function<void(const QString &address)> openLink;
};

// Builds the window and every control of `def`, in the state of the
// definition: place, size, visibility, enabled and checked state, text,
// colours, fonts, pictures, stacking and tab order. `controls` receives one
// widget per ControlDef, in order, nullptr for timers.
FormWindow *buildWindow(const forms::WindowDef &def, std::vector<QWidget *> &controls,
                        const std::function<Hooks(std::size_t index)> &hooksFor);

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
