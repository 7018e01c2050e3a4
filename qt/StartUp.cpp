/*
 * Starts reading the font configuration and connecting to the session bus on threads of their own
 * through std::async. Each future stays in a file-level variable, so later calls can wait for it.
 * A second start call finds its future valid and does nothing; the waits return at once for work
 * never started.
 */
#include "qt/StartUp.h"

#include <QDBusConnection>

#ifdef ZAX_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#include <locale.h>
#endif

#include <future>

namespace zax {

namespace {

std::future<void> fontConfigurationRead;
std::future<void> sessionBusOpened;

} // namespace

void StartUp::readFontConfigurationAhead() {
#ifdef ZAX_HAVE_FONTCONFIG
    if (!fontConfigurationRead.valid())
        fontConfigurationRead = std::async(std::launch::async, [] {
            // Numbers in the configuration files are read in the C locale,
            // whatever the application's constructor sets meanwhile.
            const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
            // Where newlocale fails, FcInit still runs, in whatever locale this thread already
            // has.
            if (c)
                uselocale(c);
            FcInit();
            if (c) {
                uselocale(LC_GLOBAL_LOCALE);
                freelocale(c);
            }
        });
#endif
}

void StartUp::openSessionBusAhead() {
    if (!sessionBusOpened.valid())
        sessionBusOpened = std::async(std::launch::async, [] { QDBusConnection::sessionBus(); });
}

void StartUp::awaitFontConfiguration() {
    if (fontConfigurationRead.valid())
        fontConfigurationRead.wait();
}

void StartUp::finish() {
    awaitFontConfiguration();
    if (sessionBusOpened.valid())
        sessionBusOpened.wait();
}

} // namespace zax
