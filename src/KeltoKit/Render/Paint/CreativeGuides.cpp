/*
 * Copies a render onto a new canvas, dims what lies outside the target's safe area and outlines
 * that area in two colours.
 */
#include "KeltoKit/Render/Paint/CreativeGuides.hpp"

#include <algorithm>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Drawing/Path.hpp"

namespace kelto::CreativeGuides {

Image overlay(const Image& image, const StoreTarget& target) {
    if (!target.safeArea || target.width <= 0 || target.height <= 0) {
        return image;
    }
    const Rect safeArea = *target.safeArea;
    const double w = image.width();
    const double h = image.height();
    const double sx = w / target.width;
    const double sy = h / target.height;
    // The canvas is y-up: the safe area's top edge is measured from the top.
    const Rect safe{safeArea.minX() * sx, h - safeArea.maxY() * sy, safeArea.width() * sx,
                    safeArea.height() * sy};

    Canvas canvas = Images::opaqueContext(image.width(), image.height());
    canvas.drawImage(image, {0, 0, w, h});

    Path outside;
    outside.addRect({0, 0, w, h});
    outside.addRect(safe);
    // The safe area lies inside both rects, so the even-odd rule leaves it undimmed.
    canvas.fill(outside, {0, 0, 0, 0.32}, FillRule::evenOdd);

    const double line = std::max(w / 640, 2.0);
    const StrokeStyle style{.width = line, .dash = {5 * line, 3 * line}, .dashPhase = 0};
    Path outer;
    // One line width further out, so the dark and light strokes touch without overlapping.
    outer.addRect(safe.insetBy(-line, -line));
    canvas.stroke(outer, style, {0, 0, 0, 0.6});
    Path inner;
    inner.addRect(safe);
    canvas.stroke(inner, style, {1, 1, 1, 0.95});
    return std::move(canvas).finish();
}

}  // namespace kelto::CreativeGuides
