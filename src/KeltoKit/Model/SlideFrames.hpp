#pragma once

#include <cstdint>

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

// Whether "{frame}" occurs in the slide's device screenshot, an element's
// image or device screenshot, or the path of an image background: the
// places where a project names a numbered sequence of screenshots.
bool usesFrames(const Slide& slide);

// The slide with every "{frame}" of those places replaced by the frame
// number, at least four digits ("0007", "12345").
Slide atFrame(const Slide& slide, std::int64_t frame);

// The slide with every recording among its device screenshots and its
// elements' device screenshots addressed at `time` seconds ("walk.mov" at
// 2.5 reads "walk.mov@t=2.5000"). A path that already names a moment keeps
// it, so that one still moment can stand through the whole loop; images and
// fills are never recordings here.
Slide atTime(const Slide& slide, double time);

}  // namespace kelto::SlideFrames
