#pragma once
// The command line: options, the forms of WHEN and the display check (the
// lines the one-instance channel carries are channel/Channel.h). Free of Qt:
// it is read before any display (or Qt itself) is opened.
#include "channel/Channel.h"
#include "values/DateTime.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zax::cli {

struct Options {
    enum class Kind { Run, Help, Version, Invalid };
    Kind kind = Kind::Run;
    std::optional<Command> command;
    std::string error;    // Invalid: what is wrong, one line
    std::string platform; // Qt's "-platform NAME", if given
    std::string display;  // Qt's "-display NAME", if given
};

// argv[0] is the program. Qt's own options (-platform, -display, -style...)
// pass through for QApplication.
Options parseArguments(int argc, const char *const *argv);

// The fields' texts a WHEN names and the mode they are typed in. Ranges are
// the window's to check: "25:00" gives the hour "25".
struct WhenFields {
    bool delay = false;
    std::string year, month, day, hour, minute; // Absolute mode
    std::string delayHours, delayMinutes;       // Delay mode
    friend bool operator==(const WhenFields &, const WhenFields &) = default;
};

// HH:MM (the next such minute after `now`: today, or tomorrow once it has
// come), YYYY-MM-DD HH:MM, +MINUTES or +H:MM (minutes beyond 59 carried into
// the hours). nullopt: none of these.
std::optional<WhenFields> parseWhen(std::string_view when, const DateTime &now);

// An argument as a message repeats it, cut short if long.
std::string echoed(std::string_view arg);

std::string helpText();
std::string versionText();
// After a wrong option: where to read more.
std::string usageHint();

// The sentence that says why no window can be opened (no X11 or Wayland
// display for the platform Qt will use), or nullopt. `env` reads a variable
// ("" when unset).
std::optional<std::string> missingDisplay(const Options &options, const std::function<std::string(const char *)> &env);
// The display Qt will try to open, as the user gave it: "-display :5",
// "DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", or the platform chosen.
std::string displayNamed(const Options &options, const std::function<std::string(const char *)> &env);
// Qt could not open the display it was given (no server there, a platform
// plugin that fails); `display` names it (displayNamed).
std::string displayUnusable(const std::string &display);

} // namespace zax::cli
