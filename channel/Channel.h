#pragma once
// The one-instance channel's lines, as every side writes and reads them: the
// command line that asks, the running program that answers (app/), and the
// platform's socket or pipe that carries them (qt/instance/, and any other
// platform's). Free of any platform and of the logic.
//
// A request is one line: "show", or "command VERB [WHEN]". The answer is
// "status N" followed by "out TEXT" and "err TEXT" lines, then the end of
// the connection.
#include <cstddef>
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

struct Answer {
    int status = 0;
    std::vector<std::string> out, err;
    friend bool operator==(const Answer &, const Answer &) = default;
};

// A request longer than this (without its line end) is refused unread.
inline constexpr std::size_t kMaxRequest = 256;
inline constexpr std::size_t kMaxAnswer = 8192;
// A later start asks the running program to show its window.
inline constexpr std::string_view kShowRequest = "show";

// The verbs' names, in a request and as the command line's options alike.
std::optional<Verb> verbNamed(std::string_view name);

std::string requestLine(const Command &c); // without the newline
// nullopt: not a command request (malformed, or too long). WHEN is checked
// for being one printable line only; its form is the running program's to
// judge, with its own message.
std::optional<Command> parseRequest(std::string_view line);
std::string encodeAnswer(const Answer &a);
std::optional<Answer> decodeAnswer(std::string_view text);

// The answers the channel itself gives, before any command runs.
Answer malformedRequest();
Answer otherUsersRequest();

// One line for stderr: the user's runtime folder cannot take the channel's
// socket. `folder` is empty when none is set; `error` says why (an errno
// value) otherwise; `fallback` is the folder used instead, empty for none
// (then a second start will not find this one).
std::string runtimeFolderUnusable(std::string_view folder, int error, std::string_view fallback);

} // namespace zax::cli
