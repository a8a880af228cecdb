#include "KeltoKit/Model/MotionTiming.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "KeltoKit/Platform/Format.hpp"

namespace kelto {
namespace {

// Above this a double no longer holds every whole number, so a frame count
// could not be told from its neighbours.
constexpr double largestFrameCount = 9007199254740992.0;  // 2^53

// A time this close before a scene's start already counts as that scene,
// so that adding up scene lengths never shows the last frame of the scene
// before.
constexpr double sceneStartTolerance = 1e-9;

double nonNegative(double value) {
    return value > 0 ? value : 0;  // NaN too
}

}  // namespace

double resolvedDuration(const Motion& motion) {
    if (motion.duration) {
        return *motion.duration;
    }
    if (motion.scenes && !motion.scenes->empty()) {
        double total = 0;
        for (const MotionScene& scene : *motion.scenes) {
            total += nonNegative(scene.duration);
        }
        return total;
    }
    return defaultMotionDuration;
}

std::int64_t resolvedFPS(const Motion& motion) {
    return motion.fps.value_or(defaultMotionFPS);
}

std::int64_t frameCount(const Motion& motion) {
    const std::int64_t fps = resolvedFPS(motion);
    if (fps <= 0) {
        return 1;
    }
    const double product = resolvedDuration(motion) * static_cast<double>(fps);
    if (std::isnan(product) || product <= 0) {
        return 1;
    }
    if (product >= largestFrameCount) {
        return static_cast<std::int64_t>(largestFrameCount);
    }
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::round(product)));
}

double posterTime(const Motion& motion) {
    const double poster = nonNegative(motion.poster.value_or(0));
    const double duration = resolvedDuration(motion);
    return duration < poster ? duration : poster;
}

double resolvedDuration(const MotionTransition& transition) {
    return nonNegative(transition.duration.value_or(defaultTransitionDuration));
}

double apply(Ease ease, double t) {
    if (ease == Ease::hold) {
        return t >= 1 ? 1 : 0;  // NaN too
    }
    const double c = std::isnan(t) ? 0 : std::clamp(t, 0.0, 1.0);
    switch (ease) {
        case Ease::linear:
            return c;
        case Ease::in:
            return c * c * c;
        case Ease::out:
            return 1 - std::pow(1 - c, 3);
        case Ease::inOut:
            return c < 0.5 ? 4 * c * c * c : 1 - std::pow(2 - 2 * c, 3) / 2;
        case Ease::hold:
            break;
    }
    return c;
}

double loopTime(const Motion& motion, double t) {
    const double length = resolvedDuration(motion);
    if (!(length > 0) || !std::isfinite(t)) {
        return 0;
    }
    const double remainder = std::fmod(t, length);
    // The test is on t, not on the remainder: -10 in a 10 s loop leaves -0,
    // which becomes the loop's end.
    return t < 0 ? remainder + length : remainder;
}

std::string loopTimeName(const Motion& motion, double t) {
    const std::string name = frameTimeName(loopTime(motion, t));
    // The name's own value: the time is rounded after it was wrapped, so it
    // can reach the loop's length. A time of -0 reads "-0.00", the start too.
    double named = 0;
    std::from_chars(name.data(), name.data() + name.size(), named);
    if (named >= resolvedDuration(motion) || named == 0) {
        return frameTimeName(0);
    }
    return name;
}

std::optional<SceneClock> sceneClock(const Motion& motion, double t) {
    if (!motion.scenes) {
        return std::nullopt;
    }
    return sceneClock(*motion.scenes, motion.transition, t);
}

std::optional<SceneClock> sceneClock(std::span<const MotionScene> scenes,
                                     const std::optional<MotionTransition>& transition, double t) {
    if (scenes.empty()) {
        return std::nullopt;
    }
    const double handOver = transition ? resolvedDuration(*transition) : defaultTransitionDuration;

    std::vector<double> starts;
    starts.reserve(scenes.size());
    double total = 0;
    for (const MotionScene& scene : scenes) {
        starts.push_back(total);
        total += nonNegative(scene.duration);
    }

    // No correction for a negative t: its u is negative too, which puts it
    // in the first scene, at rest.
    const double u = std::fmod(t, std::max(total, sceneClockFloor));

    // The last scene that has started, so that of several scenes starting
    // at once (behind scenes of length 0) the last is on screen.
    std::size_t current = 0;
    for (std::size_t index = 0; index < starts.size(); ++index) {
        if (starts[index] <= u + sceneStartTolerance) {
            current = index;
        }
    }
    const std::size_t next = (current + 1) % scenes.size();

    // The window is the last part of the scene, the whole scene when it is
    // shorter than the transition. The divisor stays the whole transition,
    // so such a scene hands over only part of the way.
    const double length = nonNegative(scenes[current].duration);
    const double windowStart = starts[current] + length - std::min(length, handOver);
    double progress = 0;
    if (scenes.size() >= 2 && handOver > 0 && u >= windowStart) {
        progress = std::min(1.0, (u - windowStart) / std::max(handOver, sceneClockFloor));
    }
    return SceneClock{current, next, progress};
}

}  // namespace kelto
