/*
 * Checks the About window and the main window's web links on the simulated runtime. Two free
 * helpers split the About text and strip the scheme off link addresses, and the About fixture
 * filters the simulation's draw log down to the About canvas. The tests cover the text line by
 * line, the third-party sites named in its last line, a fresh load and draw on each opening,
 * redraws, the clock running under the modal window, and the URLs opened by the calendar block and
 * the link button.
 */
#include "SimFixture.h"

#include "forms/Links.h"
#include "popups/AboutWindow.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zax::test {
namespace {

// Always returns at least one part: an empty input gives one empty part, and a trailing separator
// gives a trailing empty part. For example, split("a;b;", ";") gives "a", "b" and "".
std::vector<std::string> split(const std::string &s, const std::string &sep) {
    std::vector<std::string> parts;
    std::string::size_type from = 0;
    for (;;) {
        const auto at = s.find(sep, from);
        // The length at - from excludes the separator; with no further separator, the rest of the
        // string is taken.
        parts.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        // sep.size() counts bytes, which is how a multi-byte separator such as the full-width
        // colon is stepped over.
        from = at + sep.size();
    }
}

std::string hostOf(std::string_view address) {
    const std::string_view scheme = "http://";
    // This check is not fatal, so the function still returns something after a failed check.
    EXPECT_TRUE(address.starts_with(scheme)) << address;
    return std::string(address.substr(scheme.size()));
}

class About : public Program {
protected:
    using DrawRecord = SimRuntime::DrawRecord;
    // Keeps only the About canvas draws, in log order, so a count taken before an action and after
    // it gives the draws that action caused.
    std::vector<DrawRecord> canvasDraws() {
        std::vector<DrawRecord> out;
        for (const auto &d : sim->draws())
            if (d.window == kAbout && d.canvas == kAboutCanvas)
                out.push_back(d);
        return out;
    }
};

TEST(AboutText, HasItsSixteenLines) {
    const std::string text = u8(aboutText());
    const std::vector<std::string> lines = split(text, "\r\n");
    ASSERT_EQ(lines.size(), 16u) << text;
    const std::pair<int, const char *> fixed[] = {
        {1, "欢迎您使用《ZAX定时关机》软件"},
        {2, ""},
        {4, ""},
        {5, "功能：1.定时关机"},
        {6, "      2.定时重启"},
        {7, "      3.定时休眠"},
        {8, "      4.快速关机"},
        {9, "      5.快速重启"},
        {10, "      6.注销"},
        {11, ""},
        {14, ""},
        {15, "如需特别功能可以联系作者！"},
    };
    for (auto [number, content] : fixed)
        EXPECT_EQ(lines[number - 1], content) << "line " << number;
    for (int number : {3, 12, 13}) {
        const std::string &line = lines[number - 1];
        EXPECT_FALSE(line.empty()) << "line " << number;
        // A line of the implementer's wording may not smuggle in a break.
        EXPECT_EQ(line.find_first_of("\r\n?"), std::string::npos) << "line " << number << ": " << line;
    }
    EXPECT_FALSE(text.ends_with("\r\n"));
    // Every character survived the conversion: '?' only comes from a failed one.
    EXPECT_EQ(text.find('?'), std::string::npos);
}

// The last line holds three entries separated by ";", each a name and a host joined by a
// full-width colon. The hosts must match links 1, 2 and 4 in that order; link 3 is left out, and
// its text has no http scheme.
TEST(AboutText, LastLineListsTheThreeSitesWithoutScheme) {
    const std::string last = split(u8(aboutText()), "\r\n").back();
    EXPECT_EQ(last.find("http"), std::string::npos) << last;
    EXPECT_FALSE(last.ends_with(";")) << last;
    const std::vector<std::string> entries = split(last, ";");
    ASSERT_EQ(entries.size(), 3u) << last;

    // The Lanvo site first, then the two sites of the About window's other
    // web links, in the list's order.
    const std::string hosts[] = {
        hostOf(forms::findControl(forms::aboutWindow(), kAboutLink1)->link),
        hostOf(forms::findControl(forms::aboutWindow(), kAboutLink2)->link),
        hostOf(forms::findControl(forms::aboutWindow(), kAboutLink4)->link),
    };
    EXPECT_EQ(hosts[0], "lanvo.example");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i]);
        const std::vector<std::string> nameAndHost = split(entries[i], "：");
        ASSERT_EQ(nameAndHost.size(), 2u);
        EXPECT_FALSE(nameAndHost[0].empty());
        EXPECT_EQ(nameAndHost[1], hosts[i]);
    }
    // Only the first entry's name is fixed; the other two names just need to be non-empty.
    EXPECT_EQ(split(entries[0], "：")[0], "Lanvo");
}

// The loop runs twice to show that a second opening loads the window again and draws the text once
// more, rather than reusing the first window.
TEST_F(About, EachClickLoadsAFreshWindowShowingTheWholeText) {
    startAt(at(2026, 12, 13, 9, 0, 0));
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        const auto drawsBefore = canvasDraws().size();
        ASSERT_TRUE(sim->click(kMain, kAboutButton));
        ASSERT_TRUE(sim->isLoaded(kAbout));
        EXPECT_EQ(sim->loads().back(), kAbout);
        EXPECT_EQ(u8(sim->inspectWindow(kAbout)->title), "关于《ZAX定时关机3.0》");
        const auto draws = canvasDraws();
        // Exactly one new canvas draw per opening, and it carries the whole text.
        ASSERT_EQ(draws.size(), drawsBefore + 1);
        EXPECT_EQ(draws.back().text, aboutText());
        EXPECT_EQ(sim->drawn(kAbout, kAboutCanvas), aboutText());

        // Modal: the main window takes no input meanwhile.
        EXPECT_FALSE(sim->click(kMain, kAboutButton));

        ASSERT_TRUE(sim->closeWindow(kAbout));
        EXPECT_FALSE(sim->isLoaded(kAbout));
        // After closing, nothing drawn remains for the canvas.
        EXPECT_TRUE(sim->drawn(kAbout, kAboutCanvas).empty());
    }
    EXPECT_EQ(std::count(sim->loads().begin(), sim->loads().end(), std::string(kAbout)), 2);
}

TEST_F(About, ARedrawDrawsTheWholeTextAgain) {
    startAt(at(2026, 12, 13, 9, 0, 0));
    ASSERT_TRUE(sim->click(kMain, kAboutButton));
    for (int repaint = 1; repaint <= 2; ++repaint) {
        const auto before = canvasDraws().size();
        sim->redraw(kAbout, kAboutCanvas);
        const auto draws = canvasDraws();
        ASSERT_EQ(draws.size(), before + 1);
        EXPECT_EQ(draws.back().text, aboutText());
    }
}

// The clock keeps running: 3s after 9:00:00, the heartbeat of second 3 has not run yet, so the
// line still shows 2 seconds, and one more second shows 3.
TEST_F(About, TheClockGoesOnWhileTheWindowIsOpen) {
    startAt(at(2026, 12, 13, 9, 0, 0));
    ASSERT_TRUE(sim->click(kMain, kAboutButton));
    sim->advance(3s);
    EXPECT_EQ(mainText(kClockLine), "现在的时间是：9 时 0 分2秒");
    ASSERT_TRUE(sim->closeWindow(kAbout));
    sim->advance(1s);
    EXPECT_EQ(mainText(kClockLine), "现在的时间是：9 时 0 分3秒");
}

TEST_F(About, CalendarBlockOpensTheCalendarPageOncePerPress) {
    startAt(at(2026, 12, 13, 9, 0, 0));
    // The page "wnl.htm" right at the root of its host.
    const std::string page(links::kCalendarPage);
    const std::string hostAndPath = hostOf(page);
    const auto slash = hostAndPath.find('/');
    ASSERT_NE(slash, std::string::npos);
    EXPECT_GT(slash, 0u);
    EXPECT_EQ(hostAndPath.substr(slash), "/wnl.htm");

    // Each press appends exactly one opened URL, so two presses give the page twice.
    ASSERT_TRUE(sim->press(kMain, kCalendarHotspot));
    EXPECT_EQ(sim->openedUrls(), std::vector<std::string>{page});
    ASSERT_TRUE(sim->press(kMain, kCalendarHotspot));
    EXPECT_EQ(sim->openedUrls(), (std::vector<std::string>{page, page}));
}

TEST_F(About, LinkButtonOpensTheLanvoRootPage) {
    startAt(at(2026, 12, 13, 9, 0, 0));
    ASSERT_TRUE(sim->click(kMain, kLinkButton));
    EXPECT_EQ(sim->openedUrls(), std::vector<std::string>{"http://lanvo.example"});
}

} // namespace
} // namespace zax::test
