#pragma once

#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Drawing/Path.hpp"

// The continuous-corner rounded rectangle: each corner eases out of its edges
// with a cubic, turns through a circular arc of the corner's radius and eases
// into the next edge, so the curvature has no jump where edge and corner meet.
// It is the one outline of every screen, body, card and mask: a radius fitted
// to a device's screen mask reproduces that mask when drawn with it.
namespace kelto {

// How far the easing reaches along the edges: a corner of radius r leaves
// each edge (1 + smoothing) × r from the corner.
inline constexpr double continuousCornerSmoothing = 0.528665;

// The outline of `rect` with four corners of `radius`. A negative or NaN
// radius is 0 (a plain rectangle); the radius is limited to half the shorter
// side, and the easing shrinks as the radius nears that limit, so a radius of
// half the shorter side gives semicircular ends (a circle on a square). A null
// rectangle gives an empty path.
Path continuousRect(const Rect& rect, double radius);

// The same with the two left corners (smaller x) of radius `left` and the two
// right corners of radius `right`. Equal values give exactly the one-radius
// path.
Path continuousRect(const Rect& rect, double left, double right);

}  // namespace kelto
