/*
 * Turns argv into Options, parses WHEN strings into the texts of the window's fields, and decides
 * before Qt starts whether a display can be opened. parseArguments walks the arguments once. It
 * records help and version, steps over Qt's own options (keeping only the -platform and -display
 * values), and accepts at most one --verb, whose WHEN is checked for form through parseWhen. The
 * parsing helpers work on string_view slices of the input. missingDisplay and displayNamed read
 * variables only through the env callback, so they can be run against any environment.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace zax::cli {

namespace {

// The same six characters std::isspace accepts in the C locale, with no locale or sign-extension
// concerns for bytes above 127.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// An empty string passes only when least is 0; every caller here passes at least 1.
bool digits(std::string_view s, std::size_t least, std::size_t most) {
    return s.size() >= least && s.size() <= most && std::all_of(s.begin(), s.end(), isDigit);
}

// Callers pass only strings already checked by digits (at most five digits), so the value always
// fits an int; on failure v stays 0.
int number(std::string_view s) {
    int v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// "H:MM" split at its colon, each part checked: hours 1-2 digits, minutes 2.
bool clock(std::string_view s, std::string_view &hour, std::string_view &minute, std::size_t hourDigits = 2) {
    // Only the first colon splits: "1:2:3" gives the minute "2:3", which digits then rejects.
    const std::size_t colon = s.find(':');
    if (colon == std::string_view::npos)
        return false;
    hour = s.substr(0, colon);
    minute = s.substr(colon + 1);
    return digits(hour, 1, hourDigits) && digits(minute, 2, 2);
}

// "YYYY-MM-DD": a four-digit year, month and day of one or two digits.
bool date(std::string_view s, std::string_view &year, std::string_view &month, std::string_view &day) {
    const std::size_t first = s.find('-');
    // The second search starts only when a first dash exists; otherwise npos carries through and
    // the form fails.
    const std::size_t second = first == std::string_view::npos ? first : s.find('-', first + 1);
    if (second == std::string_view::npos)
        return false;
    year = s.substr(0, first);
    month = s.substr(first + 1, second - first - 1);
    day = s.substr(second + 1);
    // Ranges are not checked: "2024-13-45" passes, as does "2024-1-5".
    return digits(year, 4, 4) && digits(month, 1, 2) && digits(day, 1, 2);
}

// The colon form is tried first, then plain minutes. "+90" gives 90, so hours "1" and minutes
// "30"; "+1:75" gives 60 + 75 = 135, so "2" and "15"; "+1:5" fails both forms (one minute digit,
// and a colon) and yields nullopt.
std::optional<WhenFields> delayWhen(std::string_view s) {
    std::string_view hours, minutes;
    long total = 0;
    if (clock(s, hours, minutes))
        total = number(hours) * 60L + number(minutes);
    else if (digits(s, 1, 5))
        total = number(s);
    else
        return std::nullopt;
    WhenFields f;
    f.delay = true;
    f.delayHours = std::to_string(total / 60);
    f.delayMinutes = std::to_string(total % 60);
    return f;
}

// takesValue says whether the option consumes a value, written as "=value" or as the next
// argument.
struct QtOption {
    std::string_view name;
    bool takesValue;
};

// Options QApplication reads itself (see QGuiApplication and QApplication).
constexpr std::array<QtOption, 20> kQtOptions{{
    {"-platform", true},      {"-platformpluginpath", true},
    {"-platformtheme", true}, {"-plugin", true},
    {"-display", true},       {"-qwindowgeometry", true},
    {"-qwindowtitle", true},  {"-qwindowicon", true},
    {"-geometry", true},      {"-name", true},
    {"-title", true},         {"-style", true},
    {"-stylesheet", true},    {"-session", true},
    {"-reverse", false},      {"-nograb", false},
    {"-dograb", false},       {"-sync", false},
    {"-widgetcount", false},  {"-qmljsdebugger", true},
}};

// "--platform=xcb" becomes "-platform=xcb" and matches. The prefix match needs '=' right after the
// name, so "-platformtheme" is not read as "-platform" with a value but matches its own entry.
const QtOption *qtOption(std::string_view arg) {
    // Qt takes "--platform" for "-platform" too.
    if (arg.starts_with("--"))
        arg.remove_prefix(1);
    for (const QtOption &o : kQtOptions)
        if (arg == o.name ||
            (o.takesValue && arg.starts_with(o.name) && arg.size() > o.name.size() && arg[o.name.size()] == '='))
            return &o;
    return nullptr;
}

Options invalid(std::string message) {
    Options o;
    o.kind = Options::Kind::Invalid;
    o.error = std::move(message);
    return o;
}

// A WHEN is checked for its form only here: `now` does not matter.
bool wellFormed(std::string_view when) { return parseWhen(when, DateTime{}).has_value(); }

} // namespace

// An argument as a message repeats it: cut short, so that a long one (a
// mistake, or a file pasted in) cannot flood the terminal, at a character's
// boundary.
std::string echoed(std::string_view arg) {
    // The limit is in bytes, not characters.
    constexpr std::size_t kLongest = 40;
    if (arg.size() <= kLongest)
        return std::string(arg);
    std::size_t cut = kLongest;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands on a character's first
    // byte. arg[cut] is in range because the size exceeds 40, and a three-byte character
    // straddling byte 40 is dropped whole.
    while (cut > 0 && (static_cast<unsigned char>(arg[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(arg.substr(0, cut)) + "…";
}

// Leading and trailing blanks are ignored, and a leading '+' selects the delay forms.
std::optional<WhenFields> parseWhen(std::string_view when, const DateTime &now) {
    const std::string_view s = trim(when);
    if (s.starts_with('+'))
        return delayWhen(s.substr(1));
    std::string_view year, month, day, hour, minute;
    WhenFields f;
    // find_if yields the end when no blank exists, making space equal to the size: the clock-only
    // form.
    const std::size_t space = std::find_if(s.begin(), s.end(), isSpace) - s.begin();
    if (space < s.size()) {
        // The clock part is trimmed, so several blanks between date and time are accepted.
        if (!date(s.substr(0, space), year, month, day) || !clock(trim(s.substr(space)), hour, minute))
            return std::nullopt;
        f.year = year, f.month = month, f.day = day;
    } else {
        if (!clock(s, hour, minute))
            return std::nullopt;
        // The next such minute: the current one has come already. A minute
        // that no day has ("25:00") is left to the window to refuse.
        const int h = number(hour), m = number(minute);
        DateTime day0 = now;
        // Rolls over only for a real minute that is not later than now. With now at 22:10, "08:00"
        // gives 480 <= 1330, so tomorrow; "22:10" itself also rolls over. Tomorrow is taken as
        // today's midnight plus 86400 civil seconds.
        if (h < 24 && m < 60 && h * 60 + m <= now.hour * 60 + now.minute)
            day0 = fromCivilSeconds(civilSeconds(DateTime{now.year, now.month, now.day, 0, 0, 0}) + 86400);
        // Written unpadded: May gives "5", not "05".
        f.year = std::to_string(day0.year);
        f.month = std::to_string(day0.month);
        f.day = std::to_string(day0.day);
    }
    f.hour = hour, f.minute = minute;
    return f;
}

Options parseArguments(int argc, const char *const *argv) {
    Options o;
    bool help = false, version = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Help and version do not end the loop: a later wrong argument still makes the result
        // Invalid.
        if (arg == "-h" || arg == "--help") {
            help = true;
            continue;
        }
        if (arg == "-v" || arg == "--version") {
            version = true;
            continue;
        }
        // Qt's options are matched before the --verb forms, so "--platform" goes to Qt and never
        // reaches verbNamed.
        if (const QtOption *qt = qtOption(arg)) {
            std::string value;
            if (qt->takesValue) {
                // An '=' inside the argument takes precedence; only without one is the next
                // argument consumed.
                if (const std::size_t equals = arg.find('='); equals != std::string_view::npos)
                    value = arg.substr(equals + 1);
                else if (i + 1 < argc)
                    value = argv[++i];
                else
                    return invalid("选项 " + std::string(arg) + " 需要一个值。Option " + std::string(arg) +
                                   " needs a value.");
            }
            // Of Qt's options only these two values are kept, for the display check; the rest are
            // skipped with their values.
            if (qt->name == "-platform")
                o.platform = value;
            if (qt->name == "-display")
                o.display = value;
            continue;
        }
        // Any other argument not starting with "--" is rejected, single-dash ones included.
        if (!arg.starts_with("--"))
            return invalid("无法理解的参数 '" + echoed(arg) + "'。Unexpected argument '" + echoed(arg) + "'.");
        const std::size_t equals = arg.find('=');
        // The name lies between "--" and any '=': "--shutdown=23:30" gives "shutdown".
        const std::string_view name = arg.substr(2, equals == std::string_view::npos ? arg.npos : equals - 2);
        const std::optional<Verb> verb = verbNamed(name);
        if (!verb)
            return invalid("未知选项 '" + echoed(arg) + "'。Unknown option '" + echoed(arg) + "'.");
        // A second command is refused even when it repeats the first.
        if (o.command)
            return invalid("只能给出一个命令。Only one of --shutdown, --restart, --hibernate, --cancel and "
                           "--status at a time.");
        Command c{*verb, {}};
        const std::string option = "--" + std::string(name);
        // Verbs whose Command reports arms() require a WHEN; the others must not carry "=value".
        if (c.arms()) {
            std::string when;
            if (equals != std::string_view::npos)
                when = arg.substr(equals + 1);
            else if (i + 1 < argc)
                when = argv[++i];
            else
                return invalid("选项 " + option + " 需要一个时间 WHEN。Option " + option + " needs a WHEN.");
            // "YYYY-MM-DD HH:MM" unquoted comes as two arguments.
            std::string_view y, mo, d;
            // Joins "2024-05-01" and "23:30" when the first looks like a date and the pair forms a
            // valid WHEN; otherwise the next argument is left alone.
            if (date(trim(when), y, mo, d) && i + 1 < argc && wellFormed(when + " " + argv[i + 1]))
                when += " " + std::string(argv[++i]);
            if (!wellFormed(when))
                return invalid("无法理解的时间 '" + echoed(when) + "'（" + option + "）。Not a WHEN: '" + echoed(when) +
                               "' (" + option + ").");
            // Only the form was checked; the moment is resolved later by parseWhen against the
            // real current time.
            c.when = trim(when);
        } else if (equals != std::string_view::npos) {
            return invalid("选项 " + option + " 不带值。Option " + option + " takes no value.");
        }
        o.command = c;
    }
    // Help wins over version, and with neither the kind stays Run, with or without a command.
    if (help)
        o.kind = Options::Kind::Help;
    else if (version)
        o.kind = Options::Kind::Version;
    return o;
}

std::string helpText() {
    return "用法 Usage: zax [选项 OPTION]\n"
           "\n"
           "ZAX定时关机：在选定的时刻关机、重启或休眠。不带选项时打开窗口（已有 zax 在运行时显示它的窗口）。\n"
           "Shuts the computer down, restarts or hibernates it at a chosen moment. Without an option it\n"
           "opens the window (or shows the window of the zax already running).\n"
           "\n"
           "选项 Options:\n"
           "  --shutdown WHEN    定时关机 (a timed shutdown at WHEN)\n"
           "  --restart WHEN     定时重启 (a timed restart at WHEN)\n"
           "  --hibernate WHEN   定时休眠 (a timed hibernation at WHEN)\n"
           "  --cancel           取消已设定的定时 (disarm what is armed)\n"
           "  --status           显示已设定的定时及其时刻 (print what is armed, and its moment)\n"
           "  -h, --help         显示本帮助 (print this help)\n"
           "  -v, --version      显示版本 (print the version)\n"
           "\n"
           "时间 WHEN:\n"
           "  HH:MM              下一个这样的时刻：今天，已过则明天\n"
           "                     (the next such minute: today, or tomorrow once it has passed)\n"
           "  YYYY-MM-DD HH:MM   定时：那一天的那一刻 (that day and minute)\n"
           "  +MINUTES, +H:MM    延时：从现在起的分钟数或小时:分钟，超过 59 的分钟进位为小时\n"
           "                     (a delay from now; minutes beyond 59 are carried into hours)\n"
           "\n"
           "设定与在窗口中填写并按下按钮相同，检查和提示也相同。命令交给正在运行的 zax；\n"
           "没有在运行的，就启动一个，设定后进入托盘。\n"
           "A schedule is checked as in the window, with the window's messages. The command goes to the\n"
           "zax already running; if none runs, one starts, arms and goes to the tray.\n"
           "\n"
           "退出状态 Exit status:\n"
           "  0  成功 (done)\n"
           "  1  没有图形显示，或正在运行的 zax 没有回答 (no display, or the running zax did not answer)\n"
           "  2  选项或时间有误，或设定被拒绝 (a wrong option or WHEN, or the schedule was refused)\n"
           "\n"
           "示例 Examples: zax --shutdown 23:30    zax --restart +90    zax --cancel\n";
}

std::string versionText() { return "ZAX定时关机 (zax) " ZAX_VERSION "\n"; }

std::string usageHint() { return "详见 zax --help。Try 'zax --help' for more information.\n"; }

// An explicit -platform overrides QT_QPA_PLATFORM.
std::optional<std::string> missingDisplay(const Options &options, const std::function<std::string(const char *)> &env) {
    std::string platform = options.platform.empty() ? env("QT_QPA_PLATFORM") : options.platform;
    // "xcb:option=value", or a list to try in turn: the first one decides.
    platform = platform.substr(0, platform.find_first_of(":;"));
    const bool x11 = !env("DISPLAY").empty() || !options.display.empty();
    const bool wayland = !env("WAYLAND_DISPLAY").empty();
    bool available = true;
    // With no platform named, either display suffices; a platform other than xcb or wayland* is
    // taken as available.
    if (platform.empty())
        available = x11 || wayland;
    else if (platform == "xcb")
        available = x11;
    else if (platform.starts_with("wayland"))
        available = wayland;
    if (available)
        return std::nullopt;
    return std::string("zax: 没有可用的图形显示（未设置 DISPLAY 或 WAYLAND_DISPLAY）。No X11 or Wayland display: run "
                       "zax in a desktop session, or set DISPLAY (for example DISPLAY=:0).\n");
}

// The same platform rule as missingDisplay, then the first source Qt would use: an explicit
// -display, DISPLAY, then WAYLAND_DISPLAY.
std::string displayNamed(const Options &options, const std::function<std::string(const char *)> &env) {
    std::string platform = options.platform.empty() ? env("QT_QPA_PLATFORM") : options.platform;
    platform = platform.substr(0, platform.find_first_of(":;"));
    const bool wayland = platform.starts_with("wayland");
    if (!wayland && !options.display.empty())
        return "-display " + options.display;
    if (!wayland && !env("DISPLAY").empty())
        return "DISPLAY=" + env("DISPLAY");
    if ((wayland || platform.empty()) && !env("WAYLAND_DISPLAY").empty())
        return "WAYLAND_DISPLAY=" + env("WAYLAND_DISPLAY");
    // With no display variable to name, the platform itself is named, the command-line one first.
    if (!options.platform.empty())
        return "-platform " + options.platform;
    return "QT_QPA_PLATFORM=" + env("QT_QPA_PLATFORM");
}

std::string displayUnusable(const std::string &display) {
    return "zax: 无法打开图形显示（" + display +
           "）。Cannot open the display: check that the X server or Wayland compositor runs and that DISPLAY "
           "or WAYLAND_DISPLAY names it.\n";
}

} // namespace zax::cli
