/*
 * Checks the arithmetic of time that playing a motion rests on: loop length, frame count, poster
 * time, eases, wrapping into the loop, the printed loop time and the scene clock. Each test runs a
 * table of inputs through one or a few functions, with most weight on limits such as zero,
 * negative, huge and non-finite values. The scene clock says which scene is on screen, which one
 * follows and how far the handover has come.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Model/MotionTiming.hpp"

namespace kelto {
namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

TEST(MotionTiming, LoopLengthFrameCountAndPoster) {
    struct Case {
        std::string json;
        double duration;
        std::int64_t fps;
        std::int64_t frames;
        double poster;
    };
    // A given duration wins; without one the scenes add up, a negative one counting as 0, so 4, -2
    // and 3 make 7. With no scenes the length is 10. The poster is raised to 0 first and then held
    // to the duration, so 12 becomes 10, and a duration of -5 gives -5. The frame count stays
    // between 1 and 2^53.
    const std::vector<Case> cases = {
        {"{}", 10, 30, 300, 0},
        {R"({"duration": 7.5, "fps": 60})", 7.5, 60, 450, 0},
        {R"({"duration": 10.01})", 10.01, 30, 300, 0},  // 300.3 rounds down
        {R"({"duration": 0.05})", 0.05, 30, 2, 0},      // 1.5 rounds away from zero
        {R"({"duration": 0.01})", 0.01, 30, 1, 0},      // 0.3 rounds to 0, at least 1
        {R"({"duration": 0, "poster": 3})", 0, 30, 1, 0},
        {R"({"duration": -5, "poster": 3})", -5, 30, 1, -5},
        {R"({"scenes": [{"duration": 4}, {"duration": -2}, {"duration": 3}]})", 7, 30, 210, 0},
        {R"({"scenes": [], "poster": 12})", 10, 30, 300, 10},
        {R"({"poster": -1})", 10, 30, 300, 0},
        {R"({"poster": 3.5})", 10, 30, 300, 3.5},
        {R"({"duration": 8, "scenes": [{"duration": 4}]})", 8, 30, 240, 0},
        // Beyond what a double counts exactly, and rates that make no frames.
        {R"({"duration": 1e300, "fps": 60})", 1e300, 60, std::int64_t{1} << 53, 0},
        {R"({"fps": 0})", 10, 0, 1, 0},
        {R"({"fps": -30})", 10, -30, 1, 0},
        {R"({"duration": -10, "fps": -30})", -10, -30, 1, -10},
    };
    for (const Case& testCase : cases) {
        const auto motion = decodeJSON<Motion>(testCase.json);
        EXPECT_EQ(resolvedDuration(motion), testCase.duration) << testCase.json;
        EXPECT_EQ(resolvedFPS(motion), testCase.fps) << testCase.json;
        EXPECT_EQ(frameCount(motion), testCase.frames) << testCase.json;
        EXPECT_EQ(posterTime(motion), testCase.poster) << testCase.json;
    }

    // Both ends belong to the range.
    EXPECT_TRUE(motionDurations.contains(5));
    EXPECT_TRUE(motionDurations.contains(30));
    EXPECT_FALSE(motionDurations.contains(4.99));
    EXPECT_FALSE(motionDurations.contains(30.01));
    EXPECT_EQ(motionFrameRates, (std::array<std::int64_t, 2>{30, 60}));
}

TEST(MotionTiming, TransitionLength) {
    EXPECT_EQ(resolvedDuration(MotionTransition{}), 1.1);
    EXPECT_EQ(resolvedDuration(MotionTransition{.duration = 0.8}), 0.8);
    EXPECT_EQ(resolvedDuration(MotionTransition{.duration = -1}), 0);
    // NaN compares false with everything, so a clamp written the wrong way round would let it
    // through.
    EXPECT_EQ(resolvedDuration(MotionTransition{.duration = notANumber}), 0);
}

TEST(MotionTiming, Eases) {
    struct Case {
        Ease ease;
        double t;
        double eased;
    };
    // The curves are cubic: in gives 0.5^3 = 0.125, out gives 1 - 0.5^3 = 0.875, and in-out gives
    // 4 * 0.25^3 = 0.0625 at a quarter. Hold stays at 0 until t reaches 1.
    const std::vector<Case> cases = {
        {Ease::inOut, 0.25, 0.0625}, {Ease::inOut, 0.5, 0.5}, {Ease::inOut, 0.75, 0.9375},
        {Ease::out, 0.5, 0.875},     {Ease::in, 0.5, 0.125},  {Ease::linear, 0.3, 0.3},
        {Ease::hold, 0.999, 0},      {Ease::hold, 1, 1},      {Ease::hold, 7, 1},
    };
    for (const Case& testCase : cases) {
        EXPECT_NEAR(apply(testCase.ease, testCase.t), testCase.eased, 1e-12)
            << enumName(testCase.ease) << " at " << testCase.t;
    }
    // Walking the name table brings a newly added ease under these checks by itself. The ends are
    // compared exactly, so that a track lands on its keyframe's value without rounding error.
    for (const auto& [ease, name] : EnumNames<Ease>::values) {
        EXPECT_EQ(apply(ease, -3), 0) << name;
        EXPECT_EQ(apply(ease, 0), 0) << name;
        EXPECT_EQ(apply(ease, 1), 1) << name;
        EXPECT_EQ(apply(ease, 7), 1) << name;
        EXPECT_EQ(apply(ease, notANumber), 0) << name;
    }
}

TEST(MotionTiming, LoopTime) {
    const Motion tenSeconds{};
    struct Case {
        double t;
        double time;
    };
    // A negative time counts back from the loop's end, so -0.5 is 9.5. The exact multiple -10
    // gives the loop length 10 and not 0, so a result can equal the length. Times that are not
    // finite give 0.
    for (const Case& testCase : std::vector<Case>{{25, 5},
                                                  {10, 0},
                                                  {-0.5, 9.5},
                                                  {-10, 10},
                                                  {-25, 5},
                                                  {notANumber, 0},
                                                  {infinity, 0},
                                                  {-infinity, 0}}) {
        EXPECT_EQ(loopTime(tenSeconds, testCase.t), testCase.time) << testCase.t;
    }
    // Without a positive length there is nothing to wrap into, so the result is 0.
    EXPECT_EQ(loopTime(Motion{.duration = 0}, 3), 0);
    EXPECT_EQ(loopTime(Motion{.duration = -4}, 3), 0);
}

TEST(MotionTiming, LoopTimeName) {
    const Motion sixSeconds{.duration = 6};
    struct Case {
        double t;
        std::string name;
    };
    // The time is wrapped first and rounded to hundredths afterwards: 12.345 becomes about 0.345
    // and prints as 00.35. Rounding can reach the loop's end again, as 5.999 does with 6.00, and
    // that has to print as the start. A negative zero must not print a minus sign.
    for (const Case& testCase : std::vector<Case>{{2.5, "02.50"},
                                                  {12.345, "00.35"},
                                                  {5.994, "05.99"},
                                                  {-2.5, "03.50"},
                                                  // Rounded up to the loop's end: its start.
                                                  {5.999, "00.00"},
                                                  {-0.001, "00.00"},
                                                  {6, "00.00"},
                                                  {-6, "00.00"},
                                                  {-0.0, "00.00"},
                                                  {infinity, "00.00"}}) {
        EXPECT_EQ(loopTimeName(sixSeconds, testCase.t), testCase.name) << testCase.t;
    }
    EXPECT_EQ(loopTimeName(Motion{.duration = 0}, 3), "00.00");
    // 123.399 rounds to 123.40, which is the loop's end. Two digits before the point are a
    // minimum, so 123.39 prints in full.
    EXPECT_EQ(loopTimeName(Motion{.duration = 123.4}, 123.399), "00.00");
    EXPECT_EQ(loopTimeName(Motion{.duration = 123.4}, 123.39), "123.39");
}

TEST(MotionTiming, SceneClock) {
    // Without its outer braces, so that rows can add a transition or a duration beside it.
    const std::string twoScenes = R"("scenes": [{"duration": 4}, {"duration": 4}])";
    struct Case {
        std::string json;
        double t;
        SceneClock clock;
    };
    // Progress is the time since the handover began, divided by the transition's length. At 3.9 s
    // that is (3.9 - 2.9) / 1.1. In a scene of 0.5 s the handover starts with the scene but is
    // still divided by 1.1, so it gets no further than about 0.45 before the next scene takes
    // over. A single scene has itself as next and keeps progress 0.
    const std::vector<Case> cases = {
        {"{" + twoScenes + "}", 2.9, {0, 1, 0}},
        {"{" + twoScenes + "}", 3.45, {0, 1, 0.5}},
        {"{" + twoScenes + "}", 3.9, {0, 1, 1 / 1.1}},
        {"{" + twoScenes + "}", 4.0, {1, 0, 0}},
        {"{" + twoScenes + "}", 7.45, {1, 0, 0.5}},
        {"{" + twoScenes + "}", 8.0, {0, 1, 0}},
        {"{" + twoScenes + "}", 11.45, {0, 1, 0.5}},
        {"{" + twoScenes + "}", -1, {0, 1, 0}},  // no loop correction: at rest
        {"{" + twoScenes + "}", notANumber, {0, 1, 0}},
        {"{" + twoScenes + R"(, "transition": {"duration": 0}})", 3.9, {0, 1, 0}},
        {"{" + twoScenes + R"(, "transition": {"duration": 2}})", 3, {0, 1, 0.5}},
        // The clock runs on the scenes' own total, not the loop length.
        {R"({"duration": 10, )" + twoScenes + "}", 9, {0, 1, 0}},
        // A scene shorter than the transition hands over only partly.
        {R"({"scenes": [{"duration": 0.5}, {"duration": 4}]})", 0.25, {0, 1, 0.25 / 1.1}},
        {R"({"scenes": [{"duration": 0.5}, {"duration": 4}]})", 0.5, {1, 0, 0}},
        {R"({"scenes": [{"duration": 8}]})", 7.9, {0, 0, 0}},
        // Scenes starting together: the last of them is on screen.
        {R"({"scenes": [{"duration": 0}, {"duration": -1}, {"duration": 3}]})", 0, {2, 0, 0}},
        // 0.1 + 0.2 is a hair above 0.3, yet at 0.3 the third scene has begun.
        {R"({"scenes": [{"duration": 0.1}, {"duration": 0.2}, {"duration": 0.3}]})",
         0.3,
         {2, 0, 0}},
        // The last scene hands over to the first, closing the loop.
        {R"({"scenes": [{"duration": 3}, {"duration": 3}, {"duration": 3}]})", 8.45, {2, 0, 0.5}},
        // All scenes of length 0: the clock divides by the floor.
        {R"({"scenes": [{"duration": 0}, {"duration": 0}]})", 0, {1, 0, 0}},
    };
    for (const Case& testCase : cases) {
        const auto clock = sceneClock(decodeJSON<Motion>(testCase.json), testCase.t);
        const std::string context = testCase.json + " at " + std::to_string(testCase.t);
        // The fields are read through clock below, so an empty result has to end the test here.
        ASSERT_TRUE(clock) << context;
        EXPECT_EQ(clock->current, testCase.clock.current) << context;
        EXPECT_EQ(clock->next, testCase.clock.next) << context;
        EXPECT_NEAR(clock->progress, testCase.clock.progress, 1e-9) << context;
    }
    // No scenes and an empty list of scenes both mean that there is no clock.
    EXPECT_EQ(sceneClock(Motion{}, 1), std::nullopt);
    EXPECT_EQ(sceneClock(decodeJSON<Motion>(R"({"scenes": []})"), 1), std::nullopt);
}

}  // namespace
}  // namespace kelto
