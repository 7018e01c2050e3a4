/*
 * Rectangle arithmetic for window placement. overlap and the squared gap rank the areas in
 * nearest. subtract splits a box into the parts outside one area, so covered can cut it down area
 * by area, and clampStart slides one axis into an area. place, placeBeside and keepVisible combine
 * these: a box already whole on an area stays where it is, otherwise it is moved into the chosen
 * area. afterScreensChanged applies place to each window in order.
 */
#include "ui_runtime/Placement.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zax::placement {

namespace {

// The area of the intersection, with the product taken in 64 bits; 0 when the boxes only touch (w
// or h is 0) or lie apart.
std::int64_t overlap(const Box &a, const Box &b) {
    const std::int64_t w = std::min(a.right(), b.right()) - std::max(a.x, b.x);
    const std::int64_t h = std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// The square of the shortest distance between the two rectangles' points.
std::int64_t gap(const Box &a, const Box &b) {
    // On each axis the positive one of the two differences is the separation, or 0 where the spans
    // overlap: a box ending at x 100 and one starting at 130 give dx 30.
    const std::int64_t dx = std::max({0, b.x - a.right(), a.x - b.right()});
    const std::int64_t dy = std::max({0, b.y - a.bottom(), a.y - b.bottom()});
    return dx * dx + dy * dy;
}

// What is left of `box` outside `cut`: up to four pieces.
void subtract(const Box &box, const Box &cut, std::vector<Box> &out) {
    if (overlap(box, cut) == 0) {
        out.push_back(box);
        return;
    }
    // top and bottom bound the band of rows shared with cut. The pieces above and below take the
    // full width and those left and right only that band, so no two pieces overlap.
    const int top = std::max(box.y, cut.y), bottom = std::min(box.bottom(), cut.bottom());
    if (box.y < top)
        out.push_back({box.x, box.y, box.width, top - box.y});
    if (bottom < box.bottom())
        out.push_back({box.x, bottom, box.width, box.bottom() - bottom});
    if (box.x < cut.x)
        out.push_back({box.x, top, cut.x - box.x, bottom - top});
    if (cut.right() < box.right())
        out.push_back({cut.right(), top, box.right() - cut.right(), bottom - top});
}

// A box at least as large as the area starts at the area's start. Otherwise it is clamped to end
// no later than the area does: start 900 and size 200 in an area 0..1000 give 800.
int clampStart(int start, int size, int areaStart, int areaSize) {
    if (size >= areaSize)
        return areaStart;
    return std::clamp(start, areaStart, areaStart + areaSize - size);
}

} // namespace

bool liesWithin(const Box &inner, const Box &outer) {
    return outer.x <= inner.x && outer.y <= inner.y && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}

bool covered(const Box &box, std::span<const Box> areas) {
    // left holds the parts of box still uncovered, and each area cuts them further; an empty list
    // ends early. Without areas the box stays whole, so the answer is false.
    std::vector<Box> left{box}, next;
    for (const Box &area : areas) {
        next.clear();
        for (const Box &piece : left)
            subtract(piece, area, next);
        left.swap(next);
        if (left.empty())
            return true;
    }
    return left.empty();
}

std::optional<std::size_t> nearest(const Box &box, std::span<const Box> areas) {
    std::optional<std::size_t> best;
    std::int64_t bestOverlap = 0, bestGap = 0;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const std::int64_t o = overlap(box, areas[i]), g = o > 0 ? 0 : gap(box, areas[i]);
        // A strictly larger overlap wins. The gap counts only while neither candidate overlaps at
        // all, and the strict comparisons leave ties to the earlier area.
        if (!best || o > bestOverlap || (o == 0 && bestOverlap == 0 && g < bestGap)) {
            best = i;
            bestOverlap = o;
            bestGap = g;
        }
    }
    return best;
}

Box moveInto(const Box &box, const Box &area) {
    return {clampStart(box.x, box.width, area.x, area.width), clampStart(box.y, box.height, area.y, area.height),
            box.width, box.height};
}

Box place(const Box &wanted, std::span<const Box> areas) {
    if (std::ranges::any_of(areas, [&wanted](const Box &area) { return liesWithin(wanted, area); }))
        return wanted;
    const std::optional<std::size_t> to = nearest(wanted, areas);
    return to ? moveInto(wanted, areas[*to]) : wanted;
}

// The area is chosen from the opener, not from wanted, so the new window lands on its opener's
// area even when wanted points elsewhere.
Box placeBeside(const Box &wanted, const Box &opener, std::span<const Box> areas) {
    const std::optional<std::size_t> to = nearest(opener, areas);
    if (!to)
        return wanted;
    const Box &area = areas[*to];
    return liesWithin(wanted, area) ? wanted : moveInto(wanted, area);
}

// covered lets a box that spans several areas stay put; only a box not wholly covered goes through
// the single-area test of place.
Box keepVisible(const Box &now, std::span<const Box> areas) { return covered(now, areas) ? now : place(now, areas); }

std::vector<Box> afterScreensChanged(std::span<const Box> windows, std::span<const Box> areas) {
    std::vector<Box> moved;
    moved.reserve(windows.size());
    for (const Box &window : windows)
        moved.push_back(place(window, areas));
    return moved;
}

} // namespace zax::placement
