// The screen placement rules over random histories: one to three screens,
// the program's windows opened, hidden and shown again, screens added,
// removed and resized. After every step every window of the program on the
// screen lies whole on one screen's available area, where it fits on one
// (a window larger than every area keeps its top left corner on one); a
// window shown again may stay across screens that still show all of it, as
// the README promises.
#include "forms/Forms.h"
#include "forms/Names.h"
#include "ui_runtime/Placement.h"

#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace zax::placement {
namespace {

using namespace names;

// Prints a box as "(x, y wxh)"; the history trace and the failure message both show windows and
// areas in this form.
std::ostream &operator<<(std::ostream &out, const Box &b) {
    return out << '(' << b.x << ", " << b.y << ' ' << b.width << 'x' << b.height << ')';
}

// What the program does with its shown windows when the screens change: the
// windows and the available areas afterwards, the windows' new places. (With
// nothing moved here, the explorer finds a window left on no screen at once.)
std::vector<Box> programAfterScreensChanged(std::span<const Box> windows, std::span<const Box> areas) {
    // changeScreens pairs the result with the windows by position, so it relies on one box coming
    // back for each window passed, in the same order.
    return afterScreensChanged(windows, areas);
}

// ---- The windows -------------------------------------------------------------------

enum class Kind { Main, Countdown, Notice, About, MessageBox };
// The main window is not among these: it is only shown or hidden, so Open and Close draw only from
// these four kinds.
constexpr std::array<Kind, 4> kOpened{Kind::Countdown, Kind::Notice, Kind::About, Kind::MessageBox};

const char *nameOf(Kind k) {
    switch (k) {
    case Kind::Main: return "the main window";
    case Kind::Countdown: return "the countdown";
    case Kind::Notice: return "the hibernation notice";
    case Kind::About: return "About";
    case Kind::MessageBox: return "a message box";
    }
    return "?";
}

// The outer rectangle where the window is made: its designed place, frame
// included (a framed window's frame as the program assumes it).
Box designed(Kind k) {
    // A framed window grows by 6 in width and 31 in height, so a framed 300x200 definition gives
    // an outer box of 306x231; a frameless one keeps its size.
    auto outer = [](const forms::WindowDef &d) {
        return d.frameless ? Box{d.left, d.top, d.width, d.height} : Box{d.left, d.top, d.width + 6, d.height + 25 + 6};
    };
    switch (k) {
    case Kind::Main: return outer(forms::mainWindow());
    case Kind::Countdown: return outer(forms::countdownWindow());
    case Kind::Notice: return outer(forms::hibernateNoticeWindow());
    case Kind::About: return outer(forms::aboutWindow());
    case Kind::MessageBox: break;
    }
    // A message box has no definition here, so it starts as a 330x150 box at the origin.
    return {0, 0, 330, 150};
}

struct Window {
    Kind kind;
    Box box;
    bool shown = true;
    bool shownBefore = false;
    // Only showMain sets this, and changeScreens clears it once the program moves the window;
    // check lets a window that fits on a screen span several areas only while this is set.
    bool keptAcross = false; // shown again across screens that show all of it
};

// ---- The world ---------------------------------------------------------------------

class Screens {
public:
    explicit Screens(std::vector<Box> areas) : areas_(std::move(areas)) {
        // The main window is shown at once, so every history starts with it placed and at the
        // front of windows_.
        trace_.push_back("screens " + list());
        showMain();
    }

    void showMain() {
        Window &m = main();
        // An already shown main window is left where it is; its place is not recomputed.
        if (m.shown && m.shownBefore)
            return;
        if (m.shownBefore) {
            // Shown again, the main window starts from its last box, which may now lie partly off
            // every area after screen changes made while it was hidden.
            m.box = keepVisible(m.box, areas_);
            m.keptAcross = !onOne(m.box);
        } else {
            m.box = place(designed(Kind::Main), areas_);
        }
        m.shown = m.shownBefore = true;
        note("main shown at");
    }
    void hideMain() {
        // The box is kept so that the next showMain can bring the window back near where it was.
        main().shown = false;
        note("main hidden");
    }
    // Opened from the main window, shown or hidden at its last place.
    void open(Kind k) {
        // Opening a kind that is already open does nothing, so each kind appears at most once in
        // windows_.
        if (find(k))
            return;
        Box box = designed(k);
        if (k == Kind::MessageBox) {
            // Centred on the opener's screen where the platform put it elsewhere.
            const std::optional<std::size_t> area = nearest(main().box, areas_);
            if (area && !liesWithin(box, areas_[*area])) {
                const Box &a = areas_[*area];
                box = moveInto(
                    {a.x + (a.width - box.width) / 2, a.y + (a.height - box.height) / 2, box.width, box.height}, a);
            }
        } else {
            // Other windows are placed beside the main window's last box, even while the main
            // window is hidden.
            box = placeBeside(box, main().box, areas_);
        }
        // A new window is shown and not kept across screens, so if it fits on a screen it must lie
        // whole on one.
        windows_.push_back(Window{k, box, true, true, false});
        note(std::string(nameOf(k)) + " opened at");
    }
    void close(Kind k) {
        // Closing a kind that is not open leaves the windows unchanged but still adds a line to
        // the trace.
        std::erase_if(windows_, [k](const Window &w) { return w.kind == k; });
        trace_.push_back(std::string(nameOf(k)) + " closed");
    }
    void changeScreens(std::vector<Box> areas, const std::string &what) {
        areas_ = std::move(areas);
        trace_.push_back(what + ": screens " + list());
        std::vector<Box> boxes;
        std::vector<Window *> open;
        // Only shown windows reach the program; a hidden main window keeps its old box until
        // showMain brings it back.
        for (Window &w : windows_)
            if (w.shown) {
                boxes.push_back(w.box);
                open.push_back(&w);
            }
        const std::vector<Box> moved = programAfterScreensChanged(boxes, areas_);
        for (std::size_t i = 0; i < open.size(); ++i) {
            // Any window the program moved loses its leave to span screens; one left untouched
            // keeps it.
            if (!(moved[i] == open[i]->box))
                open[i]->keptAcross = false;
            open[i]->box = moved[i];
        }
        note("windows now");
    }
    const std::vector<Box> &areas() const { return areas_; }

    // Every shown window lies whole on one area where it fits on one.
    void check() const {
        // With no areas there is nothing for a window to lie on, so nothing is checked.
        if (areas_.empty())
            return;
        for (const Window &w : windows_) {
            if (!w.shown)
                continue;
            // Fitting is judged by size alone against each area, whatever the window's position.
            const bool fits = std::ranges::any_of(
                areas_, [&](const Box &a) { return w.box.width <= a.width && w.box.height <= a.height; });
            bool good;
            if (fits)
                good = onOne(w.box) || (w.keptAcross && covered(w.box, areas_));
            else
                good = std::ranges::any_of(areas_, [&](const Box &a) {
                    // For a window larger than every area, only its top left pixel must lie within
                    // some area.
                    return liesWithin(Box{w.box.x, w.box.y, 1, 1}, a);
                });
            if (!good) {
                std::ostringstream out;
                out << nameOf(w.kind) << " at " << w.box << " lies whole on no screen (" << list()
                    << ").\n\nThe history:\n";
                for (const std::string &line : trace_)
                    out << "  " << line << "\n";
                // Throwing a failed case result makes RapidCheck count this history as failing and
                // shrink it; the message carries the whole trace.
                throw rc::detail::CaseResult(rc::detail::CaseResult::Type::Failure, out.str());
            }
        }
    }

private:
    Window &main() {
        // A missing main window is put back hidden, at its designed place and at the front, so
        // callers can always take windows_.front() as the main window.
        if (windows_.empty() || windows_.front().kind != Kind::Main)
            windows_.insert(windows_.begin(), Window{Kind::Main, designed(Kind::Main), false, false, false});
        return windows_.front();
    }
    const Window *find(Kind k) const {
        for (const Window &w : windows_)
            if (w.kind == k)
                return &w;
        return nullptr;
    }
    bool onOne(const Box &b) const {
        return std::ranges::any_of(areas_, [&](const Box &a) { return liesWithin(b, a); });
    }
    std::string list() const {
        std::ostringstream out;
        for (const Box &a : areas_)
            out << a << ' ';
        return out.str();
    }
    // Each trace line lists every shown window with its box after the change, so a failing history
    // can be followed step by step.
    void note(const std::string &what) {
        std::ostringstream out;
        out << "   " << what;
        for (const Window &w : windows_)
            if (w.shown)
                out << ' ' << nameOf(w.kind) << ' ' << w.box;
        trace_.push_back(out.str());
    }

    std::vector<Box> areas_;
    std::vector<Window> windows_;
    std::vector<std::string> trace_;
};

// ---- Screens as a desk has them --------------------------------------------------------

struct ScreenSpec {
    int size = 0;     // index into kSizes
    int relation = 0; // to the screen it is placed by: right of, left of, below, above, over
    int offset = 0;   // index into kOffsets, along the other axis
    int panel = 0;    // none, a top panel, a bottom panel, a left one
};

// Sizes run from 360x240 to 3840x2160, so screens far smaller and far larger than the windows both
// come up.
constexpr std::array<std::pair<int, int>, 8> kSizes{
    {{1920, 1200}, {1280, 800}, {1024, 768}, {2560, 1440}, {800, 600}, {640, 480}, {3840, 2160}, {360, 240}}};
constexpr std::array<int, 5> kOffsets{0, 400, -300, 120, 1000};
const char *const kRelations[] = {"right of", "left of", "below", "above", "over"};

// The available area of a screen placed by `by` (none: at the origin).
Box areaOf(const ScreenSpec &s, const std::optional<Box> &by) {
    const auto [w, h] = kSizes[static_cast<std::size_t>(s.size)];
    const int off = kOffsets[static_cast<std::size_t>(s.offset)];
    Box screen{0, 0, w, h};
    if (by) {
        switch (s.relation) {
        case 0: screen = {by->right(), by->y + off, w, h}; break;
        case 1: screen = {by->x - w, by->y + off, w, h}; break;
        case 2: screen = {by->x + off, by->bottom(), w, h}; break;
        case 3: screen = {by->x + off, by->y - h, w, h}; break;
        default: screen = {by->x + off / 4, by->y + off / 8, w, h}; break;
        }
    }
    // A top panel takes 30 off the top, a bottom one 40 off the bottom, a left one 48 off the left
    // side.
    switch (s.panel) {
    case 1: return {screen.x, screen.y + 30, screen.width, screen.height - 30};
    case 2: return {screen.x, screen.y, screen.width, screen.height - 40};
    case 3: return {screen.x + 48, screen.y, screen.width - 48, screen.height};
    default: return screen;
    }
}

rc::Gen<ScreenSpec> genScreen() {
    // inRange excludes its upper bound, so relation runs 0 to 4, matching the five relations, and
    // panel runs 0 to 3.
    return rc::gen::map(rc::gen::tuple(rc::gen::inRange(0, static_cast<int>(kSizes.size())), rc::gen::inRange(0, 5),
                                       rc::gen::inRange(0, static_cast<int>(kOffsets.size())), rc::gen::inRange(0, 4)),
                        [](const std::tuple<int, int, int, int> &t) {
                            return ScreenSpec{std::get<0>(t), std::get<1>(t), std::get<2>(t), std::get<3>(t)};
                        });
}

std::ostream &operator<<(std::ostream &os, const ScreenSpec &s) {
    const auto [w, h] = kSizes[static_cast<std::size_t>(s.size)];
    return os << w << "x" << h << " " << kRelations[s.relation] << " (offset "
              << kOffsets[static_cast<std::size_t>(s.offset)] << ", panel " << s.panel << ")";
}

// ---- Steps ------------------------------------------------------------------------------

struct Plan {};
using Base = rc::state::Command<Plan, Screens>;

struct ShowMain : Base {
    // Every step checks right after it runs, so a failure stops the history at the step that broke
    // the rule.
    void run(const Plan &, Screens &s) const override {
        s.showMain();
        s.check();
    }
    void show(std::ostream &os) const override { os << "show the main window"; }
};

struct HideMain : Base {
    void run(const Plan &, Screens &s) const override {
        s.hideMain();
        s.check();
    }
    void show(std::ostream &os) const override { os << "hide the main window"; }
};

struct Open : Base {
    // The kind is drawn when RapidCheck builds the step, so a shrunk history keeps the same kind.
    Kind kind = *rc::gen::elementOf(std::vector<Kind>(kOpened.begin(), kOpened.end()));
    void run(const Plan &, Screens &s) const override {
        s.open(kind);
        s.check();
    }
    void show(std::ostream &os) const override { os << "open " << nameOf(kind); }
};

struct Close : Base {
    Kind kind = *rc::gen::elementOf(std::vector<Kind>(kOpened.begin(), kOpened.end()));
    void run(const Plan &, Screens &s) const override {
        s.close(kind);
        s.check();
    }
    void show(std::ostream &os) const override { os << "close " << nameOf(kind); }
};

struct AddScreen : Base {
    ScreenSpec spec = *genScreen();
    // Taken modulo the current count, so it always names an existing screen.
    int by = *rc::gen::inRange(0, 3);
    void run(const Plan &, Screens &s) const override {
        // A fourth screen is never added; the step does nothing then and runs no check.
        if (s.areas().size() >= 3)
            return;
        std::vector<Box> areas = s.areas();
        areas.push_back(areaOf(spec, areas.empty()
                                         ? std::nullopt
                                         : std::optional<Box>(areas[static_cast<std::size_t>(by) % areas.size()])));
        std::ostringstream what;
        what << "a screen added";
        s.changeScreens(std::move(areas), what.str());
        s.check();
    }
    void show(std::ostream &os) const override { os << "add a screen " << spec << " screen " << by; }
};

struct RemoveScreen : Base {
    int index = *rc::gen::inRange(0, 3);
    void run(const Plan &, Screens &s) const override {
        // The last screen is never removed, which keeps areas_ non-empty.
        if (s.areas().size() <= 1)
            return;
        std::vector<Box> areas = s.areas();
        areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(index) % areas.size()));
        s.changeScreens(std::move(areas), "a screen removed");
        s.check();
    }
    void show(std::ostream &os) const override { os << "remove screen " << index; }
};

struct ResizeScreen : Base {
    int index = *rc::gen::inRange(0, 3);
    int size = *rc::gen::inRange(0, static_cast<int>(kSizes.size()));
    void run(const Plan &, Screens &s) const override {
        std::vector<Box> areas = s.areas();
        Box &a = areas[static_cast<std::size_t>(index) % areas.size()];
        const auto [w, h] = kSizes[static_cast<std::size_t>(size)];
        // The top left corner stays and any panel inset is dropped, so the area becomes the whole
        // new size.
        a = {a.x, a.y, w, h};
        s.changeScreens(std::move(areas), "a screen resized");
        s.check();
    }
    void show(std::ostream &os) const override {
        const auto [w, h] = kSizes[static_cast<std::size_t>(size)];
        os << "resize screen " << index << " to " << w << "x" << h;
    }
};

// The screens a history begins with, each placed by the one before.
struct Layout {
    std::vector<ScreenSpec> screens;
    // The first screen sits at the origin and each later one is placed by the one before it.
    std::vector<Box> areas() const {
        std::vector<Box> areas;
        for (const ScreenSpec &s : screens)
            areas.push_back(areaOf(s, areas.empty() ? std::nullopt : std::optional<Box>(areas.back())));
        return areas;
    }
};

std::ostream &operator<<(std::ostream &os, const Layout &l) {
    os << l.screens.size() << (l.screens.size() == 1 ? " screen:" : " screens:");
    for (const Box &a : l.areas())
        os << ' ' << a;
    return os;
}

// One to three screens.
rc::Gen<Layout> genLayout() {
    // Three specs are always drawn and the list is then cut to the drawn count of one to three.
    return rc::gen::map(
        rc::gen::pair(rc::gen::inRange<std::size_t>(1, 4), rc::gen::container<std::vector<ScreenSpec>>(3, genScreen())),
        [](std::pair<std::size_t, std::vector<ScreenSpec>> p) {
            p.second.resize(p.first);
            return Layout{std::move(p.second)};
        });
}

TEST(PlacementExplorer, EveryWindowLiesWholeOnAScreen) {
    rc::detail::TestParams params;
    const char *seed = std::getenv("ZAX_EXPLORE_SEED");
    // Without ZAX_EXPLORE_SEED the run uses a fixed seed, so the same histories come up every
    // time.
    params.seed = seed && *seed ? std::strtoull(seed, nullptr, 10) : 20260501;
    params.maxSuccess = 2000;
    params.maxSize = 40;
    rc::detail::TestMetadata metadata;
    metadata.id = "PlacementExplorer";
    // Each history starts from a fresh layout and a fresh Screens, with no state carried over from
    // the history before.
    const auto property = [] {
        const Layout layout = *genLayout();
        Screens screens(layout.areas());
        rc::state::check(Plan{}, screens,
                         rc::state::gen::execOneOfWithArgs<ShowMain, HideMain, Open, Open, Close, AddScreen,
                                                           RemoveScreen, ResizeScreen>());
    };
    const rc::detail::TestResult result = rc::detail::checkProperty(rc::detail::toProperty(property), metadata, params);
    if (!result.is<rc::detail::SuccessResult>()) {
        std::ostringstream report;
        rc::detail::printResultMessage(result, report);
        // The seed is reported so that setting ZAX_EXPLORE_SEED to it replays the failing run.
        FAIL() << "Seed " << params.seed << " (ZAX_EXPLORE_SEED=" << params.seed << " finds it again):\n"
               << report.str();
    }
}

} // namespace
} // namespace zax::placement
