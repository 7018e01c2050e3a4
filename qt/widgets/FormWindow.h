#pragma once
#include "forms/Forms.h"

#include <QMargins>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

namespace zax::qtw {

// The top-level window of a form: its background colour or picture (drawn
// centred), its icon and title. A frameless window can be dragged from its
// background and from any label that handles no press, once the pointer has
// moved a little with the button held.
//
// Each time it is shown it lies whole on a screen: at its first showing at
// its designed place when it lies whole on a screen there, otherwise moved
// onto the nearest screen; a window opened from another on that other one's
// screen; shown again, where it was while that is still on the screens.
class FormWindow : public QWidget {
    Q_OBJECT
public:
    explicit FormWindow(const forms::WindowDef &def);

    const forms::WindowDef &definition() const { return def_; }
    // The window's icon, decoded when first needed: the start-up window
    // shows its face first and takes its icon once it is up.
    void applyIcon();
    // A framed window's client area is its designed outer size less this
    // frame (a classic 3-px border and 25-px caption), so that with a usual
    // window manager's frame the outer size comes to about the design.
    static QMargins assumedFrame();
    // The outer geometry the window is laid out for: its position on screen
    // and its client size plus the frame assumed above (each window manager
    // draws a frame of its own size around it).
    QRect outerGeometry() const;
    // The window it is opened from: it appears on that one's screen (where
    // that one is, or was last when hidden).
    void setOpener(FormWindow *opener) { opener_ = opener; }

    void setVisible(bool visible) override;

    // The user or the window manager asks to close the window.
    std::function<void()> onCloseRequested;
    bool painted() const { return painted_; }
    std::function<void()> onFirstPaint;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void placeOnScreens();

    const forms::WindowDef &def_;
    QPixmap background_;
    bool painted_ = false;
    bool shownBefore_ = false;
    QPointer<FormWindow> opener_;
    // Where a press that may become a drag began (global), while it may.
    std::optional<QPoint> dragFrom_;
};

} // namespace zax::qtw
