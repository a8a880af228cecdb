/*
 * Checks the easing and spring functions by their values, then whole animations on a FakeRuntime
 * that the tests advance by hand. The fixture's start() records each progress value and counts the
 * completions, and the tests compare both after each advance. Instant mode is set on Anim itself
 * rather than on one run, so the fixture's teardown switches it off again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KeltoApp/DocumentSupport/FakeRuntime.hpp"
#include "KeltoApp/UIKit/Anim.hpp"

namespace kelto::app {
namespace {

TEST(Anim, SpringStartsAtZeroAndIsLogicallyCompleteAtItsDuration) {
    for (const double response : {0.2, 0.4, 1.0}) {
        // A response of 0.4 gives 9.2 · 0.4 / 2π ≈ 0.586 s, so a spring runs longer than its
        // response.
        const double duration = Anim::springDuration(response);
        // ωt = 9.2 with ω = 2π / r.
        EXPECT_NEAR(duration, 9.2 * response / (2 * std::numbers::pi), 1e-12) << response;
        EXPECT_DOUBLE_EQ(Anim::spring(0, response), 0) << response;
        // 1 − 10.2·e^(−9.2): settled within 0.11 %.
        EXPECT_NEAR(Anim::spring(duration, response), 1 - 10.2 * std::exp(-9.2), 1e-12) << response;
        EXPECT_GT(Anim::spring(duration, response), 0.998) << response;
        EXPECT_LT(Anim::spring(10 * duration, response), 1.0 + 1e-12) << response;
    }
    // Critically damped: it rises all the way and never overshoots.
    double previous = 0;
    // The samples go on to 1.0 s, past the duration of about 0.586 s, so the strict rise is
    // checked beyond the logical end too.
    for (int step = 1; step <= 100; ++step) {
        const double now = Anim::spring(step * 0.01, 0.4);
        EXPECT_GT(now, previous) << step;
        EXPECT_LE(now, 1) << step;
        previous = now;
    }
}

TEST(Anim, CurvesHoldTheirEndsAndBadNumbersEndAtOnce) {
    struct Case {
        std::string name;
        double value;
        double expected;
    };
    // A progress or duration that is NaN has to give 1, the end, so that a bad number finishes an
    // animation instead of passing into what it moves.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"ease-out starts at 0", Anim::easeOut(0), 0},
        {"ease-out ends at 1", Anim::easeOut(1), 1},
        {"ease-in-out starts at 0", Anim::easeInOut(0), 0},
        {"ease-in-out ends at 1", Anim::easeInOut(1), 1},
        {"ease-in-out is symmetric", Anim::easeInOut(0.5), 0.5},
        {"progress before the start", Anim::easeOut(-1), 0},
        {"progress past the end", Anim::easeInOut(3), 1},
        {"progress that is no number", Anim::easeOut(nan), 1},
        {"a spring without a response is done", Anim::spring(0, 0), 1},
        {"an ease past its duration", Anim::Curve::easeOut(0.22).progress(0.3), 1},
        {"a spring past its duration", Anim::Curve::spring(0.4).progress(Anim::springDuration(0.4)),
         1},
        {"an ease of no duration", Anim::Curve::easeInOut(nan).progress(0), 1},
    };
    for (const Case& test : cases) {
        EXPECT_NEAR(test.value, test.expected, 1e-9) << test.name;
    }
    // Ease-out is ahead of linear time, ease-in-out behind it early on.
    EXPECT_GT(Anim::easeOut(0.25), 0.25);
    EXPECT_LT(Anim::easeInOut(0.25), 0.25);
}

class AnimRunTest : public ::testing::Test {
protected:
    void TearDown() override { Anim::setInstant(false); }

    testing::FakeRuntime runtime;
    std::vector<double> steps;
    int completions = 0;

    // The returned pointer owns the run: dropping it stops the animation, so a test keeps it for
    // as long as it wants steps.
    std::unique_ptr<Anim> start(Anim::Curve curve) {
        return Anim::run(
            runtime, curve, [this](double progress) { steps.push_back(progress); },
            [this] { ++completions; });
    }
};

TEST_F(AnimRunTest, StepsOnVirtualTimeAndEndsExactlyOnce) {
    const auto fade = start(Anim::Curve::easeOut(0.22));
    runtime.advance(0.1);
    EXPECT_TRUE(fade->isRunning());
    EXPECT_EQ(completions, 0);
    ASSERT_FALSE(steps.empty());
    EXPECT_LT(steps.back(), 1);

    // 0.3 s in all, past the 0.22 s of the curve.
    runtime.advance(0.2);
    EXPECT_FALSE(fade->isRunning());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(steps.back(), 1);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), 1.0), 1);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_EQ(runtime.pendingTimers(), 0U);
}

TEST_F(AnimRunTest, InstantModeJumpsToTheEndAndCompletesAtOnce) {
    Anim::setInstant(true);
    const auto spring = start(Anim::Curve::spring(0.4));
    // The single step is the end value; no step at 0 comes before it.
    EXPECT_EQ(steps, std::vector<double>{1});
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(spring->isRunning());
    EXPECT_EQ(runtime.pendingTimers(), 0U);
}

TEST_F(AnimRunTest, DestroyedAnimationStopsWithoutCompleting) {
    auto spring = start(Anim::Curve::spring(0.4));
    runtime.advance(0.05);
    spring.reset();
    runtime.advance(2);
    EXPECT_EQ(completions, 0);
    EXPECT_LT(steps.back(), 1);
}

TEST_F(AnimRunTest, CompletionMayDropItsOwnAnimation) {
    std::unique_ptr<Anim> held;
    // The completion comes from a later advance, when held is already assigned, so the callback
    // destroys the very Anim that is calling it. Anim must therefore not touch its own members
    // once the completion has run.
    held = Anim::fade(
        runtime, Anim::Curve::easeInOut(0.1), 10, 20,
        [this](double value) { steps.push_back(value); }, [&] { held.reset(); });
    runtime.advance(0.5);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(steps.front(), 10);
    EXPECT_EQ(steps.back(), 20);
}

TEST_F(AnimRunTest, MoveCarriesAPointAlongTheCurve) {
    std::vector<QPointF> points;
    const auto move = Anim::move(runtime, Anim::Curve::spring(0.4), {0, 100}, {200, 300},
                                 [&](QPointF at) { points.push_back(at); });
    runtime.advance(1);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.front(), QPointF(0, 100));
    // The spring formula gives only about 0.99897 at its duration, which would leave x near 199.8.
    // Arriving exactly at 200 needs a last step with a progress of 1.
    EXPECT_EQ(points.back(), QPointF(200, 300));
}

}  // namespace
}  // namespace kelto::app
