#pragma once

#include "KeltoKit/Model/Motion.hpp"
#include "KeltoKit/Model/Slide.hpp"

// What a moment of a creative in motion changes in its slide, as changed
// copies: the layout then needs to know nothing of scenes.
namespace kelto::SlideFrames {

// The slide with the scene's words and screens in place: a text keyed by a
// role replaces that text, one keyed by an element id replaces the
// element's text (a component's title); a screen keyed "device" replaces the
// slide's device screenshot, one keyed by an element id that element's. A
// key that names nothing changes nothing.
Slide applying(const Slide& slide, const MotionScene& scene);

}  // namespace kelto::SlideFrames
