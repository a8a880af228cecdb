#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

// The plane the count measures in: boxes of user space and the transforms
// that carry them from one user space to another. It decides nothing about
// cost or hazards, only where things land, so the rules that weigh a
// drawing read as rules and not as arithmetic.
namespace kelto::SVGGeometry {

// A rectangle of user space, empty or unknown.
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty = true;
    bool unknown = false;

    static Box of(double x, double y, double width, double height) {
        return Box{std::min(x, x + width),
                   std::min(y, y + height),
                   std::max(x, x + width),
                   std::max(y, y + height),
                   false,
                   false};
    }
    static Box unknowable() { return Box{.empty = false, .unknown = true}; }

    Box& operator|=(const Box& other) {
        if (unknown || other.empty) {
            return *this;
        }
        if (empty || other.unknown) {
            return *this = other;
        }
        x0 = std::min(x0, other.x0);
        y0 = std::min(y0, other.y0);
        x1 = std::max(x1, other.x1);
        y1 = std::max(y1, other.y1);
        return *this;
    }
    double area() const { return empty ? 0 : (x1 - x0) * (y1 - y0); }
};

// An affine transform as SVG writes it, `matrix(a b c d e f)`.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    Affine then(const Affine& o) const {  // this first, then `o`
        return {o.a * a + o.c * b, o.b * a + o.d * b,       o.a * c + o.c * d,
                o.b * c + o.d * d, o.a * e + o.c * f + o.e, o.b * e + o.d * f + o.f};
    }
    // How much it scales areas, as a factor of lengths.
    double scale() const { return std::sqrt(std::fabs(a * d - b * c)); }
    // The most it stretches a length in any direction (its largest
    // singular value): text stretched one way only is as large that way.
    double stretch() const {
        const double sum = a * a + b * b + c * c + d * d;
        const double determinant = a * d - b * c;
        return std::sqrt(
            (sum + std::sqrt(std::max(0.0, sum * sum - 4 * determinant * determinant))) / 2);
    }
    Box mapped(const Box& box) const {
        if (box.empty || box.unknown) {
            return box;
        }
        Box result;
        for (const double x : {box.x0, box.x1}) {
            for (const double y : {box.y0, box.y1}) {
                result |= Box::of(a * x + c * y + e, b * x + d * y + f, 0, 0);
            }
        }
        return result;
    }
};

// The transform a `transform` property gives; identity where it does not
// read, and then `unread` is set. Written in a style, its lengths may be in
// pixels and its angles in degrees, as CSS writes them.
Affine transformOf(std::string_view given, bool* unread = nullptr);

// A length as a number of user units; absent for a percentage or text that
// is no number.
std::optional<double> lengthOf(const std::string* text);

}  // namespace kelto::SVGGeometry
