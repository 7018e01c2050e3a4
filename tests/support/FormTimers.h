#pragma once
#include "forms/Forms.h"

#include <string>
#include <vector>

namespace zax::test {

// The names of a window's timers, in definition order.
inline std::vector<std::string> timerNames(const forms::WindowDef &def) {
    std::vector<std::string> names;
    for (const forms::ControlDef &c : def.controls)
        if (c.kind == forms::Kind::Timer)
            names.emplace_back(c.name);
    return names;
}

} // namespace zax::test
