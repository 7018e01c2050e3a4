/*
 * Backs TargetRecord with one heap block of optional texts, sized by the product of kDimensions
 * (seven slots) and addressed from 1. Every read, write and holds check goes through inRange,
 * which reports an index outside 1..7, or any access after release, as the runtime's fatal error.
 * The caller then falls back: reads give the shared empty text, writes are dropped, and holds
 * answers false.
 */
#include "scheduling/SharedState.h"

#include "ui_runtime/UiRuntime.h"

namespace zax {

namespace {
const Text kEmpty;
}

TargetRecord::TargetRecord(UiRuntime &rt)
    : rt_(rt), slots_(std::make_unique<std::optional<Text>[]>(static_cast<std::size_t>(elementCount()))) {}

int TargetRecord::elementCount() const {
    int count = 1;
    for (int d : kDimensions)
        count *= d;
    return count;
}

bool TargetRecord::inRange(int slot) const {
    if (slot >= 1 && slot <= elementCount() && slots_)
        return true;
    rt_.fatalError("array index out of range");
    return false;
}

const Text &TargetRecord::read(int slot) const {
    if (!inRange(slot))
        return kEmpty;
    const auto &s = slots_[static_cast<std::size_t>(slot - 1)];
    return s ? *s : kEmpty;
}

void TargetRecord::write(int slot, Text value) {
    if (!inRange(slot))
        return;
    slots_[static_cast<std::size_t>(slot - 1)] = std::move(value);
}

bool TargetRecord::holds(int slot) const {
    return inRange(slot) && slots_[static_cast<std::size_t>(slot - 1)].has_value();
}

void TargetRecord::release() {
    // A second release returns here, because the first one left slots_ null.
    if (!slots_)
        return;
    const int count = elementCount();
    for (int i = 0; i < count; ++i)
        slots_[static_cast<std::size_t>(i)].reset();
    slots_.reset();
}

} // namespace zax
