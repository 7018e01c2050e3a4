/*
 * Checks one loaded window against the expectation tables. It finds the window's row in kWindows,
 * asks the runtime for the window's state and compares title and frame, then walks kControls for
 * rows of that window and compares each reported control field by field. The control count is held
 * against both the rows walked and the form table's own list, so a control left out of either side
 * fails the check.
 */
#pragma once
#include "FormExpectations.h"
#include "ui_runtime/Inspect.h"

#include <gtest/gtest.h>

namespace zax::test {

// Holds every control of one loaded window, as the runtime shows it, to the
// expectations. Timers are compared by their interval only: they have no place.
inline void expectWindowAsDefined(Inspectable &rt, std::string_view window, const char *runtime) {
    // The trace names the runtime as well as the window, so a failure shared by several runtimes
    // can be told apart.
    SCOPED_TRACE(std::string(runtime) + " / " + std::string(window));
    // If several rows carry the name, the last one wins; if none does, the ASSERT below ends the
    // function.
    const WindowExpectation *we = nullptr;
    for (const WindowExpectation &w : kWindows)
        if (w.window == window)
            we = &w;
    ASSERT_NE(we, nullptr);
    auto ws = rt.inspectWindow(window);
    ASSERT_TRUE(ws.has_value());
    EXPECT_EQ(ws->title.toUtf8(), we->title);
    EXPECT_EQ(ws->frameless, we->frameless);
    // Only frameless windows have their size checked.
    if (we->frameless) {
        EXPECT_EQ(ws->width, we->width);
        EXPECT_EQ(ws->height, we->height);
    }
    int seen = 0;
    for (const ControlExpectation &e : kControls) {
        if (e.window != window)
            continue;
        ++seen;
        SCOPED_TRACE(std::string(e.control));
        // An ASSERT inside this helper returns from the whole function, so the first missing
        // control stops every later comparison for this window.
        auto s = rt.inspectControl(window, e.control);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->kind, e.kind);
        EXPECT_EQ(s->interval, e.interval);
        // Timer rows stop after kind and interval, so their zero geometry, flags and text are
        // never compared.
        if (e.kind == Kind::Timer)
            continue;
        EXPECT_EQ(s->left, e.left);
        EXPECT_EQ(s->top, e.top);
        EXPECT_EQ(s->width, e.width);
        EXPECT_EQ(s->height, e.height);
        EXPECT_EQ(s->visible, e.visible);
        EXPECT_EQ(s->disabled, e.disabled);
        EXPECT_EQ(s->checked, e.checked);
        EXPECT_EQ(s->text.toUtf8(), e.text);
        EXPECT_EQ(s->maxLength, e.maxLength);
        // An expectation without a colour accepts any colour, or none, from the runtime.
        if (e.textColor) {
            ASSERT_TRUE(s->textColor.has_value());
            EXPECT_EQ(*s->textColor, *e.textColor);
        }
    }
    // Counts only rows whose window matched, so a row with a misspelt window name shows up here as
    // a shortfall.
    EXPECT_EQ(seen, we->controls);
    EXPECT_EQ(static_cast<int>(forms::findWindow(window)->controls.size()), we->controls);
}

} // namespace zax::test
