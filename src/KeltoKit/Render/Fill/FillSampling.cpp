/*
 * Answers which colour a fill has at a point, or on average, without painting it. Gradients are
 * computed from the painter's geometry, but with y running down from the top edge instead of up;
 * pictures are passed to the shared ImageSampler. Each function visits the fill with one handler
 * per kind, and all handlers must return the same type.
 */
#include "KeltoKit/Render/Fill/FillSampling.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>
#include <vector>

#include "KeltoKit/Render/Fill/ImageSampler.hpp"

namespace kelto::FillSampling {
namespace {

template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

}  // namespace

RGBColor sample(const Fill& fill, double x, double y, Size size) {
    const double width = size.width;
    const double height = size.height;
    return std::visit(
        Overloaded{
            [](const Fill::Solid& solid) { return solid.color; },
            [&](const Fill::Linear& linear) {
                // The gradient line spans the area's projection on the
                // gradient's direction, so its ends meet opposite corners.
                const double angle = linear.angle * std::numbers::pi / 180;
                // The y term is subtracted because y runs downwards while angle 0 points up: at
                // angle 0 the bottom edge gives -height / 2, hence position 0 and the first
                // colour. At 90 degrees, x = 0.25 in a width of 200 gives -50 / 200 + 0.5 = 0.25.
                const double position =
                    (x - 0.5) * width * std::sin(angle) - (y - 0.5) * height * std::cos(angle);
                const double span =
                    std::abs(width * std::sin(angle)) + std::abs(height * std::cos(angle));
                return Fill::interpolate(linear.colors, position / span + 0.5);
            },
            [&](const Fill::Radial& radial) {
                // Offsets are scaled to the area's units before measuring, so the rings stay
                // circles in an area that is not square. In 100 × 200 with radius 0.5, a point 50
                // units from the centre is at 50 / (200 × 0.5) = 0.5.
                const double distance = std::hypot((x - radial.x) * width, (y - radial.y) * height);
                return Fill::interpolate(radial.colors,
                                         distance / (std::max(width, height) * radial.radius));
            },
            [&](const Fill::Image& image) {
                return ImageSampler::shared().sample(image, x, y, size, false);
            },
        },
        fill.value);
}

RGBColor averageColor(const Fill& fill) {
    const auto mean = [](const std::vector<RGBColor>& colors) {
        // An empty list would divide by zero below, so it takes the colour the painter gives such
        // a gradient.
        if (colors.empty()) {
            return Fill::interpolate(colors, 0);
        }
        double red = 0;
        double green = 0;
        double blue = 0;
        for (const RGBColor& color : colors) {
            red += color.r;
            green += color.g;
            blue += color.b;
        }
        const auto count = static_cast<double>(colors.size());
        return RGBColor{red / count, green / count, blue / count, 1};
    };
    return std::visit(Overloaded{
                          [](const Fill::Solid& solid) { return solid.color; },
                          [&](const Fill::Linear& linear) { return mean(linear.colors); },
                          [&](const Fill::Radial& radial) { return mean(radial.colors); },
                          [](const Fill::Image& image) {
                              // With `average` set, the sampler reads neither the point nor the
                              // size, so zeros will do.
                              return ImageSampler::shared().sample(image, 0, 0, Size{}, true);
                          },
                      },
                      fill.value);
}

}  // namespace kelto::FillSampling
