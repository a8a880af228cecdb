#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "KeltoKit/Model/Motion.hpp"

// The numbers of a motion's loop that every consumer shares: its length,
// frame rate, frame count and poster time, the easing curves, where a time
// falls in the loop, and which scene is on screen. Pure arithmetic on
// doubles, total over every number a motion can hold, and the name of a
// moment; nothing here divides by the frame rate.
namespace kelto {

inline constexpr double defaultMotionDuration = 10;       // seconds, with no duration and no scenes
inline constexpr std::int64_t defaultMotionFPS = 30;      // with no "fps"
inline constexpr double defaultTransitionDuration = 1.1;  // seconds
// The smallest scene total and transition length the scene clock divides by.
inline constexpr double sceneClockFloor = 0.001;

// What the App Store accepts: loop lengths from 5 to 30 seconds, both
// included, and these frame rates. Nothing here clamps a motion to them;
// the store rules report motions outside.
struct MotionDurations {
    double lowest = 5;
    double highest = 30;

    constexpr bool contains(double seconds) const {
        return seconds >= lowest && seconds <= highest;
    }
};
inline constexpr MotionDurations motionDurations{};
inline constexpr std::array<std::int64_t, 2> motionFrameRates = {30, 60};

// Which scene is on screen and how far its hand-over to the next has come.
struct SceneClock {
    std::size_t current = 0;  // the scene on screen
    std::size_t next = 0;     // the one after it, the first after the last
    // 0 while the scene rests, rising towards 1 at the end of its
    // transition window.
    double progress = 0;

    bool operator==(const SceneClock&) const = default;
};

// The loop length in seconds: "duration" as it is (0 and negatives
// included), else the scenes' lengths added (a negative one as 0), else 10.
double resolvedDuration(const Motion& motion);

// "fps" as read, else 30; 0 and negatives stay for the store rules to report.
std::int64_t resolvedFPS(const Motion& motion);

// The number of frames of one loop: duration × fps rounded half away from
// zero, at least 1 and at most 2^53. A frame rate of 0 or less gives one
// frame, as does a product that is not a positive number.
std::int64_t frameCount(const Motion& motion);

// The time of the poster frame: "poster" within 0 ... the loop length (a
// loop length of 0 or less wins over the 0).
double posterTime(const Motion& motion);

// "duration", else 1.1; a negative value or NaN gives 0.
double resolvedDuration(const MotionTransition& transition);

// The eased value of progress t: t clamped to 0...1 (NaN as 0) through the
// curve. `hold` stays 0 until t reaches 1.
double apply(Ease ease, double t);

// Where time t falls in the loop, from 0 up to the loop length: a negative
// t counts back from the end, so -10 in a 10 s loop is 10 (the end, not
// the start). A loop of 0 or less, and a t that is not finite, give 0.
double loopTime(const Motion& motion, double t);

// The moment t as the files of rendered moments are named: its loop time as
// frameTimeName prints it ("02.50"), and "00.00" where that rounds to the
// loop's length, as 5.999 in a 6 s loop does: the loop's end shows its start.
std::string loopTimeName(const Motion& motion, double t);

// The scene clock at time t; absent when the motion has no scenes.
std::optional<SceneClock> sceneClock(const Motion& motion, double t);

// The same for any list of scenes, with the hand-over length of
// `transition` (1.1 s when absent). The scenes repeat with the period of
// their own total, which need not be the loop length.
std::optional<SceneClock> sceneClock(std::span<const MotionScene> scenes,
                                     const std::optional<MotionTransition>& transition, double t);

}  // namespace kelto
