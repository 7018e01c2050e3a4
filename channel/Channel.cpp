/*
 * Turns the single-instance channel's text into values and back: requestLine builds a command line
 * that parseRequest checks, and encodeAnswer flattens an answer into newline-ended records that
 * decodeAnswer reads back. Both parsers return nullopt, never a partial value, for input over the
 * size limits or off the expected shape. The fixed answers and the runtime-folder warning are
 * bilingual Chinese and English.
 */
#include "channel/Channel.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace zax::cli {

namespace {

// Strips the six ASCII whitespace characters from both ends; blank or empty input gives an empty
// view, which parseRequest then refuses.
std::string_view trim(std::string_view s) {
    constexpr std::string_view kSpace = " \t\n\r\v\f";
    const std::size_t first = s.find_first_not_of(kSpace);
    return first == std::string_view::npos ? std::string_view{}
                                           : s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// Status, and any value outside the listed cases, falls through to "status", so every Verb yields
// a name that verbNamed maps back.
const char *nameOf(Verb v) {
    switch (v) {
    case Verb::Shutdown: return "shutdown";
    case Verb::Restart: return "restart";
    case Verb::Hibernate: return "hibernate";
    case Verb::Cancel: return "cancel";
    case Verb::Status: break;
    }
    return "status";
}

// One line of printable text: no control character may reach a field or an
// answer through a WHEN.
bool printableLine(std::string_view s) {
    return !s.empty() && std::none_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

} // namespace

std::optional<Verb> verbNamed(std::string_view name) {
    if (name == "shutdown")
        return Verb::Shutdown;
    if (name == "restart")
        return Verb::Restart;
    if (name == "hibernate")
        return Verb::Hibernate;
    if (name == "cancel")
        return Verb::Cancel;
    if (name == "status")
        return Verb::Status;
    return std::nullopt;
}

// Only the arming verbs carry WHEN: {Restart, "23:00"} gives "command restart 23:00", while
// {Cancel, anything} gives "command cancel".
std::string requestLine(const Command &c) {
    std::string line = std::string("command ") + nameOf(c.verb);
    if (c.arms())
        line += " " + c.when;
    return line;
}

std::optional<Command> parseRequest(std::string_view line) {
    if (line.size() > kMaxRequest || !line.starts_with("command "))
        return std::nullopt;
    // 8 is the length of "command ", matched just above.
    line.remove_prefix(8);
    const std::size_t space = line.find(' ');
    // With no space, substr(0, npos) takes the whole rest as the verb name, as in "command
    // cancel".
    const std::optional<Verb> verb = verbNamed(line.substr(0, space));
    if (!verb)
        return std::nullopt;
    Command c{*verb, {}};
    const std::string_view rest = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
    // An arming verb needs a WHEN that is non-empty after trimming, so "command shutdown" and
    // "command shutdown   " are both refused.
    if (c.arms()) {
        const std::string_view when = trim(rest);
        if (!printableLine(when))
            return std::nullopt;
        c.when = when;
    } else if (space != std::string_view::npos) {
        return std::nullopt;
    }
    return c;
}

std::string encodeAnswer(const Answer &a) {
    std::string text = "status " + std::to_string(a.status) + "\n";
    // One line each: a message's own line breaks would start a new record.
    auto add = [&text](const char *kind, const std::string &line) {
        std::string flat = line;
        std::replace_if(
            flat.begin(), flat.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        text += std::string(kind) + " " + flat + "\n";
    };
    for (const std::string &line : a.out)
        add("out", line);
    for (const std::string &line : a.err)
        add("err", line);
    return text;
}

std::optional<Answer> decodeAnswer(std::string_view text) {
    if (text.size() > kMaxAnswer || !text.starts_with("status ") || !text.ends_with('\n'))
        return std::nullopt;
    Answer a;
    bool first = true;
    // Because the text must end in a newline, every pass finds one, so end is never npos and each
    // pass consumes one whole record.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (first) {
            // After the seven characters of "status ", one to three ASCII digits must follow, so 0
            // to 999 pass and "status -1" fails.
            const std::string_view code = line.substr(7);
            if (code.empty() || code.size() > 3 ||
                !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return std::nullopt;
            std::from_chars(code.data(), code.data() + code.size(), a.status);
            first = false;
        } else if (line.starts_with("out ")) {
            a.out.emplace_back(line.substr(4));
        } else if (line.starts_with("err ")) {
            a.err.emplace_back(line.substr(4));
        } else {
            return std::nullopt;
        }
    }
    return a;
}

Answer malformedRequest() {
    return Answer{2, {}, {"zax: 无法理解的请求，没有做任何改动。Malformed request: nothing was changed."}};
}

Answer otherUsersRequest() {
    return Answer{2, {}, {"zax: 只接受同一用户的命令。Commands are taken from the same user only."}};
}

namespace {

// The reasons a folder most often has, in Chinese; the others as the C
// library says them.
std::string reasonInChinese(int error) {
    // Unlisted errors fall back to the C library's text, so that part is not in Chinese.
    switch (error) {
    case EROFS: return "只读文件系统";
    case EACCES: return "没有权限";
    case EPERM: return "不允许";
    case ENOENT: return "不存在";
    case ENOTDIR: return "不是目录";
    default: break;
    }
    return std::strerror(error);
}

} // namespace

std::string runtimeFolderUnusable(std::string_view folder, int error, std::string_view fallback) {
    const std::string instead = std::string(fallback);
    const std::string zhThen = fallback.empty() ? "第二次启动将找不到本程序。" : "改用 " + instead + "。";
    const std::string enThen =
        fallback.empty() ? "a second start will not find this one." : "using " + instead + " instead.";
    // With no folder the error number goes unused; the line names XDG_RUNTIME_DIR instead.
    if (folder.empty())
        return "zax: 没有设置运行时目录（XDG_RUNTIME_DIR），" + zhThen + "XDG_RUNTIME_DIR is not set: " + enThen + "\n";
    const std::string f(folder);
    return "zax: 运行时目录 " + f + " 不能使用（" + reasonInChinese(error) + "），" + zhThen + "The runtime folder " +
           f + " cannot be used (" + std::strerror(error) + "): " + enThen + "\n";
}

} // namespace zax::cli
