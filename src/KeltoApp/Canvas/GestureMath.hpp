#pragma once

#include <QPointF>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Model/Placement.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Render/Layout/ElementLayout.hpp"

// The arithmetic of the canvas's gestures, apart from the items that run
// them, so that each rule is tested without a display. Points are canvas
// points, pixels are board pixels.
namespace kelto::app::GestureMath {

// A placement's fraction to 4 decimal places, halves away from zero, so that
// a gesture stores what a person would type.
double placementFraction(double value);
// `placement` moved by `pixels`, in fractions of one slide of W × H pixels.
Placement moved(const Placement& placement, QPointF pixels, double W, double H);

// The radial factor of a corner drag about `centre`: none when the drag
// starts within 1 point of the centre; else held to 0.1 ... 8.
std::optional<double> scaleFactor(QPointF centre, QPointF start, QPointF current);
// Whether a finished scale is an edit: a factor this near 1 is a slip.
bool scalesNoticeably(double factor);

// The degrees of the rotation knob at `pointer`: 0 straight above `centre`,
// growing clockwise, within -180 ... 180, to one decimal. `steps` rounds to
// 15° steps; without them an angle under 3° becomes 0, so that upright is
// easy to hit.
double rotationAngle(QPointF centre, QPointF pointer, bool steps);
// The degrees of an element shown turned by `from` when the knob is dragged
// about `centre` from `start` to `pointer`: it turns as far as the pointer
// turns about the centre, wherever the knob stands off the frame, so that
// the first movement turns it by no more than the pointer moved. Within
// -180 ... 180, to one decimal, with the steps and the upright snap above.
double turnedAngle(QPointF centre, QPointF start, QPointF pointer, double from, bool steps);

// The slide of a board of `slides` slices under canvas x `x`, at `k` points
// per pixel and W pixels per slide: a click on a seam is the right slide's.
int sliceIndex(double x, double k, double W, int slices);

// The cubic ease-in-out of a scripted drag; exactly 1 from p = 1 on.
double easedProgress(double p);
// Where a scripted drag takes an element's centre, in board pixels: `to`
// counts from the left edge of the slide at `slice`.
QPointF demoTarget(Point to, int slice, double W, double H);
// The slide an element's `to` counts from: its own slide's place on the
// board; a spread's elements count from the board's left edge.
int demoSlice(const ElementLayout& element, const std::vector<std::string>& slideIDs);
// A scripted drag's length in seconds: at least 0.1.
double demoSeconds(double seconds);

}  // namespace kelto::app::GestureMath
