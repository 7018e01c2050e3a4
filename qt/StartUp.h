#pragma once

namespace zax {

// What the program's start does ahead, on threads of its own, so that the
// first sight of the window waits for as little as possible. Every measure
// of the start, in the order the start meets it, with the bench figure it
// serves (bench/README.md):
//
//  1. XWayland where both displays are offered, plain images to the X server
//     (QtPlatform.h): idle CPU, first paint.
//  2. The font configuration read from the program's very first line, before
//     the application exists (readFontConfigurationAhead): first paint; the
//     first text otherwise waits about 8 ms for it.
//  3. The session bus connected once the application exists
//     (openSessionBusAhead): first paint; Qt's screen reader bridge connects
//     when the first window is shown and waits for each step.
//  4. The design faces' stand-ins asked for by name (installFonts): first
//     paint; Qt otherwise sorts fontconfig's whole list at every font load.
//  5. Pictures compiled in already decoded (qt/qt.cmake): first paint, memory.
//  6. The start-up window mapped before its controls are built (its first
//     paint waits for the event loop): start-up map.
//  7. After the first paint only: the window's icon, the tray, the power
//     backend's connection to the system bus, Qt's Chinese strings
//     (QtRuntime::afterShown): first paint.
//
// The constraints: (2) before the QApplication (its constructor sets the
// locale, which the reading must not see change), and it must be awaited
// before fontconfig is asked anything else (awaitFontConfiguration), since
// fontconfig does not share a configuration still being read; (3) after the
// QApplication, and awaited before the application goes (finish), so that
// Qt's bus connection never outlives it.
class StartUp {
public:
    // For the program's start only, after any change to the environment
    // (it reads it); the configuration then stays until the end.
    static void readFontConfigurationAhead();
    // For the program's start only, once the application exists.
    static void openSessionBusAhead();
    // Returns once the font configuration read ahead (if any) is in.
    static void awaitFontConfiguration();
    // Returns once the work started ahead is done; before the application goes.
    static void finish();
};

} // namespace zax
