#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// Where a window goes among the screens. Free of any platform, so that every
// runtime keeps the same rules and they are tested on their own;
// qt/widgets/ScreenPlace.h applies them to real screens.
//
// Rectangles are a window's outer rectangle (frame included) and the
// screens' available areas (without panels), in one coordinate space.
namespace zax::placement {

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; } // one past the last column
    int bottom() const { return y + height; }
    friend bool operator==(const Box &, const Box &) = default;
};

// Whether `inner` lies whole within `outer`.
bool liesWithin(const Box &inner, const Box &outer);

// Whether the areas together cover all of `box` (it may span two screens).
bool covered(const Box &box, std::span<const Box> areas);

// The area that holds most of `box`; where none holds any of it, the one
// nearest to it. Ties go to the first (list the primary screen first). None
// only without areas.
std::optional<std::size_t> nearest(const Box &box, std::span<const Box> areas);

// `box` moved as little as possible to lie whole within `area`; one larger
// than the area keeps its top left corner (a title bar, the window's start)
// on it.
Box moveInto(const Box &box, const Box &area);

// A window at its first showing: where `wanted` says when it lies whole on
// one area there, otherwise moved whole into the area nearest to it.
Box place(const Box &wanted, std::span<const Box> areas);

// A window opened from another (shown or hidden, at its last place): on the
// area of that other one, `opener`; at `wanted` when that lies whole on it.
Box placeBeside(const Box &wanted, const Box &opener, std::span<const Box> areas);

// A window shown again: left where it was while the areas still cover it
// whole; otherwise as at its first showing.
Box keepVisible(const Box &now, std::span<const Box> areas);

// The shown windows after the screens changed (one unplugged, moved or
// resized): each that no longer lies whole on one area is moved whole onto
// the nearest, as at its first showing; the others stay where they are. One
// box per window, in order.
std::vector<Box> afterScreensChanged(std::span<const Box> windows, std::span<const Box> areas);

} // namespace zax::placement
