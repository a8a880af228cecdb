#include "KeltoKit/Model/MotionFrame.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "KeltoKit/Model/MotionTiming.hpp"

namespace kelto {
namespace {

// Above this a double no longer holds every whole number.
constexpr double largestExactWhole = 9007199254740992.0;  // 2^53

// With rise, fade, slide and zoom the leaving elements are gone after 45 %
// of the hand-over and the arriving ones begin at 55 %, so for the middle
// tenth neither is visible.
constexpr double leavingEnd = 0.45;
constexpr double arrivingStart = 0.55;

constexpr double riseIn = 0.022;   // of the canvas height, from below
constexpr double riseOut = 0.014;  // upwards
constexpr double slideBy = 0.03;   // of the canvas width, from the right and to the left
constexpr double zoomBy = 0.04;    // in from 96 %, out to 104 %
constexpr double zoomInFrom = 1 - zoomBy;

double fractionClamped(double value) {
    return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
}

double arrivingEase(double p) {
    const double r = fractionClamped((p - arrivingStart) / (1 - arrivingStart));
    return 1 - std::pow(1 - r, 3);
}

double leavingEase(double p) {
    return apply(Ease::inOut, p / leavingEnd);
}

std::optional<double> field(const Keyframe& keyframe, MotionProperty property) {
    switch (property) {
        case MotionProperty::x:
            return keyframe.x;
        case MotionProperty::y:
            return keyframe.y;
        case MotionProperty::scale:
            return keyframe.scale;
        case MotionProperty::rotation:
            return keyframe.rotation;
        case MotionProperty::opacity:
            return keyframe.opacity;
    }
    return std::nullopt;
}

// Keyframes in time order, those with equal times in the order written. A
// NaN time sorts last, which keeps the comparison a strict weak order.
std::vector<Keyframe> sortedByTime(const std::vector<Keyframe>& keyframes) {
    std::vector<Keyframe> sorted = keyframes;
    std::ranges::stable_sort(sorted, [](const Keyframe& a, const Keyframe& b) {
        return !std::isnan(a.t) && (std::isnan(b.t) || a.t < b.t);
    });
    return sorted;
}

// The number of the frame at time t: t × fps rounded, taken modulo the
// frame count so that a negative time counts back from the loop's end.
// Computed in double; a product beyond the range where doubles hold every
// whole number gives frame 0 rather than reaching the cast.
std::int64_t frameIndex(const Motion& motion, double t) {
    const std::int64_t fps = resolvedFPS(motion);
    if (fps <= 0) {
        return 0;
    }
    const double rounded = std::round(t * static_cast<double>(fps));
    if (!std::isfinite(rounded) || std::abs(rounded) >= largestExactWhole) {
        return 0;
    }
    const double count = static_cast<double>(frameCount(motion));
    double index = std::fmod(rounded, count);
    if (index < 0) {
        index += count;
    }
    return static_cast<std::int64_t>(index);
}

std::set<std::string> shownIn(const MotionScene& scene) {
    if (!scene.show) {
        return {};
    }
    return {scene.show->begin(), scene.show->end()};
}

void applyWave(MotionPose& pose, const Wave& wave, double time, double loopLength) {
    // Time over length first: the product with the cycles then stays finite
    // for any whole number of cycles.
    const double turns =
        wave.phase.value_or(0) + time / loopLength * static_cast<double>(wave.cycles.value_or(1));
    const double s = wave.amplitude * std::sin(2 * std::numbers::pi * turns);
    switch (wave.property) {
        case MotionProperty::x:
            pose.dx += s;
            break;
        case MotionProperty::y:
            pose.dy += s;
            break;
        case MotionProperty::scale:
            pose.scale *= 1 + s;
            break;
        case MotionProperty::rotation:
            pose.dRotation += s;
            break;
        case MotionProperty::opacity:
            pose.opacity *= fractionClamped(1 + s);
            break;
    }
}

}  // namespace

std::optional<double> value(std::span<const Keyframe> keyframes, double t,
                            MotionProperty property) {
    const Keyframe* first = nullptr;
    const Keyframe* last = nullptr;
    for (const Keyframe& keyframe : keyframes) {
        if (field(keyframe, property)) {
            first = first ? first : &keyframe;
            last = &keyframe;
        }
    }
    if (!first) {
        return std::nullopt;
    }
    if (t <= first->t) {
        return field(*first, property);
    }
    if (last->t <= t) {
        return field(*last, property);
    }
    const Keyframe* previous = nullptr;
    for (const Keyframe& keyframe : keyframes) {
        const std::optional<double> end = field(keyframe, property);
        if (!end) {
            continue;
        }
        if (previous && previous->t <= t && t <= keyframe.t) {
            if (!(previous->t < keyframe.t)) {
                return end;
            }
            const double p = (t - previous->t) / (keyframe.t - previous->t);
            // The stretch is eased by the keyframe at its end.
            const double eased = apply(keyframe.ease.value_or(Ease::inOut), p);
            return std::lerp(*field(*previous, property), *end, eased);
        }
        previous = &keyframe;
    }
    return field(*last, property);
}

TransitionStyle style(const MotionTransition& transition, std::string_view elementID) {
    if (transition.elements) {
        if (const auto own = transition.elements->find(std::string(elementID));
            own != transition.elements->end()) {
            return own->second;
        }
    }
    return transition.style.value_or(TransitionStyle::rise);
}

void leave(MotionPose& pose, TransitionStyle style, double p) {
    const double l = leavingEase(p);
    switch (style) {
        case TransitionStyle::rise:
            pose.opacity = 1 - l;
            pose.dy = -riseOut * l;
            break;
        case TransitionStyle::fade:
            pose.opacity = 1 - l;
            break;
        case TransitionStyle::slide:
            pose.opacity = 1 - l;
            pose.dx = -slideBy * l;
            break;
        case TransitionStyle::zoom:
            pose.opacity = 1 - l;
            pose.scale = 1 + zoomBy * l;
            break;
        case TransitionStyle::crossfade:
        case TransitionStyle::cut:
            pose.opacity = p < 1 ? 1 : 0;
            break;
    }
}

void arrive(MotionPose& pose, TransitionStyle style, double p) {
    const double a = arrivingEase(p);
    const double fadeIn = p <= arrivingStart ? 0 : a;
    switch (style) {
        case TransitionStyle::rise:
            pose.opacity = fadeIn;
            pose.dy = riseIn * (1 - a);
            break;
        case TransitionStyle::fade:
            pose.opacity = fadeIn;
            break;
        case TransitionStyle::slide:
            pose.opacity = fadeIn;
            pose.dx = slideBy * (1 - a);
            break;
        case TransitionStyle::zoom:
            pose.opacity = fadeIn;
            pose.scale = zoomInFrom + zoomBy * a;
            break;
        case TransitionStyle::crossfade:
            pose.opacity = apply(Ease::inOut, p);
            pose.lift = p > 0;
            break;
        case TransitionStyle::cut:
            pose.opacity = p < 1 ? 0 : 1;
            break;
    }
}

std::map<std::string, MotionPose> scenePoses(const Motion& motion,
                                             std::span<const MotionScene> scenes, double t) {
    const std::optional<SceneClock> clock = sceneClock(scenes, motion.transition, t);
    if (!clock) {
        return {};
    }
    const std::set<std::string> now = shownIn(scenes[clock->current]);
    const std::set<std::string> next = shownIn(scenes[clock->next]);
    const MotionTransition transition = motion.transition.value_or(MotionTransition{});

    std::map<std::string, MotionPose> poses;
    for (const MotionScene& scene : scenes) {
        for (const std::string& id : shownIn(scene)) {
            if (poses.contains(id)) {
                continue;
            }
            const bool leaving = now.contains(id);
            const bool arriving = next.contains(id);
            MotionPose pose;
            if (leaving && !arriving) {
                leave(pose, style(transition, id), clock->progress);
            } else if (arriving && !leaving) {
                arrive(pose, style(transition, id), clock->progress);
            } else if (!leaving && !arriving) {
                pose.opacity = 0;
            }
            poses.emplace(id, pose);
        }
    }
    return poses;
}

namespace {

// The poses at loop time `time`, taken as it is, for frame `index`.
MotionFrame posedFrame(const Motion& motion, double time, std::int64_t index) {
    MotionFrame result;
    result.time = time;
    result.index = index;

    std::map<std::string, MotionPose> poses;
    if (motion.tracks) {
        for (const auto& [id, keyframes] : *motion.tracks) {
            const std::vector<Keyframe> sorted = sortedByTime(keyframes);
            const auto at = [&](MotionProperty property) {
                return value(sorted, result.time, property);
            };
            MotionPose pose;
            pose.x = at(MotionProperty::x);
            pose.y = at(MotionProperty::y);
            pose.rotation = at(MotionProperty::rotation);
            if (const auto scale = at(MotionProperty::scale)) {
                pose.scale *= *scale;
            }
            if (const auto opacity = at(MotionProperty::opacity)) {
                pose.opacity *= fractionClamped(*opacity);
            }
            poses.insert_or_assign(id, pose);
        }
    }

    if (motion.waves) {
        // With a loop of at least the floor and whole cycles, every wave
        // ends the loop where it began.
        const double length = resolvedDuration(motion);
        const double waveLength = length > sceneClockFloor ? length : sceneClockFloor;
        for (const auto& [id, waves] : *motion.waves) {
            MotionPose& pose = poses[id];
            for (const Wave& wave : waves) {
                applyWave(pose, wave, result.time, waveLength);
            }
        }
    }

    // Scenes act last, so hiding an element multiplies what its track and
    // waves gave it.
    if (motion.scenes && !motion.scenes->empty()) {
        for (const auto& [id, scenePose] : scenePoses(motion, *motion.scenes, result.time)) {
            MotionPose& pose = poses[id];
            pose.dx += scenePose.dx;
            pose.dy += scenePose.dy;
            pose.scale *= scenePose.scale;
            pose.opacity *= scenePose.opacity;
            pose.lift = pose.lift || scenePose.lift;
        }
    }

    if (const auto camera = poses.find(std::string(Motion::camera)); camera != poses.end()) {
        result.camera = camera->second;
        poses.erase(camera);
    }
    std::erase_if(poses, [](const auto& entry) { return entry.second.isIdentity(); });
    result.poses = std::move(poses);
    return result;
}

}  // namespace

MotionFrame frame(const Motion& motion, double t) {
    const double when = std::isfinite(t) ? t : 0;
    return posedFrame(motion, loopTime(motion, when), frameIndex(motion, when));
}

MotionFrame frameAtLoopTime(const Motion& motion, double time) {
    const double when = std::isfinite(time) ? time : 0;
    return posedFrame(motion, when, frameIndex(motion, when));
}

}  // namespace kelto
