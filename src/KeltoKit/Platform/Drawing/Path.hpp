#pragma once

#include <array>
#include <optional>
#include <vector>

#include "KeltoKit/Platform/Drawing/Geometry.hpp"

namespace kelto {

// One step of a path. Moves and lines use points[0]; a quadratic curve has its
// control point in points[0] and its end in points[1]; a cubic curve has its
// two control points in points[0] and points[1] and its end in points[2].
struct PathElement {
    enum class Kind { move, line, quad, cubic, close };

    Kind kind = Kind::move;
    std::array<Point, 3> points{};

    // The point the element ends at (unused for close).
    Point end() const;

    bool operator==(const PathElement&) const = default;
};

// An outline made of subpaths of straight and curved segments, in whatever
// coordinates its user chooses; nothing here knows which way y grows.
//
// Every subpath starts with an explicit move, so the element list stands on
// its own: a segment added after `close` starts a new subpath at the closed
// subpath's start, and a segment added to an empty path starts one at the
// origin. Nothing is ever dropped or silently turned into a move.
class Path {
public:
    // Paths of one shape, as the add… functions below make them.
    static Path ellipse(const Rect& rect);
    static Path roundedRect(const Rect& rect, double rx, double ry);

    void moveTo(Point point);
    void lineTo(Point point);
    void quadTo(Point control, Point end);
    void cubicTo(Point control1, Point control2, Point end);
    // Ends the current subpath with a straight line back to its start.
    void close();

    // A closed subpath around the rectangle: from its min corner along the x
    // axis first. A null rectangle adds nothing.
    void addRect(const Rect& rect);
    // A closed ellipse inscribed in the rectangle, starting at (maxX, midY)
    // with angles growing. A null rectangle adds nothing.
    void addEllipse(const Rect& rect);
    // A closed rectangle whose corners are quarter ellipses of radii rx and
    // ry, each limited to 0 ... half its side; zero radii give a plain
    // rectangle.
    void addRoundedRect(const Rect& rect, double rx, double ry);
    // A circular arc from the angle `start` to `end` (radians, measured from
    // the x axis toward the y axis). With `clockwise` false the angle grows
    // from start to end, true makes it shrink; an end on the wrong side is
    // moved by whole turns, and at most one full turn is drawn. The arc is
    // joined to the current point with a line, or starts a subpath when there
    // is none. A negative or non-finite radius or angle adds nothing.
    void addArc(Point centre, double radius, double start, double end, bool clockwise);
    // Every subpath of `other`, mapped through `transform`.
    void addPath(const Path& other, const AffineTransform& transform = {});

    Path applying(const AffineTransform& transform) const;

    bool isEmpty() const { return elements_.empty(); }
    // Absent on an empty path.
    std::optional<Point> currentPoint() const;
    const std::vector<PathElement>& elements() const { return elements_; }

    // The smallest rectangle holding every point the path draws through,
    // curves measured at their extremes. Null when the path draws nothing.
    Rect boundingBox() const;
    // The same with the control points of curves included: cheaper and
    // looser.
    Rect controlBox() const;
    // False when any coordinate is NaN or infinite.
    bool isFinite() const;

    bool operator==(const Path&) const = default;

private:
    void beginSegment();

    std::vector<PathElement> elements_;
    Point subpathStart_;
    bool closed_ = false;
};

}  // namespace kelto
