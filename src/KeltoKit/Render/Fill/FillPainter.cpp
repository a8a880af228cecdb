/*
 * Picks one way of painting for each kind of fill: a solid colour goes straight onto the canvas, a
 * gradient's geometry is worked out here from the rect, and a picture is handed to
 * ImageFillPainter. Both gradient routines send a list of fewer than two colours to a flat fill
 * before any stops are made. FillSampling computes the same angle, centre and radius in its own
 * formulas, so a change here needs its match there.
 */
#include "KeltoKit/Render/Fill/FillPainter.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>
#include <vector>

#include "KeltoKit/Render/Fill/CanvasColor.hpp"
#include "KeltoKit/Render/Fill/ImageFillPainter.hpp"

namespace kelto::FillPainter {
namespace {

// Needs at least two colours, which the callers check: one alone would give 0 / 0. Three colours
// land at 0, 0.5 and 1.
std::vector<GradientStop> evenStops(const std::vector<RGBColor>& colors) {
    std::vector<GradientStop> stops;
    const double last = double(colors.size() - 1);
    for (std::size_t i = 0; i < colors.size(); ++i) {
        stops.push_back({double(i) / last, canvasColor(colors[i])});
    }
    return stops;
}

void paintSingleColor(const std::vector<RGBColor>& colors, Canvas& canvas, const Rect& rect) {
    canvas.fill(rect, canvasColor(Fill::interpolate(colors, 0)));
}

void paintLinear(const Fill::Linear& linear, Canvas& canvas, const Rect& rect) {
    if (linear.colors.size() < 2) {
        paintSingleColor(linear.colors, canvas, rect);
        return;
    }
    const double theta = linear.angle * M_PI / 180;
    // Half the rect's extent along the gradient: 100 × 200 at 90 degrees gives (100 + 0) / 2 = 50,
    // so the line runs from the left edge to the right one.
    const double halfLength =
        (std::abs(std::sin(theta) * rect.width()) + std::abs(std::cos(theta) * rect.height())) / 2;
    const Point start{rect.midX() - std::sin(theta) * halfLength,
                      rect.midY() - std::cos(theta) * halfLength};
    const Point end{rect.midX() + std::sin(theta) * halfLength,
                    rect.midY() + std::cos(theta) * halfLength};
    canvas.save();
    canvas.clip(rect);
    canvas.drawLinearGradient(evenStops(linear.colors), start, end, {true, true});
    canvas.restore();
}

void paintRadial(const Fill::Radial& radial, Canvas& canvas, const Rect& rect) {
    if (radial.colors.size() < 2) {
        paintSingleColor(radial.colors, canvas, rect);
        return;
    }
    // `y` counts down from the top but the canvas counts up, hence the subtraction from maxY.
    const Point centre{rect.minX() + radial.x * rect.width(),
                       rect.maxY() - radial.y * rect.height()};
    const double radius = radial.radius * std::max(rect.width(), rect.height());
    canvas.save();
    canvas.clip(rect);
    // The inner circle has radius 0, so only the outer end needs extending, to fill the corners.
    canvas.drawRadialGradient(evenStops(radial.colors), centre, 0, centre, radius, {false, true});
    canvas.restore();
}

}  // namespace

void paint(const Fill& fill, Canvas& canvas, const Rect& rect) {
    std::visit(
        [&](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, Fill::Solid>) {
                canvas.fill(rect, canvasColor(value.color));
            } else if constexpr (std::is_same_v<Value, Fill::Linear>) {
                paintLinear(value, canvas, rect);
            } else if constexpr (std::is_same_v<Value, Fill::Radial>) {
                paintRadial(value, canvas, rect);
            } else {
                static_assert(std::is_same_v<Value, Fill::Image>);
                ImageFillPainter::paint(value, canvas, rect);
            }
        },
        fill.value);
}

}  // namespace kelto::FillPainter
