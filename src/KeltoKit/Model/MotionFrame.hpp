#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "KeltoKit/Model/Motion.hpp"

// What a moving creative looks like at one time, as poses: keyframe tracks
// set values, waves add oscillations, and scenes hide, show and hand
// elements over, in that order. Laying out the creative and applying the
// poses is the motion renderer's business.
namespace kelto {

// How one element (or, as the camera, the whole canvas) is moved at a time.
// Fractions are of the canvas, y measured from the top.
struct MotionPose {
    std::optional<double> x;  // the centre; absent keeps the laid-out centre
    std::optional<double> y;
    double dx = 0;  // added to the centre; positive moves right
    double dy = 0;  // positive moves down
    double scale = 1;
    std::optional<double> rotation;  // degrees, replacing the element's own
    double dRotation = 0;            // degrees added
    double opacity = 1;              // applied clamped to 0...1
    // Drawn above the others at its depth: the arriving element of a
    // crossfade covers the leaving one.
    bool lift = false;

    // Whether the pose changes nothing.
    bool isIdentity() const { return *this == MotionPose{}; }

    bool operator==(const MotionPose&) const = default;
};

struct MotionFrame {
    double time = 0;         // the loop time shown, in seconds
    std::int64_t index = 0;  // 0 ... frameCount - 1
    // The elements the motion moves, hides or fades now; identity poses are
    // left out, and "camera" is never a key.
    std::map<std::string, MotionPose> poses;
    MotionPose camera;  // identity when nothing moves the canvas

    bool operator==(const MotionFrame&) const = default;
};

// The frame at time t, in seconds, anywhere on the time line: a negative t
// counts back from the loop's end, and a t that is not finite counts as 0.
// Safe to call from many threads at once on one motion.
MotionFrame frame(const Motion& motion, double t);

// The frame at loop time `time` taken as it is, without wrapping: at the
// loop length L it is the end of the loop, where tracks, waves, the scene
// clock and recordings stand at L, not the start again. The index is still
// round(time × fps) modulo the frame count. A time that is not finite
// counts as 0. For the check that a loop closes; everything else wraps.
MotionFrame frameAtLoopTime(const Motion& motion, double time);

// The value of one property along a track at time t, absent when no
// keyframe sets it. The keyframes must be sorted by time; each stretch is
// eased by the keyframe at its end, and the ends hold outside the track.
std::optional<double> value(std::span<const Keyframe> keyframes, double t, MotionProperty property);

// The poses the scenes and the motion's transition give at loop time t,
// for every element some scene shows.
std::map<std::string, MotionPose> scenePoses(const Motion& motion,
                                             std::span<const MotionScene> scenes, double t);

// Writes into `pose` the arriving values of `style` at hand-over progress
// p, leaving the fields that style does not move as they were.
void arrive(MotionPose& pose, TransitionStyle style, double p);

// Writes into `pose` the leaving values of `style` at hand-over progress p:
// the curve of an element that scenes hide and of the outgoing version of
// a changed element alike, so that both leave in step.
void leave(MotionPose& pose, TransitionStyle style, double p);

// The element's own style, else the transition's, else rise.
TransitionStyle style(const MotionTransition& transition, std::string_view elementID);

}  // namespace kelto
