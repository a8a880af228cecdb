#pragma once

#include "KeltoKit/Model/MotionFrame.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Render/Layout/ComposedSlide.hpp"
#include "KeltoKit/Render/Layout/ElementLayout.hpp"

// Moves, scales, turns and fades laid-out elements as a motion's poses say.
// Works in board units (y down), on values; nothing is drawn or laid out.
namespace kelto::MotionComposer {

// An element whose fade is this or less is gone from the board.
inline constexpr double vanishingFade = 0.002;

// The pose with every value that is not finite set back to its rest value,
// so that no NaN reaches a frame, a layer size or a video.
MotionPose finite(const MotionPose& pose);

// The element with `pose` applied on a canvas of `canvas` size: centre from
// the pose's x and y or the element's own, moved by dx and dy of the canvas;
// draw scale times the scale (at least 0.01); rotation from the pose or the
// element's own, plus dRotation; fade times the opacity clamped to 0...1.
// The pose's lift is the caller's to use.
ElementLayout posed(const ElementLayout& element, const MotionPose& pose, Size canvas);

// The board with the frame's poses applied to the elements of its own slide,
// then the camera to every element; faded-out elements leave it, and lifted
// ones draw just above their depth. Every other field stays.
ComposedSlide apply(const MotionFrame& frame, const ComposedSlide& board);

}  // namespace kelto::MotionComposer
