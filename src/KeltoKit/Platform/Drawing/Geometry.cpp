/*
 * Computes rectangle edges, combinations and affine maps as pure functions on doubles, with no
 * shared state. Rectangle operations deal with the null rectangle first, then work on a
 * standardised copy or on the edge getters, which standardise for themselves, so negative sizes
 * may come in anywhere. Intersection and inset report "nothing left" as null, which later calls
 * pass on. Transforms treat points as row vectors, and the translate, scale and rotate steps all
 * reduce to one matrix product.
 */
#include "KeltoKit/Platform/Drawing/Geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelto {

Rect Rect::null() {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    return Rect(infinity, infinity, 0, 0);
}

// Only the origin decides, and one infinite coordinate of either sign is enough; the size is not
// looked at.
bool Rect::isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }

// The sign of a size does not matter here: a width of -4 still spans area, so no standardising is
// needed.
bool Rect::isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

Rect Rect::standardized() const {
    if (isNull()) {
        // Returns the one canonical null, so nulls with differing fields compare equal once
        // standardised.
        return null();
    }
    Rect result = *this;
    if (result.size.width < 0) {
        // The origin moves before the sign flips: x 10 with width -4 becomes x 6 with width 4.
        result.origin.x += result.size.width;
        result.size.width = -result.size.width;
    }
    if (result.size.height < 0) {
        result.origin.y += result.size.height;
        result.size.height = -result.size.height;
    }
    return result;
}

double Rect::minX() const { return standardized().origin.x; }
double Rect::minY() const { return standardized().origin.y; }
double Rect::maxX() const {
    const Rect s = standardized();
    return s.origin.x + s.size.width;
}
double Rect::maxY() const {
    const Rect s = standardized();
    return s.origin.y + s.size.height;
}
double Rect::midX() const {
    const Rect s = standardized();
    return s.origin.x + s.size.width / 2;
}
double Rect::midY() const {
    const Rect s = standardized();
    return s.origin.y + s.size.height / 2;
}

Rect Rect::integral() const {
    if (isNull()) {
        return null();
    }
    const Rect s = standardized();
    const double left = std::floor(s.minX());
    const double bottom = std::floor(s.minY());
    // The size comes from the rounded edges, not from rounding the size: x 0.5 with width 1 spans
    // 0 to 2, while a rounded width of 1 would cut off the right part.
    return Rect(left, bottom, std::ceil(s.maxX()) - left, std::ceil(s.maxY()) - bottom);
}

Rect Rect::insetBy(double dx, double dy) const {
    if (isNull()) {
        return null();
    }
    const Rect s = standardized();
    const Rect result(s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx,
                      s.size.height - 2 * dy);
    // A width of 10 inset by 5 stays as a zero-width rectangle; inset by 6 it would be -2. That
    // must become null here, because later standardising would turn it into a real width of 2.
    if (result.size.width < 0 || result.size.height < 0) {
        return null();
    }
    return result;
}

Rect Rect::offsetBy(double dx, double dy) const {
    if (isNull()) {
        return null();
    }
    const Rect s = standardized();
    return Rect(s.origin.x + dx, s.origin.y + dy, s.size.width, s.size.height);
}

Rect Rect::intersection(const Rect& other) const {
    if (isNull() || other.isNull()) {
        return null();
    }
    const double left = std::max(minX(), other.minX());
    const double right = std::min(maxX(), other.maxX());
    const double bottom = std::max(minY(), other.minY());
    const double top = std::min(maxY(), other.maxY());
    // The strict comparison keeps touching rectangles: 0 to 10 and 10 to 20 meet in a zero-width
    // rectangle at 10, which is empty but not null.
    if (left > right || bottom > top) {
        return null();
    }
    return Rect(left, bottom, right - left, top - bottom);
}

Rect Rect::unionWith(const Rect& other) const {
    // Null has to be skipped, since its infinite edges would stretch the result without end. An
    // empty rectangle that is not null still extends the union.
    if (isNull()) {
        return other.standardized();
    }
    if (other.isNull()) {
        return standardized();
    }
    const double left = std::min(minX(), other.minX());
    const double right = std::max(maxX(), other.maxX());
    const double bottom = std::min(minY(), other.minY());
    const double top = std::max(maxY(), other.maxY());
    return Rect(left, bottom, right - left, top - bottom);
}

// Testing for empty rather than null means that sharing just an edge or a corner does not count.
bool Rect::intersects(const Rect& other) const { return !intersection(other).isEmpty(); }

bool Rect::contains(Point point) const {
    if (isNull()) {
        return false;
    }
    return point.x >= minX() && point.x < maxX() && point.y >= minY() && point.y < maxY();
}

bool Rect::contains(const Rect& other) const {
    if (isNull() || other.isNull()) {
        return false;
    }
    // Edges may coincide, so a rectangle contains itself, though not its own max corner as a
    // point.
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() &&
           other.maxY() <= maxY();
}

AffineTransform AffineTransform::translation(double tx, double ty) {
    return {1, 0, 0, 1, tx, ty};
}

AffineTransform AffineTransform::scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

AffineTransform AffineTransform::rotation(double radians) {
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    return {cosine, sine, -sine, cosine, 0, 0};
}

// The comparison is exact, so a product that only rounds to the identity does not count.
bool AffineTransform::isIdentity() const { return *this == identity(); }

AffineTransform AffineTransform::concatenating(const AffineTransform& other) const {
    return {
        a * other.a + b * other.c,
        a * other.b + b * other.d,
        c * other.a + d * other.c,
        c * other.b + d * other.d,
        tx * other.a + ty * other.c + other.tx,
        tx * other.b + ty * other.d + other.ty,
    };
}

AffineTransform AffineTransform::translatedBy(double x, double y) const {
    // The order decides the result: scale(2, 2).translatedBy(10, 0) has tx 20 and sends x 1 to 22,
    // while scaling first and then translating by 10 would give 12.
    return translation(x, y).concatenating(*this);
}

AffineTransform AffineTransform::scaledBy(double sx, double sy) const {
    return scale(sx, sy).concatenating(*this);
}

AffineTransform AffineTransform::rotatedBy(double radians) const {
    return rotation(radians).concatenating(*this);
}

std::optional<AffineTransform> AffineTransform::inverted() const {
    const double determinant = a * d - b * c;
    // The finite check also catches NaN and overflowed entries, which would pass the comparison
    // with zero.
    if (determinant == 0 || !std::isfinite(determinant)) {
        return std::nullopt;
    }
    return AffineTransform{
        d / determinant,
        -b / determinant,
        -c / determinant,
        a / determinant,
        (c * ty - d * tx) / determinant,
        (b * tx - a * ty) / determinant,
    };
}

Point AffineTransform::apply(Point point) const {
    return {a * point.x + c * point.y + tx, b * point.x + d * point.y + ty};
}

Size AffineTransform::apply(Size size) const {
    return {a * size.width + c * size.height, b * size.width + d * size.height};
}

Rect AffineTransform::apply(const Rect& rect) const {
    if (rect.isNull()) {
        return Rect::null();
    }
    // All four corners are needed because a rotation can make any of them the extreme one: a
    // quarter turn takes a 2 by 1 rectangle at the origin to x -1 to 0 and y 0 to 2, up to
    // rounding.
    const Point corners[] = {
        apply(Point{rect.minX(), rect.minY()}),
        apply(Point{rect.maxX(), rect.minY()}),
        apply(Point{rect.minX(), rect.maxY()}),
        apply(Point{rect.maxX(), rect.maxY()}),
    };
    double left = corners[0].x, right = corners[0].x, bottom = corners[0].y, top = corners[0].y;
    for (const Point& corner : corners) {
        left = std::min(left, corner.x);
        right = std::max(right, corner.x);
        bottom = std::min(bottom, corner.y);
        top = std::max(top, corner.y);
    }
    return Rect(left, bottom, right - left, top - bottom);
}

}  // namespace kelto
