#pragma once
#include "forms/Names.h"
#include "ui_runtime/SimRuntime.h"
#include "values/Values.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace zax::test {

using namespace std::chrono_literals;
using namespace zax::names;

// UTF-8 view of a text, for readable assertions.
inline std::string u8(const Text &t) { return t.toUtf8(); }

inline DateTime at(int y, int mo, int d, int h, int mi, int s) { return DateTime{y, mo, d, h, mi, s}; }

// The real program on the simulated runtime, started at a chosen moment.
class Program : public ::testing::Test {
protected:
    void startAt(DateTime moment) {
        sim = std::make_unique<SimRuntime>(moment);
        sim->start();
    }
    std::string text(Name w, Name c) { return u8(sim->text(w, c)); }
    std::string mainText(Name c) { return text(kMain, c); }
    bool running(Name timer) { return sim->running(kMain, timer); }
    DateTime clock() { return sim->now(); }

    std::unique_ptr<SimRuntime> sim;
};

} // namespace zax::test
