#pragma once

#include "KeltoKit/Platform/Drawing/Geometry.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app::ZoomMath {

// Margins around a board that do not scale, in points.
struct Margins {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;
};

// What the scroll view knows of its board: the visible area, the board at
// scale 1 without its margins, the margins, and where a board smaller than
// the visible area sits on each axis (0 leading or top, 0.5 centre, 1
// trailing or bottom). All in points.
struct Frame {
    Size viewport;
    Size unit;
    Margins fixed;
    Point alignment{0.5, 0.5};
};

// The smallest scale a fit ever gives: a board never shrinks to nothing.
inline constexpr double fitFloor = 0.05;

// The scale at which the board and its margins fit the visible area, never
// below the floor; a board side under one point counts as one point, so a
// board not measured yet does not divide by zero.
double fit(const Frame& frame);

// The scale shown: the committed zoom times the pinch in progress, held to
// the mode's bounds. A zoom that is not a finite number means the fit, and a
// pinch that is not a positive finite number means no pinch, so that neither
// reaches the anchor arithmetic.
double displayScale(ProjectModel::Mode mode, double fit, double zoom, double pinch);

// The board with its margins at `scale`.
Size contentSize(const Frame& frame, double scale);

// How far the board at `scale` scrolls on each axis: 0 where it fits.
Size scrollExtent(const Frame& frame, double scale);

// The scroll offset after the scale changes from `oldScale` to `newScale`
// that keeps the board point under `anchor` (in the visible area's
// coordinates) where it was, given the offset before. A board narrower than
// the visible area is placed by its alignment, so its offset is 0. Offsets
// stay within [0, extent]. Unchanged unless both scales are positive, finite
// and different.
Point anchoredOffset(const Frame& frame, Point anchor, Point offset, double oldScale,
                     double newScale);

// The scroll offset that puts `point` (board coordinates, margins included)
// at the centre of the visible area, as far as the board scrolls.
Point centringOffset(const Frame& frame, double scale, Point point);

}  // namespace kelto::app::ZoomMath
