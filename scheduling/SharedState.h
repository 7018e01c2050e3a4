#pragma once
#include "values/Text.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace zax {

class UiRuntime;

// The armed target moment: slots 1..6 hold year, month, day, hour, minute and
// second as decimal texts; slot 7 is never used. Every access is checked
// against the element count, and an index outside it is the runtime's fatal
// error instead of a write through a missing block.
class TargetRecord {
public:
    explicit TargetRecord(UiRuntime &rt);

    int elementCount() const;
    // The slot's text, not copied; an empty slot reads as the empty text.
    const Text &read(int slot) const;
    // Takes the new text; the old one is released.
    void write(int slot, Text value);
    bool holds(int slot) const;
    // The release routine: frees every slot and the array, once.
    void release();
    bool released() const { return !slots_; }

private:
    bool inRange(int slot) const;

    static constexpr std::array<int, 1> kDimensions{7};
    UiRuntime &rt_;
    std::unique_ptr<std::optional<Text>[]> slots_;
};

// The only state that outlives one event handler.
struct Shared {
    explicit Shared(UiRuntime &rt) : targetRecord(rt) {}

    TargetRecord targetRecord;
    // The armed target as an instant (seconds since the epoch). The slots
    // show it in local time, which repeats an hour in autumn; the watchers
    // and triggers go by this one moment.
    std::int64_t targetInstant = 0;
    // When it was armed, and the zone's offsets from UTC, at the target and at
    // the arming, that the status line and the slots show them in: the
    // machine's zone may change while armed.
    std::int64_t armedInstant = 0;
    std::int32_t targetOffset = 0;
    std::int32_t armedOffset = 0;
    // Seconds counted since a Delay arming (reset by the mode buttons and
    // cancel). Nothing decides by it any more (the target is an instant),
    // but it is the program's shared state as defined, counted also over a
    // rest; tests/logic/test_mode_cancel.cpp and test_quiet_beats.cpp read it.
    std::int32_t elapsedTicks = 0;
    std::int32_t countdownStep = 0;
};

} // namespace zax
