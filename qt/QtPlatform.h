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

// On X11, window contents go to the server as plain images, not through
// shared memory: the windows are small and repaint a few letters a second,
// and before each paint into a shared image Qt waits for the server to be
// done with it (a round trip, every second). QT_XCB_NO_MITSHM set by the
// user stands. Call before the QApplication exists.
void preferPlainImageTransfer();

// Whether a minimised window may be lost on this platform: on native Wayland
// the compositor decides, and one without a task bar or window list shows a
// minimised window nowhere. Call with the QApplication in place.
bool minimisingMayLoseWindows();

// Whether a window can choose its own place on the screen: not on native
// Wayland, where the compositor places every window. Call with the
// QApplication in place.
bool windowsPlaceThemselves();

} // namespace zax
