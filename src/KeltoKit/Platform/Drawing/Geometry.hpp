#pragma once

#include <optional>

// Plain geometry with the semantics the layout formulas were written for:
// rectangles are an origin and a size (standardised before use, so a negative
// size grows toward smaller coordinates), there is a null rectangle for "no
// area at all" (the result of a disjoint intersection), and transforms are
// the 2×3 affine matrices that map (x, y) to (a·x + c·y + tx, b·x + d·y + ty).
// Nothing here knows which way y grows; the Canvas decides that.
namespace kelto {

struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;

    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point origin, Size size) : origin(origin), size(size) {}
    constexpr Rect(double x, double y, double width, double height)
        : origin{x, y}, size{width, height} {}

    // The rectangle that contains nothing, not even a point; it absorbs every
    // intersection and is the identity of union.
    static Rect null();

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }

    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;

    bool isNull() const;
    // Null, or without area.
    bool isEmpty() const;

    // The same rectangle with a non-negative width and height.
    Rect standardized() const;
    // The smallest rectangle with integral edges that contains this one.
    Rect integral() const;
    // Moves every edge inward by dx and dy (outward when negative); null when
    // that leaves a negative width or height.
    Rect insetBy(double dx, double dy) const;
    Rect offsetBy(double dx, double dy) const;
    // Null when the two do not overlap.
    Rect intersection(const Rect& other) const;
    Rect unionWith(const Rect& other) const;
    bool intersects(const Rect& other) const;
    // Points on the min edges are inside, points on the max edges are not.
    bool contains(Point point) const;
    bool contains(const Rect& other) const;

    bool operator==(const Rect&) const = default;
};

struct AffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double tx, double ty);
    static AffineTransform scale(double sx, double sy);
    // Counter-clockwise in a y-up space, by `radians`.
    static AffineTransform rotation(double radians);

    bool isIdentity() const;

    // This transform applied first, then `other`.
    AffineTransform concatenating(const AffineTransform& other) const;
    // This transform after a translation, scale or rotation of the space
    // (the CG convention: the new step applies to points first).
    AffineTransform translatedBy(double tx, double ty) const;
    AffineTransform scaledBy(double sx, double sy) const;
    AffineTransform rotatedBy(double radians) const;
    // Absent when the transform is not invertible.
    std::optional<AffineTransform> inverted() const;

    Point apply(Point point) const;
    // Sizes ignore the translation.
    Size apply(Size size) const;
    // The bounding box of the transformed rectangle.
    Rect apply(const Rect& rect) const;

    bool operator==(const AffineTransform&) const = default;
};

}  // namespace kelto
