// The command line read before any display: options, WHEN, the display
// check, and the lines of the one-instance channel.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

namespace zax::test {
namespace {

using cli::Command;
using cli::Options;
using cli::Verb;
using Kind = Options::Kind;

// Puts the program name "zax" in front, so the cases list only the options, and passes the vector
// in argc/argv form.
Options parse(std::vector<const char *> args) {
    args.insert(args.begin(), "zax");
    return cli::parseArguments(static_cast<int>(args.size()), args.data());
}

struct ArgsCase {
    std::vector<const char *> args;
    Kind kind;
    // std::nullopt when no verb is expected; Help and Version cases compare it too.
    std::optional<Command> command;
    const char *errorMentions = ""; // Invalid: the option or value named
};

// The table fixes the parsing rules. A verb takes its WHEN from the next argument or after "=",
// trimmed of spaces. A date and time given as two arguments are joined by one space. Help wins
// over a verb but keeps it. Qt options such as -platform with its value, -style=fusion, -reverse
// and --platform= are passed over. A verb with a missing or bad WHEN is Invalid and names the
// offending text. So is a second verb after --cancel, and so is -platform without its value.
TEST(CommandLine, OptionsAreReadAsTheHelpSaysAndAWrongOneIsNamed) {
    // clang-format off
    const std::vector<ArgsCase> cases{
        {{},                                   Kind::Run,     std::nullopt},
        {{"--help"},                           Kind::Help,    std::nullopt},
        {{"-h"},                               Kind::Help,    std::nullopt},
        {{"--version"},                        Kind::Version, std::nullopt},
        {{"-v"},                               Kind::Version, std::nullopt},
        {{"--status", "--help"},               Kind::Help,    Command{Verb::Status, ""}},
        {{"--shutdown", "23:30"},              Kind::Run,     Command{Verb::Shutdown, "23:30"}},
        {{"--restart=+5"},                     Kind::Run,     Command{Verb::Restart, "+5"}},
        {{"--hibernate", " +1:30 "},           Kind::Run,     Command{Verb::Hibernate, "+1:30"}},
        {{"--shutdown", "2027-01-02", "7:05"}, Kind::Run,     Command{Verb::Shutdown, "2027-01-02 7:05"}},
        {{"--shutdown", "2027-01-02 7:05"},    Kind::Run,     Command{Verb::Shutdown, "2027-01-02 7:05"}},
        {{"--cancel"},                         Kind::Run,     Command{Verb::Cancel, ""}},
        {{"--status"},                         Kind::Run,     Command{Verb::Status, ""}},
        {{"-platform", "offscreen", "--cancel"}, Kind::Run,   Command{Verb::Cancel, ""}},
        {{"-style=fusion", "-reverse"},        Kind::Run,     std::nullopt},
        {{"--platform=offscreen", "--status"}, Kind::Run,     Command{Verb::Status, ""}},
        {{"--bogus"},                          Kind::Invalid, std::nullopt, "--bogus"},
        {{"-x"},                               Kind::Invalid, std::nullopt, "-x"},
        {{"later"},                            Kind::Invalid, std::nullopt, "later"},
        {{"--shutdown"},                       Kind::Invalid, std::nullopt, "--shutdown"},
        {{"--shutdown", "soon"},               Kind::Invalid, std::nullopt, "soon"},
        {{"--restart", "2027-01-02"},          Kind::Invalid, std::nullopt, "2027-01-02"},
        {{"--cancel=now"},                     Kind::Invalid, std::nullopt, "--cancel"},
        {{"--cancel", "--status"},             Kind::Invalid, std::nullopt, "--status"},
        {{"-platform"},                        Kind::Invalid, std::nullopt, "-platform"},
    };
    // clang-format on
    for (const ArgsCase &c : cases) {
        const std::string shown = testing::PrintToString(c.args);
        const Options o = parse(c.args);
        EXPECT_EQ(o.kind, c.kind) << shown << ": " << o.error;
        // For Invalid results only the error is checked: it must contain the named text and fit on
        // one line.
        if (c.kind == Kind::Invalid) {
            EXPECT_NE(o.error.find(c.errorMentions), std::string::npos) << shown << ": " << o.error;
            EXPECT_EQ(o.error.find('\n'), std::string::npos) << "one line: " << o.error;
        } else {
            EXPECT_EQ(o.command, c.command) << shown;
        }
    }
}

// The help must name each option, each WHEN form and the exit statuses, which appear as "  0 ", "
// 1 " and "  2 " lines; the version text must contain ZAX_VERSION.
TEST(CommandLine, TheHelpNamesEveryOptionEveryFormOfWhenAndTheExitStatuses) {
    const std::string help = cli::helpText();
    for (const char *part : {"--shutdown WHEN", "--restart WHEN", "--hibernate WHEN", "--cancel", "--status", "--help",
                             "--version", "HH:MM", "YYYY-MM-DD HH:MM", "+MINUTES", "+H:MM", "  0 ", "  1 ", "  2 "})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    EXPECT_NE(cli::versionText().find(ZAX_VERSION), std::string::npos);
}

struct WhenCase {
    const char *when;
    // std::nullopt means parseWhen refuses the text.
    std::optional<cli::WhenFields> fields;
};

// Builds an absolute result: the leading false marks it as not a delay, and the two delay texts
// stay empty.
cli::WhenFields absolute(const char *y, const char *mo, const char *d, const char *h, const char *mi) {
    return cli::WhenFields{false, y, mo, d, h, mi, "", ""};
}
// Builds a delay result: true, with only the delay hours and minutes filled.
cli::WhenFields delay(const char *hours, const char *minutes) {
    return cli::WhenFields{true, "", "", "", "", "", hours, minutes};
}

TEST(CommandLine, WhenSplitsIntoTheFieldsTextsAndLeavesTheRangesToTheWindow) {
    // The cases rely on this moment. 22:15 is the current minute, so "22:15" rolls to 2027-01-01,
    // while "22:16" stays today. A rolled date is written without zeros ("1"), whereas the typed
    // time parts keep theirs. Delay minutes are carried into hours: "+90" is 1 hour 30, "+1:75" is
    // 2 hours 15 and "+6000" is 100 hours.
    const DateTime now{2026, 12, 31, 22, 15, 40};
    // clang-format off
    const std::vector<WhenCase> cases{
        {"23:30",            absolute("2026", "12", "31", "23", "30")},
        {"22:16",            absolute("2026", "12", "31", "22", "16")},
        {"22:15",            absolute("2027", "1", "1", "22", "15")},   // the current minute has come
        {"7:05",             absolute("2027", "1", "1", "7", "05")},    // passed: tomorrow, a new year
        {"00:00",            absolute("2027", "1", "1", "00", "00")},
        {"24:00",            absolute("2026", "12", "31", "24", "00")}, // the window's hour check refuses it
        {"25:00",            absolute("2026", "12", "31", "25", "00")},
        {"23:60",            absolute("2026", "12", "31", "23", "60")},
        {"  23:30\t",        absolute("2026", "12", "31", "23", "30")},
        {"2027-02-29 08:00", absolute("2027", "02", "29", "08", "00")}, // the window says February has 28 days
        {"2027-0-5 8:00",    absolute("2027", "0", "5", "8", "00")},    // month 0: the window's
        {"2027-00-05 8:00",  absolute("2027", "00", "05", "8", "00")},
        {"2027-1-2   8:00",  absolute("2027", "1", "2", "8", "00")},
        {"+0",               delay("0", "0")},
        {"+59",              delay("0", "59")},
        {"+60",              delay("1", "0")},
        {"+90",              delay("1", "30")},
        {"+1:75",            delay("2", "15")},
        {"+0:01",            delay("0", "1")},
        {"+99:59",           delay("99", "59")},
        {"+6000",            delay("100", "0")},                        // beyond the field: the window's
        {"",                 std::nullopt},
        {"+",                std::nullopt},
        {"+-5",              std::nullopt},
        {"+1.5",             std::nullopt},
        {"+123456",          std::nullopt},
        {"+1:5",             std::nullopt},
        {"23",               std::nullopt},
        {"23:5",             std::nullopt},
        {"123:00",           std::nullopt},
        {"23:30:00",         std::nullopt},
        {"a3:30",            std::nullopt},
        {"27-01-01 08:00",   std::nullopt},
        {"2027-001-01 08:00", std::nullopt},
        {"2027/01/01 08:00", std::nullopt},
        {"2027-01-01",       std::nullopt},
        {"2027-01-01 8",     std::nullopt},
        {"tomorrow",         std::nullopt},
    };
    // clang-format on
    for (const WhenCase &c : cases) {
        // Ranges are left to the window, so texts like "24:00", "23:60" and "2027-02-29" parse;
        // only the shape is refused, for example one-digit minutes, seconds, a two-digit year or
        // slashes.
        const std::optional<cli::WhenFields> got = cli::parseWhen(c.when, now);
        ASSERT_EQ(got.has_value(), c.fields.has_value()) << "'" << c.when << "'";
        if (got) {
            EXPECT_EQ(*got, *c.fields) << "'" << c.when << "': " << got->year << "-" << got->month << "-" << got->day
                                       << " " << got->hour << ":" << got->minute << " +" << got->delayHours << ":"
                                       << got->delayMinutes;
        }
    }
}

struct DisplayCase {
    std::map<std::string, std::string> env;
    std::vector<const char *> args;
    // Whether missingDisplay must return a sentence for this environment and these arguments.
    bool missing;
};

// A non-empty DISPLAY or WAYLAND_DISPLAY counts as a display, and an empty one as none.
// QT_QPA_PLATFORM decides which one counts: xcb needs DISPLAY, while wayland needs
// WAYLAND_DISPLAY. Options after ":" are ignored, and with "wayland;xcb" a WAYLAND_DISPLAY is
// enough. offscreen needs neither. A -platform argument overrides the environment, and a -display
// argument counts as a display.
TEST(CommandLine, NoDisplayForThePlatformQtWillUseIsSaidBeforeQtStarts) {
    // clang-format off
    const std::vector<DisplayCase> cases{
        {{},                                                    {},                         true},
        {{{"DISPLAY", ":0"}},                                   {},                         false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}},                    {},                         false},
        {{{"DISPLAY", ""}},                                     {},                         true},
        {{{"QT_QPA_PLATFORM", "offscreen"}},                    {},                         false},
        {{{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "w"}}, {},                        true},
        {{{"QT_QPA_PLATFORM", "xcb:nograb"}, {"DISPLAY", ":1"}}, {},                        false},
        {{{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":1"}},   {},                         true},
        {{{"QT_QPA_PLATFORM", "wayland;xcb"}, {"WAYLAND_DISPLAY", "w"}}, {},                false},
        {{},                                                    {"-platform", "offscreen"}, false},
        {{{"QT_QPA_PLATFORM", "offscreen"}},                    {"-platform", "xcb"},       true},
        {{},                                                    {"-display", ":3"},         false},
        {{},                                                    {"--platform", "offscreen"}, false},
        {{},                                                    {"--platform=minimal"},     false},
    };
    // clang-format on
    for (const DisplayCase &c : cases) {
        // Unset variables come back as empty strings, so to missingDisplay an unset variable and
        // an empty one look alike.
        const auto env = [&c](const char *name) {
            const auto it = c.env.find(name);
            return it == c.env.end() ? std::string() : it->second;
        };
        const std::optional<std::string> said = cli::missingDisplay(parse(c.args), env);
        EXPECT_EQ(said.has_value(), c.missing) << testing::PrintToString(c.env) << testing::PrintToString(c.args);
        if (said) {
            // Whatever the case, the sentence mentions DISPLAY.
            EXPECT_NE(said->find("DISPLAY"), std::string::npos) << *said;
        }
    }
}

// The sentence after Qt could not open its display names the one it tried.
TEST(CommandLine, TheDisplayThatCouldNotBeOpenedIsNamedAsTheUserGaveIt) {
    struct NamedCase {
        std::map<std::string, std::string> env;
        std::vector<const char *> args;
        // The display text expected from displayNamed.
        const char *named;
    };
    // clang-format off
    const std::vector<NamedCase> cases{
        {{},                                                   {"-display", ":99"},        "-display :99"},
        {{{"DISPLAY", ":0"}},                                  {"-display=:99"},           "-display :99"},
        {{{"DISPLAY", ":5"}},                                  {},                         "DISPLAY=:5"},
        {{{"DISPLAY", ":5"}, {"WAYLAND_DISPLAY", "w-1"}},      {},                         "DISPLAY=:5"},
        {{{"WAYLAND_DISPLAY", "w-1"}},                         {},                         "WAYLAND_DISPLAY=w-1"},
        {{{"DISPLAY", ":5"}, {"WAYLAND_DISPLAY", "w-1"}},      {"-platform", "wayland"},   "WAYLAND_DISPLAY=w-1"},
        {{{"QT_QPA_PLATFORM", "eglfs"}},                       {},                         "QT_QPA_PLATFORM=eglfs"},
        {{},                                                   {"-platform", "vnc"},       "-platform vnc"},
    };
    // clang-format on
    for (const NamedCase &c : cases) {
        const auto env = [&c](const char *name) {
            const auto it = c.env.find(name);
            return it == c.env.end() ? std::string() : it->second;
        };
        // A -display argument wins over the environment and is named in the spaced form even when
        // given with "=". DISPLAY is preferred to WAYLAND_DISPLAY unless the platform is wayland.
        // Other platforms are named by QT_QPA_PLATFORM or by -platform.
        EXPECT_EQ(cli::displayNamed(parse(c.args), env), c.named) << testing::PrintToString(c.args);
    }
    // The name appears inside full-width parentheses.
    const std::string said = cli::displayUnusable("-display :99");
    EXPECT_NE(said.find("（-display :99）"), std::string::npos) << said;
    // The first newline is the last character, so the sentence is one line ending in exactly one
    // newline.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line";
}

// A long argument (a mistake, a file pasted in) is echoed cut short, at a
// character's boundary, in each language once.
TEST(CommandLine, AnEchoedArgumentIsCutShort) {
    EXPECT_EQ(cli::echoed("23:30"), "23:30");
    EXPECT_EQ(cli::echoed(std::string(40, 'x')), std::string(40, 'x'));
    // The limit is 40: 40 characters pass untouched, and 41 are cut to 40 followed by an ellipsis.
    EXPECT_EQ(cli::echoed(std::string(41, 'x')), std::string(40, 'x') + "…");
    // 13 three-byte characters and a bit: the cut falls inside the 14th.
    std::string chinese;
    for (int i = 0; i < 20; ++i)
        chinese += "时";
    // The limit counts bytes. Byte 40 falls inside the 14th three-byte character, so the cut backs
    // off to byte 39, the end of the 13th.
    EXPECT_EQ(cli::echoed(chinese), chinese.substr(0, 39) + "…");

    // A 128 KiB WHEN and a 128 KiB unknown option name both give errors under 300 bytes, because
    // each is echoed cut short.
    const std::string huge(128 * 1024, '7');
    const Options o = parse({"--shutdown", huge.c_str()});
    ASSERT_EQ(o.kind, Kind::Invalid);
    EXPECT_LT(o.error.size(), 300u) << o.error.size();
    const Options unknown = parse({("--" + huge).c_str()});
    ASSERT_EQ(unknown.kind, Kind::Invalid);
    EXPECT_LT(unknown.error.size(), 300u);
}

// Why the channel's socket is not in the usual runtime folder: the folder and
// the reason once in each language, and what happens instead.
TEST(CommandChannel, AnUnusableRuntimeFolderIsSaidOnceInEachLanguage) {
    struct FolderCase {
        const char *folder;
        // An errno value; 0 goes with the unset-variable case.
        int error;
        // The folder used instead; an empty fallback means there is none, and the sentence then
        // says that a second start will not find this program.
        const char *fallback;
        std::vector<const char *> says;
    };
    // clang-format off
    const std::vector<FolderCase> cases{
        {"",            0,      "/tmp/runtime-u", {"没有设置运行时目录（XDG_RUNTIME_DIR），改用 /tmp/runtime-u。",
                                                   "XDG_RUNTIME_DIR is not set: using /tmp/runtime-u instead."}},
        {"/run/user/7", EROFS,  "/tmp/runtime-u", {"运行时目录 /run/user/7 不能使用（只读文件系统），改用 /tmp/runtime-u。",
                                                   "The runtime folder /run/user/7 cannot be used (Read-only file system)"}},
        {"/run/user/7", EACCES, "",               {"（没有权限），第二次启动将找不到本程序。",
                                                   "a second start will not find this one."}},
    };
    // clang-format on
    for (const FolderCase &c : cases) {
        // Each sentence must contain every expected part, never the phrase "not usable", and end
        // in a single newline.
        const std::string said = cli::runtimeFolderUnusable(c.folder, c.error, c.fallback);
        for (const char *part : c.says)
            EXPECT_NE(said.find(part), std::string::npos) << said;
        EXPECT_EQ(said.find("not usable"), std::string::npos) << said;
        // Skipped when the variable is unset, since there is no folder to name.
        if (*c.folder) {
            const std::string folder = c.folder;
            const std::size_t first = said.find(folder);
            // Finds a first and a second occurrence and requires no third, so the folder is named
            // at most once in each language.
            EXPECT_EQ(said.find(folder, said.find(folder, first + 1) + 1), std::string::npos) << "twice only";
        }
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line";
    }
}

} // namespace
} // namespace zax::test
