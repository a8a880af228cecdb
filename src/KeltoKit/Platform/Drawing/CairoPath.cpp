/*
 * Replays a path's elements as cairo calls, tracking the current point because a quadratic curve
 * needs its start to become a cubic.
 */
#include "KeltoKit/Platform/Drawing/CairoPath.hpp"

namespace kelto {

void appendToCairo(cairo_t* context, const Path& path) {
    using Kind = PathElement::Kind;
    Point current;
    for (const PathElement& element : path.elements()) {
        const auto& p = element.points;
        switch (element.kind) {
            case Kind::move:
                cairo_move_to(context, p[0].x, p[0].y);
                break;
            case Kind::line:
                cairo_line_to(context, p[0].x, p[0].y);
                break;
            case Kind::quad:
                // Each cubic control lies two thirds of the way from an end to the quadratic's
                // control: x from 0 through 3 to 6 gives 2 and 4.
                cairo_curve_to(context, current.x + 2.0 / 3 * (p[0].x - current.x),
                               current.y + 2.0 / 3 * (p[0].y - current.y),
                               p[1].x + 2.0 / 3 * (p[0].x - p[1].x),
                               p[1].y + 2.0 / 3 * (p[0].y - p[1].y), p[1].x, p[1].y);
                break;
            case Kind::cubic:
                cairo_curve_to(context, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
                break;
            case Kind::close:
                cairo_close_path(context);
                break;
        }
        // A close leaves the old point in place, so a move must precede the next quad.
        if (element.kind != Kind::close) {
            current = element.end();
        }
    }
}

}  // namespace kelto
