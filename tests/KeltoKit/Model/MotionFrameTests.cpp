/*
 * Evaluates motions at chosen times and compares the poses, camera, loop time and frame index with
 * hand-worked numbers. Most tests decode a Motion from JSON and pass it to frame, which wraps the
 * time into the loop, while frameAtLoopTime also accepts the loop's very end. poseAt and fieldOf
 * cut a frame down to one number, so a single table can cover tracks, waves and scenes. Later
 * tests call value, style, arrive and scenePoses directly, and the last one repeats frame on
 * several threads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Model/MotionFrame.hpp"
#include "KeltoKit/Model/MotionTiming.hpp"

namespace kelto {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The pose of `id` at t; the identity pose when the frame leaves it out.
MotionPose poseAt(const Motion& motion, const std::string& id, double t) {
    const MotionFrame shown = frame(motion, t);
    // The camera's pose comes back in shown.camera, so its id must not turn up among the element
    // poses.
    EXPECT_FALSE(shown.poses.contains("camera"));
    const auto found = shown.poses.find(id);
    // An element left out and one at rest read the same from here on, so a test about leaving out
    // has to look at poses itself.
    return found == shown.poses.end() ? MotionPose{} : found->second;
}

// An absent x, y or rotation passes, since there is no number to be wrong; the other numbers are
// always present and checked directly.
bool isFinite(const MotionPose& pose) {
    const auto finite = [](std::optional<double> value) { return !value || std::isfinite(*value); };
    return finite(pose.x) && finite(pose.y) && finite(pose.rotation) && std::isfinite(pose.dx) &&
           std::isfinite(pose.dy) && std::isfinite(pose.scale) && std::isfinite(pose.dRotation) &&
           std::isfinite(pose.opacity);
}

// One number of a pose at one time, as the motion's author would check it.
struct Probe {
    std::string json;
    std::string id;
    double t;
    std::string field;
    std::optional<double> expected;  // absent: the field is absent
    double tolerance = 1e-9;
};

// Plain numbers become filled optionals and lift becomes 1 or 0, so that one table can hold any
// field.
std::optional<double> fieldOf(const MotionPose& pose, const std::string& field) {
    const std::map<std::string, std::optional<double>> fields = {
        {"x", pose.x},
        {"y", pose.y},
        {"rotation", pose.rotation},
        {"dx", pose.dx},
        {"dy", pose.dy},
        {"scale", pose.scale},
        {"dRotation", pose.dRotation},
        {"opacity", pose.opacity},
        {"lift", pose.lift ? 1 : 0},
    };
    // at throws on an unknown name, so a misspelled field fails the test instead of passing for an
    // absent value.
    return fields.at(field);
}

TEST(MotionFrame, TracksWavesAndScenesAtTheirTimes) {
    // No keyframe names an ease, so in-out applies. At 1 s a quarter of the way eases to 0.0625,
    // and 0.56 - 0.04 * 0.0625 = 0.5575.
    const std::string device = R"({"duration": 8, "tracks": {"device": [
        {"t": 0, "y": 0.56}, {"t": 4, "y": 0.52}, {"t": 8, "y": 0.56}]}})";
    // An ease belongs to the keyframe being approached, so hold on the second one keeps 0.2 right
    // up to 4 s and then jumps to 0.8.
    const std::string hold = R"({"tracks": {"badge": [
        {"t": 1, "x": 0.2}, {"t": 4, "x": 0.8, "ease": "hold"}]}})";
    // Listed out of order; the two at 2 s keep their order.
    const std::string unsorted = R"({"tracks": {"badge": [
        {"t": 4, "x": 0.5, "ease": "linear"}, {"t": 2, "x": 0.1}, {"t": 2, "x": 0.9}]}})";
    // Opacity is held to 0 ... 1, while a scale of 2 passes through unchanged.
    const std::string opacities = R"({"tracks": {"a": [{"t": 0, "opacity": 1.4}],
        "b": [{"t": 0, "opacity": -0.2, "scale": 2}]}})";
    // The loop is 10 s by default. At 2.5 s three cycles per loop have made 0.75 turns, where the
    // sine is -1: 1 - 0.15 = 0.85.
    const std::string wave = R"({"waves": {"badge": [
        {"property": "opacity", "amplitude": 0.15, "cycles": 3}]}})";
    // A phase of 0.25 starts the sine at its peak, so 0 s shows the full amplitude. One second of
    // the 4 s loop adds a quarter turn, where the sine crosses zero.
    const std::string waves = R"({"duration": 4, "tracks": {"badge": [{"t": 0, "x": 0.3}]},
        "waves": {"badge": [{"property": "x", "amplitude": 0.1, "phase": 0.25},
                            {"property": "y", "amplitude": 0.1, "phase": 0.25},
                            {"property": "scale", "amplitude": 0.5, "phase": 0.25},
                            {"property": "rotation", "amplitude": 4, "phase": 0.25}]}})";
    // The transition ends with the scene, so progress is (t - 2.9) / 1.1, and leaving takes its
    // first 0.45. At 3.0 s progress 0.0909 is 0.202 of that part, which in-out turns into 0.033:
    // m1 has opacity 0.967 and dy -0.014 * 0.033 = -0.00046.
    const std::string scenes = R"({"scenes": [{"duration": 4, "show": ["m1"]},
                                              {"duration": 4, "show": ["m2"]}]})";
    const std::string crossfade = R"({"scenes": [{"duration": 4, "show": ["m1"]},
        {"duration": 4, "show": ["m2"]}], "transition": {"elements": {"m2": "crossfade"}}})";
    // At 3.9 s the arrival, which runs over progress 0.55 to 1, is 0.798 done, and the out ease
    // makes that 0.99176.
    const std::string sceneAndTrack = R"({"scenes": [{"duration": 4, "show": ["m1"]},
        {"duration": 4, "show": ["m2"]}], "tracks": {"m2": [{"t": 0, "opacity": 0.5}]}})";

    const std::vector<Probe> probes = {
        {device, "device", 1, "y", 0.5575},
        {device, "device", 2, "y", 0.54},
        {device, "device", 3, "y", 0.5225},
        {device, "device", 9, "y", 0.5575},  // loop time 1
        {device, "device", 1, "x", std::nullopt},
        {device, "device", 1, "rotation", std::nullopt},
        {device, "device", 1, "scale", 1},
        {hold, "badge", 0, "x", 0.2},  // before the first keyframe
        {hold, "badge", 3.99, "x", 0.2},
        {hold, "badge", 4, "x", 0.8},
        {hold, "badge", 9, "x", 0.8},  // after the last
        {unsorted, "badge", 2, "x", 0.1},
        {unsorted, "badge", 3, "x", 0.7},  // from 0.9, not from 0.1
        {opacities, "a", 0, "opacity", 1},
        {opacities, "b", 0, "opacity", 0},
        {opacities, "b", 0, "scale", 2},
        {wave, "badge", 2.5, "opacity", 0.85},
        {wave, "badge", 5.0 / 6, "opacity", 1},  // 1.15, clamped
        // A wave offsets what the track set and never replaces it.
        {waves, "badge", 0, "x", 0.3},
        {waves, "badge", 0, "dx", 0.1},
        {waves, "badge", 0, "dy", 0.1},
        {waves, "badge", 0, "scale", 1.5},
        {waves, "badge", 0, "dRotation", 4},
        {waves, "badge", 0, "rotation", std::nullopt},
        {waves, "badge", 1, "dx", 0},
        // Rise, 1.1 s: m1 leaves over 2.9 ... 4.0 and m2 arrives.
        {scenes, "m1", 2, "opacity", 1},
        {scenes, "m2", 2, "opacity", 0},
        {scenes, "m2", 2, "dy", 0.022},
        {scenes, "m1", 3.0, "opacity", 0.967, 5e-4},
        {scenes, "m1", 3.0, "dy", -0.00046, 5e-6},
        {scenes, "m1", 3.45, "opacity", 0},
        {scenes, "m1", 3.45, "dy", -0.014},
        {scenes, "m2", 3.45, "opacity", 0},
        {scenes, "m2", 3.45, "dy", 0.022},
        {scenes, "m2", 3.9, "opacity", 0.99176, 5e-6},
        {scenes, "m2", 3.9, "dy", 0.00018, 5e-6},
        {scenes, "m2", 4.0, "opacity", 1},
        {scenes, "m2", 4.0, "dy", 0},
        {scenes, "m1", 4.0, "opacity", 0},  // it arrives again at the loop's end
        {scenes, "m1", 4.0, "dy", 0.022},
        {crossfade, "m2", 3.45, "opacity", 0.5},
        {crossfade, "m2", 3.45, "lift", 1},
        {crossfade, "m1", 3.45, "opacity", 0},
        // Hiding multiplies the opacity the track gave.
        {sceneAndTrack, "m2", 3.9, "opacity", 0.5 * 0.99176, 5e-6},
    };
    for (const Probe& probe : probes) {
        const MotionPose pose = poseAt(decodeJSON<Motion>(probe.json), probe.id, probe.t);
        const std::optional<double> actual = fieldOf(pose, probe.field);
        const std::string context =
            probe.json + "\n" + probe.id + "." + probe.field + " at " + std::to_string(probe.t);
        // A mismatch ends the test here, so a filled actual below means expected is filled too and
        // can be dereferenced.
        ASSERT_EQ(actual.has_value(), probe.expected.has_value()) << context;
        if (actual) {
            EXPECT_NEAR(*actual, *probe.expected, probe.tolerance) << context;
        }
    }
}

TEST(MotionFrame, LeavesOutWhatDoesNotMove) {
    const auto still = decodeJSON<Motion>(R"({"duration": 6, "fps": 60})");
    for (double t : {0.0, 2.5, 5.99}) {
        const MotionFrame shown = frame(still, t);
        EXPECT_TRUE(shown.poses.empty());
        EXPECT_EQ(shown.camera, MotionPose{});
    }

    // Scale and opacity 1 throughout; an element no scene shows.
    const auto motion = decodeJSON<Motion>(R"({
        "scenes": [{"duration": 4, "show": ["m1"]}, {"duration": 4}],
        "tracks": {"steady": [{"t": 0, "scale": 1, "opacity": 1}, {"t": 3, "scale": 1}],
                   "loose": [{"t": 0, "x": 0.5}]}})");
    // The scenes add up to an 8 s loop, so 5 s lies in the second one, before its handover at 6.9
    // s. m1 is hidden, which counts as a change and is reported; loose belongs to no scene and
    // stays visible.
    const MotionFrame shown = frame(motion, 5);
    EXPECT_FALSE(shown.poses.contains("steady"));
    EXPECT_EQ(shown.poses.at("loose"), MotionPose{.x = 0.5});
    EXPECT_EQ(shown.poses.at("m1").opacity, 0);
    EXPECT_EQ(shown.poses.size(), 2u);
}

TEST(MotionFrame, TheCameraMovesTheCanvas) {
    const auto tracked = decodeJSON<Motion>(R"({"tracks": {"camera": [{"t": 0, "scale": 1.1}]},
        "waves": {"camera": [{"property": "rotation", "amplitude": 2, "phase": 0.25}]}})");
    const MotionFrame shown = frame(tracked, 0);
    EXPECT_TRUE(shown.poses.empty());
    EXPECT_NEAR(shown.camera.scale, 1.1, 1e-12);
    EXPECT_NEAR(shown.camera.dRotation, 2, 1e-12);

    // A camera at scale 1 changes nothing, so it must equal the default pose.
    const auto steady = decodeJSON<Motion>(R"({"tracks": {"camera": [{"t": 0, "scale": 1}]}})");
    EXPECT_EQ(frame(steady, 1).camera, MotionPose{});
    EXPECT_TRUE(frame(steady, 1).poses.empty());
}

TEST(MotionFrame, TimeAndIndexForAnyTime) {
    const Motion tenSeconds{};
    struct Case {
        const Motion* motion;
        double t;
        double time;
        std::int64_t index;
    };
    const Motion noRate{.fps = 0};
    const Motion negativeRate{.fps = -30};
    const Motion endless{.duration = 1e300, .fps = 60};
    const Motion instant{.duration = 0};
    // The default loop is 10 s at 30 frames per second: -1 wraps to 9, which is frame 270. The
    // time -10 wraps to 10 and not to 0, yet its index is 0, because frame 300 is the loop's first
    // again. A rate of 0 or below gives index 0 and leaves the time alone.
    const std::vector<Case> cases = {
        {&tenSeconds, -1, 9, 270},
        {&tenSeconds, 10, 0, 0},
        {&tenSeconds, 25, 5, 150},
        {&tenSeconds, -10, 10, 0},
        {&tenSeconds, 9.99, 9.99, 0},  // frame 299.7 rounds to 300, the loop's first
        {&tenSeconds, nan, 0, 0},
        {&tenSeconds, inf, 0, 0},
        {&tenSeconds, -inf, 0, 0},
        {&tenSeconds, 1e300, std::fmod(1e300, 10.0), 0},  // beyond exact whole numbers
        {&noRate, 5, 5, 0},
        {&negativeRate, 5, 5, 0},
        {&endless, 1e10, 1e10, 600000000000},
        {&instant, 3, 0, 0},
    };
    for (const Case& testCase : cases) {
        const MotionFrame shown = frame(*testCase.motion, testCase.t);
        EXPECT_NEAR(shown.time, testCase.time, 1e-9) << testCase.t;
        EXPECT_EQ(shown.index, testCase.index) << testCase.t;
    }
}

TEST(MotionFrame, TheEndOfTheLoopIsTakenAtTheLoopLengthItself) {
    // A track from 0.2 to 0.8 over the loop, a one-cycle wave, and scenes of
    // 3 s that do not fill the 10 s loop.
    const auto motion = decodeJSON<Motion>(R"({"duration": 10,
        "tracks": {"logo": [{"t": 0, "x": 0.2}, {"t": 10, "x": 0.8}]},
        "waves": {"badge": [{"property": "y", "amplitude": 0.1}]},
        "scenes": [{"duration": 3, "show": ["a"]}, {"duration": 3, "show": ["b"]}]})");
    // Given 10, this call does not wrap, so the track has reached 0.8 where frame would show 0.2.
    // The index still goes round to 0.
    const MotionFrame end = frameAtLoopTime(motion, 10);
    EXPECT_EQ(end.time, 10);
    EXPECT_EQ(end.index, 0);
    EXPECT_EQ(end.poses.at("logo").x, 0.8);
    // The sine of a whole turn comes out as a tiny number in floating point, hence the tolerance.
    EXPECT_NEAR(end.poses.at("badge").dy, 0, 1e-12);
    // The scenes wrap by their own total of 6 s: at 10 s the second is on
    // screen, at rest, and the first is hidden.
    EXPECT_EQ(end.poses.at("a").opacity, 0);
    // At 10 s the scene clock stands at 4 s, before b's handover at 4.9 s, so b has the identity
    // pose and is left out.
    EXPECT_FALSE(end.poses.contains("b"));

    // Wrapping, as every other caller does, shows the start again.
    EXPECT_EQ(frame(motion, 10), frame(motion, 0));
    EXPECT_EQ(frame(motion, 0).poses.at("logo").x, 0.2);
    // Inside the loop both agree.
    EXPECT_EQ(frameAtLoopTime(motion, 4.5), frame(motion, 4.5));
    EXPECT_EQ(frameAtLoopTime(motion, nan), frame(motion, 0));
}

TEST(MotionFrame, StaysFiniteWithoutALoopLength) {
    // With a loop of 0 s, plainly dividing time by length would be 0 / 0. The cycle count is 2^53
    // + 1, which a double cannot hold exactly, and the scenes' total is 0 as well.
    const auto motion = decodeJSON<Motion>(R"({"duration": 0,
        "waves": {"badge": [{"property": "x", "amplitude": 0.1, "cycles": 9007199254740993},
                            {"property": "scale", "amplitude": 0.2, "phase": 0.3}]},
        "scenes": [{"duration": 0, "show": ["badge"]}, {"duration": 0}]})");
    for (double t : {0.0, 1.0, -7.5, nan}) {
        const MotionFrame shown = frame(motion, t);
        EXPECT_EQ(shown.time, 0);
        for (const auto& [id, pose] : shown.poses) {
            EXPECT_TRUE(isFinite(pose)) << id << " at " << t;
        }
    }
}

TEST(MotionFrame, TrackValues) {
    // At 0.5 s x is a quarter of the way from the first keyframe to the third: 0.2 + 0.4 * 0.25 =
    // 0.3. The first one's in-out would give 0.225, so the later keyframe's ease is the one that
    // counts.
    const std::vector<Keyframe> keyframes = {
        {.t = 0, .x = 0.2},
        {.t = 1, .y = 0.7},
        {.t = 2, .x = 0.6, .ease = Ease::linear},
    };
    EXPECT_NEAR(*value(keyframes, 0.5, MotionProperty::x), 0.3, 1e-12);  // skips the y-only
    // The one keyframe with a y also holds before its own time.
    EXPECT_EQ(value(keyframes, 0.5, MotionProperty::y), 0.7);
    EXPECT_EQ(value(keyframes, 0.5, MotionProperty::scale), std::nullopt);
    EXPECT_EQ(value({}, 0.5, MotionProperty::x), std::nullopt);
}

TEST(MotionFrame, TransitionStyles) {
    // An element's own entry wins over the transition's style, and rise is the fallback when
    // neither is given.
    const MotionTransition transition{
        .style = TransitionStyle::slide,
        .elements = std::map<std::string, TransitionStyle>{{"badge", TransitionStyle::cut}}};
    EXPECT_EQ(style(transition, "badge"), TransitionStyle::cut);
    EXPECT_EQ(style(transition, "device"), TransitionStyle::slide);
    EXPECT_EQ(style(MotionTransition{}, "device"), TransitionStyle::rise);

    // Arriving at p = 0.775, three quarters into the arriving half: a = 0.875.
    const MotionPose placed{.x = 0.4, .rotation = 10, .dRotation = 3};
    struct Case {
        TransitionStyle style;
        MotionPose arrived;
    };
    // Progress 0.775 is halfway between 0.55 and 1, and the out ease of 0.5 is 0.875. The
    // remaining 0.125 scales each starting offset: 0.022 for rise, 0.03 for slide, 0.04 of scale
    // for zoom. A crossfade eases in-out over the whole progress instead: 1 - 4 * 0.225^3 =
    // 0.9544375.
    const std::vector<Case> cases = {
        {TransitionStyle::rise,
         {.x = 0.4, .dy = 0.00275, .rotation = 10, .dRotation = 3, .opacity = 0.875}},
        {TransitionStyle::fade, {.x = 0.4, .rotation = 10, .dRotation = 3, .opacity = 0.875}},
        {TransitionStyle::slide,
         {.x = 0.4, .dx = 0.00375, .rotation = 10, .dRotation = 3, .opacity = 0.875}},
        {TransitionStyle::zoom,
         {.x = 0.4, .scale = 0.995, .rotation = 10, .dRotation = 3, .opacity = 0.875}},
        {TransitionStyle::crossfade,
         {.x = 0.4, .rotation = 10, .dRotation = 3, .opacity = 0.9544375, .lift = true}},
        {TransitionStyle::cut, {.x = 0.4, .rotation = 10, .dRotation = 3, .opacity = 0}},
    };
    for (const Case& testCase : cases) {
        // arrive changes the pose in place, so each style needs a fresh copy.
        MotionPose pose = placed;
        arrive(pose, testCase.style, 0.775);
        const std::string name(enumName(testCase.style));
        EXPECT_EQ(pose.x, testCase.arrived.x) << name;
        EXPECT_EQ(pose.rotation, testCase.arrived.rotation) << name;
        EXPECT_EQ(pose.dRotation, testCase.arrived.dRotation) << name;
        EXPECT_EQ(pose.lift, testCase.arrived.lift) << name;
        EXPECT_NEAR(pose.dx, testCase.arrived.dx, 1e-12) << name;
        EXPECT_NEAR(pose.dy, testCase.arrived.dy, 1e-12) << name;
        EXPECT_NEAR(pose.scale, testCase.arrived.scale, 1e-12) << name;
        EXPECT_NEAR(pose.opacity, testCase.arrived.opacity, 1e-12) << name;
    }

    // Leaving at p = 0.225, halfway through the leaving part: l = 0.5. A
    // crossfade and a cut keep the leaving element until the end.
    const auto leaving = decodeJSON<Motion>(R"({
        "scenes": [{"duration": 4, "show": ["rise", "fade", "slide", "zoom", "crossfade", "cut"]},
                   {"duration": 4}],
        "transition": {"duration": 1, "elements": {"fade": "fade", "slide": "slide",
            "zoom": "zoom", "crossfade": "crossfade", "cut": "cut"}}})");
    // The second scene shows nothing, so the six elements all leave. The transition starts at 3 s,
    // and in-out at halfway gives 0.5, so dy is -0.014 * 0.5 and dx is -0.03 * 0.5. Unlike frame,
    // scenePoses keeps entries whose pose is the identity.
    const auto poses = scenePoses(leaving, *leaving.scenes, 3.225);
    EXPECT_NEAR(poses.at("rise").opacity, 0.5, 1e-12);
    EXPECT_NEAR(poses.at("rise").dy, -0.007, 1e-12);
    EXPECT_NEAR(poses.at("fade").opacity, 0.5, 1e-12);
    EXPECT_NEAR(poses.at("slide").dx, -0.015, 1e-12);
    EXPECT_NEAR(poses.at("zoom").scale, 1.02, 1e-12);
    EXPECT_EQ(poses.at("crossfade"), MotionPose{});
    EXPECT_EQ(poses.at("cut"), MotionPose{});
    const auto ended = scenePoses(leaving, *leaving.scenes, 3.9999999);
    EXPECT_NEAR(ended.at("cut").opacity, 1, 1e-12);
}

TEST(MotionFrame, ManyThreadsSeeTheSameFrames) {
    const auto motion = decodeJSON<Motion>(R"({"duration": 8, "fps": 60,
        "scenes": [{"duration": 4, "show": ["m1"]}, {"duration": 4, "show": ["m2"]}],
        "tracks": {"device": [{"t": 0, "y": 0.56}, {"t": 4, "y": 0.52}, {"t": 8, "y": 0.56}],
                   "camera": [{"t": 0, "scale": 1}, {"t": 8, "scale": 1.05}]},
        "waves": {"badge": [{"property": "rotation", "amplitude": 3, "cycles": 2}]}})");
    // 8 s at 60 frames per second make 480 frames; the divisions by 60 below have to match the fps
    // in the JSON.
    const std::int64_t count = frameCount(motion);
    std::vector<MotionFrame> expected;
    for (std::int64_t index = 0; index < count; ++index) {
        expected.push_back(frame(motion, static_cast<double>(index) / 60));
    }

    constexpr int threadCount = 8;
    // Sized before the threads start: each appends to its own inner vector, and growing the outer
    // one meanwhile would move them.
    std::vector<std::vector<MotionFrame>> seen(threadCount);
    {
        // Leaving the block destroys the jthreads, which joins them, so seen is complete before it
        // is compared.
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < threadCount; ++thread) {
            // The thread number is captured by value because the loop variable changes while the
            // new thread runs.
            threads.emplace_back([&, thread] {
                for (std::int64_t index = 0; index < count; ++index) {
                    seen[thread].push_back(frame(motion, static_cast<double>(index) / 60));
                }
            });
        }
    }
    for (int thread = 0; thread < threadCount; ++thread) {
        // The comparison has no tolerance: the same motion and time must give equal numbers on
        // each thread. A failure prints the thread number, not hundreds of frames.
        EXPECT_TRUE(seen[thread] == expected) << "thread " << thread;
    }
}

}  // namespace
}  // namespace kelto
