#pragma once
// The command line: options, the forms of WHEN, the display check and the
// lines the one-instance channel carries. Free of Qt: it is read before any
// display (or Qt itself) is opened.
#include "values/DateTime.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zax::cli {

enum class Verb { Shutdown, Restart, Hibernate, Cancel, Status };

// A command for the running program.
struct Command {
    Verb verb = Verb::Status;
    std::string when; // the arming verbs only: WHEN as given, trimmed

    bool arms() const { return verb == Verb::Shutdown || verb == Verb::Restart || verb == Verb::Hibernate; }
    friend bool operator==(const Command &, const Command &) = default;
};

struct Options {
    enum class Kind { Run, Help, Version, Invalid };
    Kind kind = Kind::Run;
    std::optional<Command> command;
    std::string error;         // Invalid: what is wrong, one line
    std::string platform;      // Qt's "-platform NAME", if given
    bool displayGiven = false; // Qt's "-display NAME"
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

std::string helpText();
std::string versionText();
// After a wrong option: where to read more.
std::string usageHint();

// The sentence that says why no window can be opened (no X11 or Wayland
// display for the platform Qt will use), or nullopt. `env` reads a variable
// ("" when unset).
std::optional<std::string> missingDisplay(const Options &options, const std::function<std::string(const char *)> &env);
// Qt could not open the display it was given (no server there, a platform
// plugin that fails); `display` names it ("DISPLAY=:5").
std::string displayUnusable(const std::string &display);

// ---- The one-instance channel ----
// A request is one line: "show", or "command VERB [WHEN]". The answer is
// "status N" followed by "out TEXT" and "err TEXT" lines, then the end of
// the connection.
inline constexpr std::size_t kMaxRequest = 256;
inline constexpr std::size_t kMaxAnswer = 8192;

struct Answer {
    int status = 0;
    std::vector<std::string> out, err;
    friend bool operator==(const Answer &, const Answer &) = default;
};

std::string requestLine(const Command &c); // without the newline
// nullopt: not a command request (malformed, or too long).
std::optional<Command> parseRequest(std::string_view line);
std::string encodeAnswer(const Answer &a);
std::optional<Answer> decodeAnswer(std::string_view text);

} // namespace zax::cli
