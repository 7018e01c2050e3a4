// Where a window goes among the screens: at its first showing, opened from
// another window, shown again, and when the screens change under the shown
// windows, on one screen and on two side by side.
#include "ui_runtime/Placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <span>
#include <vector>

namespace zax::placement {

// For readable failures.
std::ostream &operator<<(std::ostream &out, const Box &b) {
    return out << '(' << b.x << ", " << b.y << ' ' << b.width << 'x' << b.height << ')';
}

namespace {

// One screen; and two side by side as on a desk: the primary 1920 x 1200 on
// the right, a 1280 x 800 one on the left at a lower height, so that (50, 50)
// lies on neither. The primary comes first, as the program lists them.
const Box kSingle{0, 0, 1024, 768};
const Box kLeft{0, 400, 1280, 800};
const Box kRight{1280, 0, 1920, 1200};
const std::vector<Box> kOne{kSingle};
const std::vector<Box> kTwo{kRight, kLeft};
const std::vector<Box> kRightOnly{kRight};
const std::vector<Box> kNone{};

constexpr int kMainW = 382, kMainH = 111;           // the main window
constexpr int kCountdownW = 366, kCountdownH = 166; // a window opened from it

Box at(int x, int y, int w = kMainW, int h = kMainH) { return {x, y, w, h}; }

enum class Rule { First, Beside, Again };

struct Case {
    const char *what;
    Rule rule;
    Box wanted;
    std::vector<Box> screens;
    Box expected;
    Box opener{}; // Rule::Beside only
};

Box apply(const Case &c) {
    switch (c.rule) {
    case Rule::First: return place(c.wanted, c.screens);
    case Rule::Beside: return placeBeside(c.wanted, c.opener, c.screens);
    case Rule::Again: return keepVisible(c.wanted, c.screens);
    }
    return {};
}

TEST(Placement, WindowsLieWholeOnAScreen) {
    const Box countdown = at(50, 50, kCountdownW, kCountdownH);
    // clang-format off
    const std::vector<Case> cases = {
        // At the first showing.
        {"fits: stays at its place", Rule::First, at(50, 50), kOne, at(50, 50)},
        {"fits on the second screen", Rule::First, at(100, 500), kTwo, at(100, 500)},
        {"partly off the right edge: moved in", Rule::First, at(900, 50), kOne, at(1024 - kMainW, 50)},
        {"partly off the top left corner", Rule::First, at(-30, -10), kOne, at(0, 0)},
        {"on no screen: onto the nearest", Rule::First, at(50, 50), kTwo, at(50, 400)},
        {"across both: onto the one holding most", Rule::First, at(1200, 500), kTwo, at(1280, 500)},
        {"below both: onto the nearest", Rule::First, at(2000, 1300), kTwo, at(2000, 1200 - kMainH)},
        {"as near to both: the primary", Rule::First, at(1280 - 10 - kMainW, 400 - 10 - 60, kMainW, 60), kTwo,
         at(1280, 330, kMainW, 60)},
        {"larger than the screen: its top left on it", Rule::First, at(100, 100, 1200, 900), kOne,
         at(0, 0, 1200, 900)},
        {"wider only: its left edge on it, its height fitted", Rule::First, at(100, 700, 1200, 100), kOne,
         at(0, 668, 1200, 100)},
        {"no screens known: left alone", Rule::First, at(50, 50), kNone, at(50, 50)},
        // Opened from another window: on that one's screen.
        {"single screen: its designed place", Rule::Beside, countdown, kOne, countdown, at(500, 400)},
        {"beside the main window on the left", Rule::Beside, countdown, kTwo, at(50, 400, kCountdownW, kCountdownH),
         at(50, 400)},
        {"beside the main window on the right", Rule::Beside, countdown, kTwo, at(1280, 50, kCountdownW, kCountdownH),
         at(2000, 600)},
        {"main window across both: the one holding most", Rule::Beside, countdown, kTwo,
         at(1280, 50, kCountdownW, kCountdownH), at(1200, 500)},
        {"main window's screen unplugged: the one left", Rule::Beside, countdown, kRightOnly,
         at(1280, 50, kCountdownW, kCountdownH), at(50, 400)},
        {"main window's screen holds the designed place", Rule::Beside, at(1300, 50), kTwo, at(1300, 50),
         at(2000, 600)},
        // Shown again.
        {"still on its screen: stays", Rule::Again, at(600, 300), kOne, at(600, 300)},
        {"across both screens, all of it shown: stays", Rule::Again, at(1100, 500), kTwo, at(1100, 500)},
        {"partly where no screen is: moved", Rule::Again, at(1100, 300), kTwo, at(1280, 300)},
        {"its screen unplugged: onto the one left", Rule::Again, at(50, 400), kRightOnly, at(1280, 400)},
    };
    // clang-format on
    for (const Case &c : cases) {
        const Box got = apply(c);
        EXPECT_EQ(got, c.expected) << c.what;
        const bool fits = std::ranges::any_of(
            c.screens, [&c](const Box &s) { return c.wanted.width <= s.width && c.wanted.height <= s.height; });
        if (fits) {
            EXPECT_TRUE(covered(got, c.screens)) << c.what << ": not shown whole at " << got;
        }
    }
}

bool wholeOnOne(const Box &window, std::span<const Box> areas) {
    return std::ranges::any_of(areas, [&window](const Box &area) { return liesWithin(window, area); });
}

TEST(Placement, ShownWindowsComeWholeOntoTheScreensLeft) {
    const Box countdown = at(300, 500, kCountdownW, kCountdownH);
    const Box onTheRight = at(1500, 300);
    // The left screen, narrower and lower, after its resolution dropped.
    const std::vector<Box> leftSmaller{kRight, Box{0, 400, 640, 480}};
    struct ChangeCase {
        const char *what;
        std::vector<Box> windows;
        std::vector<Box> screens;
        std::vector<Box> expected;
    };
    // clang-format off
    const std::vector<ChangeCase> cases = {
        {"the left screen unplugged: each of its windows onto the right one, the right one's stays",
         {at(50, 400), countdown, onTheRight}, kRightOnly,
         {at(1280, 400), at(1280, 500, kCountdownW, kCountdownH), onTheRight}},
        {"a screen added: nothing moves", {at(50, 400), onTheRight}, kTwo, {at(50, 400), onTheRight}},
        {"the left screen made smaller: what no longer fits is moved in, the rest stays",
         {countdown, at(100, 450)}, leftSmaller, {at(640 - kCountdownW, 500, kCountdownW, kCountdownH), at(100, 450)}},
        {"across both screens: onto the one holding most", {at(1200, 500)}, kTwo, {at(1280, 500)}},
        {"below every screen now: onto the nearest", {at(2000, 1300)}, kRightOnly, {at(2000, 1200 - kMainH)}},
        {"larger than the screen left: its top left on it", {at(1000, 300, 1300, 900)}, kOne, {at(0, 0, 1300, 900)}},
        {"no screens known: left alone", {countdown}, kNone, {countdown}},
        {"no windows shown", {}, kRightOnly, {}},
    };
    // clang-format on
    for (const ChangeCase &c : cases) {
        const std::vector<Box> got = afterScreensChanged(c.windows, c.screens);
        EXPECT_EQ(got, c.expected) << c.what;
        ASSERT_EQ(got.size(), c.windows.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].width, c.windows[i].width) << c.what << ": resized";
            EXPECT_EQ(got[i].height, c.windows[i].height) << c.what << ": resized";
            const bool fits = std::ranges::any_of(
                c.screens, [&w = got[i]](const Box &s) { return w.width <= s.width && w.height <= s.height; });
            if (fits) {
                EXPECT_TRUE(wholeOnOne(got[i], c.screens)) << c.what << ": window " << i << " at " << got[i];
            }
        }
        // Told again of the same screens, nothing moves: no window wanders.
        EXPECT_EQ(afterScreensChanged(got, c.screens), got) << c.what;
    }
}

} // namespace
} // namespace zax::placement
