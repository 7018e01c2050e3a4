#pragma once
#include "forms/Forms.h"
#include "values/Text.h"

#include <optional>
#include <string_view>

namespace zax {

// What a control looks like right now, read back from a runtime's own widgets
// or stores (not from the form tables), so tests can hold both runtimes to
// the same definition.
struct ControlSnapshot {
    forms::Kind kind;
    int left = 0, top = 0, width = 0, height = 0;
    bool visible = false;
    bool disabled = false;
    bool checked = false;
    Text text;
    std::optional<forms::Rgb> textColor;
    std::optional<forms::Rgb> background;
    int maxLength = 0;
    int interval = 0;
};

struct WindowSnapshot {
    Text title;
    int left = 0, top = 0, width = 0, height = 0;
    bool visible = false;
    bool frameless = false;
};

class Inspectable {
public:
    virtual ~Inspectable() = default;
    virtual std::optional<ControlSnapshot> inspectControl(std::string_view window, std::string_view control) = 0;
    virtual std::optional<WindowSnapshot> inspectWindow(std::string_view window) = 0;
};

} // namespace zax
