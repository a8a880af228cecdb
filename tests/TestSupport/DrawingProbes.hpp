/*
 * Lets a drawing test read an image at a y-up point, compare the pixel with a tolerance and turn a
 * path into points that can be checked one by one. probe converts the point to a column and row,
 * and near judges a pixel such as the one it returns. samplePath walks the elements with a moving
 * current point and evaluates curves through cubicAt. The stream operators let failure messages
 * show pixels and points as numbers.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Drawing/Path.hpp"

// Helpers shared by the drawing tests: pixel probes in y-up coordinates and
// points sampled along paths.
namespace kelto {

// Lives in the same namespace as the pixel type, so that argument-dependent lookup finds it from
// GoogleTest. The int casts keep 8-bit channels from printing as characters.
inline std::ostream& operator<<(std::ostream& stream, const RGBA8& pixel) {
    return stream << "(" << int(pixel.r) << ", " << int(pixel.g) << ", " << int(pixel.b) << ", "
                  << int(pixel.a) << ")";
}

inline std::ostream& operator<<(std::ostream& stream, const Point& point) {
    return stream << "(" << point.x << ", " << point.y << ")";
}

namespace testing_support {

// The pixel whose square holds the y-up point (x, y): column floor(x), row
// counted from the bottom.
inline RGBA8 probe(const Image& image, double x, double y) {
    // In an image 100 pixels high, y = 0.5 reads row 99 and y = 99.5 reads row 0. Floor, unlike a
    // plain cast, sends -0.5 to -1 and not into pixel 0.
    return image.pixel(static_cast<int>(std::floor(x)),
                       image.height() - 1 - static_cast<int>(std::floor(y)));
}

// Premultiplied components within `tolerance` of each other.
inline ::testing::AssertionResult near(RGBA8 actual, RGBA8 expected, int tolerance = 2) {
    const bool close = std::abs(actual.r - expected.r) <= tolerance &&
                       std::abs(actual.g - expected.g) <= tolerance &&
                       std::abs(actual.b - expected.b) <= tolerance &&
                       std::abs(actual.a - expected.a) <= tolerance;
    if (close) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "pixel " << actual << " is not within " << tolerance << " of " << expected;
}

inline Point cubicAt(Point p0, Point p1, Point p2, Point p3, double t) {
    // The four weights add up to 1; t = 0 gives p0 and t = 1 gives p3.
    const double u = 1 - t;
    const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    return {w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x,
            w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y};
}

// Points along every drawn segment, `steps` per segment, ends included.
inline std::vector<Point> samplePath(const Path& path, int steps = 16) {
    std::vector<Point> points;
    // The start of the subpath is kept because a close element carries no end point of its own
    // here.
    Point current, start;
    for (const PathElement& element : path.elements()) {
        const auto& p = element.points;
        switch (element.kind) {
            case PathElement::Kind::move:
                current = start = p[0];
                points.push_back(current);
                continue;
            case PathElement::Kind::close:
            case PathElement::Kind::line: {
                const Point end = element.kind == PathElement::Kind::line ? p[0] : start;
                // Counting from 1 avoids repeating the point that ended the previous element: a
                // move and one line at 16 steps give 17 points.
                for (int i = 1; i <= steps; ++i) {
                    const double t = double(i) / steps;
                    points.push_back(
                        {current.x + t * (end.x - current.x), current.y + t * (end.y - current.y)});
                }
                current = end;
                continue;
            }
            case PathElement::Kind::quad: {
                // A quadratic curve is the cubic whose controls lie two thirds of the way from
                // each end to its single control. With x values 0, 3 and 6 the controls become 2
                // and 4.
                const Point c1{current.x + 2.0 / 3 * (p[0].x - current.x),
                               current.y + 2.0 / 3 * (p[0].y - current.y)};
                const Point c2{p[1].x + 2.0 / 3 * (p[0].x - p[1].x),
                               p[1].y + 2.0 / 3 * (p[0].y - p[1].y)};
                for (int i = 1; i <= steps; ++i) {
                    points.push_back(cubicAt(current, c1, c2, p[1], double(i) / steps));
                }
                current = p[1];
                continue;
            }
            case PathElement::Kind::cubic:
                for (int i = 1; i <= steps; ++i) {
                    points.push_back(cubicAt(current, p[0], p[1], p[2], double(i) / steps));
                }
                current = p[2];
                continue;
        }
    }
    return points;
}

inline double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace testing_support
}  // namespace kelto
