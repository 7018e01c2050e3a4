// Which Qt platform the program asks for, by the session's environment.
#include "qt/QtPlatform.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include <utility>
#include <vector>

namespace zax::test {
namespace {

// One row: a label, the variables to put in the environment, and the platform expected back. An
// empty expected value means no preference.
struct PlatformCase {
    const char *what;
    std::vector<std::pair<const char *, const char *>> env;
    QByteArray expected;
};

// xcb is expected exactly when WAYLAND_DISPLAY and a non-empty DISPLAY are both set and
// QT_QPA_PLATFORM is unset or empty, whatever XDG_SESSION_TYPE says. Any non-empty user choice, a
// missing or empty DISPLAY, or a plain X11 session gives no preference.
TEST(QtPlatform, XWaylandPreferredUnlessTheUserChose) {
    const std::vector<PlatformCase> cases = {
        {"Wayland session with XWayland", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, "xcb"},
        {"the same, told it is Wayland",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}, {"XDG_SESSION_TYPE", "wayland"}},
         "xcb"},
        {"the user chose native Wayland",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}},
         ""},
        {"the user chose a list",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland;xcb"}},
         ""},
        {"an empty choice is none",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", ""}},
         "xcb"},
        {"Wayland without XWayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, ""},
        {"Wayland with an empty DISPLAY", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""}}, ""},
        {"plain X11", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, ""},
        {"no display at all", {}, ""},
    };
    for (const PlatformCase &c : cases) {
        // A fresh environment holds only the row's variables, so the process's real environment
        // cannot affect the result.
        QProcessEnvironment env;
        for (const auto &[name, value] : c.env)
            env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        EXPECT_EQ(preferredQtPlatform(env), c.expected) << c.what;
    }
}

// preferPlainImageTransfer sets QT_XCB_NO_MITSHM to 1 only when it is unset; a given 0 or 1 is
// kept. This edits the real process environment.
TEST(QtPlatform, PlainImageTransferUnlessTheUserChose) {
    // Both the value and whether it was set are saved, so the restore below can tell "unset" from
    // "set to empty".
    const QByteArray saved = qgetenv("QT_XCB_NO_MITSHM");
    const bool wasSet = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    const struct {
        const char *given; // nullptr: not set
        const char *expected;
    } cases[] = {{nullptr, "1"}, {"0", "0"}, {"1", "1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given ? c.given : "(not set)");
        if (c.given)
            qputenv("QT_XCB_NO_MITSHM", c.given);
        else
            qunsetenv("QT_XCB_NO_MITSHM");
        preferPlainImageTransfer();
        EXPECT_EQ(qgetenv("QT_XCB_NO_MITSHM"), QByteArray(c.expected));
    }
    if (wasSet)
        qputenv("QT_XCB_NO_MITSHM", saved);
    else
        qunsetenv("QT_XCB_NO_MITSHM");
}

} // namespace
} // namespace zax::test
