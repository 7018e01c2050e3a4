// The promise over random histories: what is armed happens at its target,
// once, and the window, the tray and --status say what will happen; nothing
// happens that was not armed; resting or beating every second, the user sees
// the same. Each history runs the real program twice (World); a failure
// shrinks to its shortest history and prints it with the seed that finds it.
//
// ZAX_EXPLORE_STEPS (how many steps in all) and ZAX_EXPLORE_SEED (the first
// batch's seed) make a long run of it; see HACKING.md.
#include "World.h"

#include <rapidcheck/state.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace zax::explore {
namespace {

// The explorer's model lives in the world, beside the program it watches:
// the steps need no state to be generated, so any part of a history is a
// history too, and shrinking may drop any step.
struct Plan {};
using Base = rc::state::Command<Plan, World>;

struct Do : Base {
    Step step;
    explicit Do(Step s) : step(std::move(s)) {}
    void run(const Plan &, World &world) const override { world.perform(step); }
    void show(std::ostream &os) const override { os << step; }
};

rc::Gen<std::shared_ptr<const Base>> anyStep(const Plan &) {
    return rc::gen::map(genStep(),
                        [](Step s) -> std::shared_ptr<const Base> { return std::make_shared<Do>(std::move(s)); });
}

struct Totals {
    std::int64_t steps = 0;
    std::int64_t histories = 0;
    std::int64_t simulatedMs = 0;
};

// Histories per batch and their longest length: RapidCheck lets the length
// grow over a batch, so short histories (which shrink fast) come first.
constexpr int kHistoriesPerBatch = 40;
constexpr int kLongestHistory = 120;
// The bounded run of the test command.
constexpr std::int64_t kBoundedSteps = 6000;
constexpr std::uint64_t kDefaultSeed = 20260501;

std::int64_t envNumber(const char *name, std::int64_t fallback) {
    const char *v = std::getenv(name);
    return v && *v ? std::strtoll(v, nullptr, 10) : fallback;
}

TEST(Explorer, KeepsThePromiseOverRandomHistories) {
    const std::int64_t budget = envNumber("ZAX_EXPLORE_STEPS", kBoundedSteps);
    const auto firstSeed = static_cast<std::uint64_t>(envNumber("ZAX_EXPLORE_SEED", kDefaultSeed));
    const bool progress = budget > kBoundedSteps;
    Totals totals;
    reached() = Reached{};
    const auto property = [&totals] {
        const Opening opening = *genOpening();
        World world(opening);
        rc::state::check(Plan{}, world, &anyStep);
        totals.steps += world.steps();
        totals.simulatedMs += world.simulatedMs();
        ++totals.histories;
    };
    const auto began = std::chrono::steady_clock::now();
    auto lastReport = began;
    for (std::uint64_t batch = 0; totals.steps < budget; ++batch) {
        rc::detail::TestParams params;
        params.seed = firstSeed + batch;
        params.maxSuccess = kHistoriesPerBatch;
        params.maxSize = kLongestHistory;
        rc::detail::TestMetadata metadata;
        metadata.id = "Explorer/" + std::to_string(params.seed);
        const rc::detail::TestResult result =
            rc::detail::checkProperty(rc::detail::toProperty(property), metadata, params);
        if (!result.is<rc::detail::SuccessResult>()) {
            std::ostringstream report;
            rc::detail::printResultMessage(result, report);
            FAIL() << "Seed " << params.seed << " (ZAX_EXPLORE_SEED=" << params.seed << " finds it again):\n"
                   << report.str();
        }
        const auto now = std::chrono::steady_clock::now();
        if (progress && (now - lastReport > std::chrono::seconds(10) || totals.steps >= budget)) {
            lastReport = now;
            std::fprintf(stderr,
                         "explored %lld of %lld steps, %lld histories, %.1f simulated hours, seed %llu, %llds\n",
                         static_cast<long long>(totals.steps), static_cast<long long>(budget),
                         static_cast<long long>(totals.histories), static_cast<double>(totals.simulatedMs) / 3.6e6,
                         static_cast<unsigned long long>(params.seed),
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(now - began).count()));
        }
    }
    RecordProperty("steps", std::to_string(totals.steps));
    RecordProperty("histories", std::to_string(totals.histories));
    std::ostringstream summary;
    summary << "explored " << totals.steps << " steps in " << totals.histories << " histories, "
            << static_cast<double>(totals.simulatedMs) / 3.6e6 << " simulated hours; reached " << reached();
    std::printf("%s\n", summary.str().c_str());
}

} // namespace
} // namespace zax::explore
