#pragma once
#include <QByteArray>
#include <QProcessEnvironment>

namespace zax {

// The Qt platform plugin the program asks for before the QApplication
// exists, for the given environment; empty to leave the choice to Qt.
//
// In a Wayland session that also offers XWayland (WAYLAND_DISPLAY and
// DISPLAY both set) this is "xcb": the main window is frameless and placed
// at a fixed point, and hiding to the tray needs a tray host, none of which
// a native Wayland window can count on. A platform the user chose with
// QT_QPA_PLATFORM is left alone (so is -platform on the command line, which
// Qt puts before the environment anyway).
QByteArray preferredQtPlatform(const QProcessEnvironment &env);

// Sets QT_QPA_PLATFORM to preferredQtPlatform() of this process's
// environment when that is not empty.
void applyPreferredQtPlatform();

// Whether a minimised window may be lost on this platform: on native Wayland
// the compositor decides, and one without a task bar or window list shows a
// minimised window nowhere. Call with the QApplication in place.
bool minimisingMayLoseWindows();

} // namespace zax
