/*
 * Derives an element's identity string and the rectangles it covers from its stored frame, bleed,
 * draw scale and rotation, working each out afresh on every call.
 */
#include "KeltoKit/Render/Layout/ElementLayout.hpp"

#include <cmath>

namespace kelto {

std::string ElementOwner::key() const {
    return (kind == Kind::slide ? "slide:" : "spread:") + id;
}

Rect scaledAbout(const Rect& rect, double scale, Point centre) {
    return {centre.x + scale * (rect.minX() - centre.x), centre.y + scale * (rect.minY() - centre.y),
            scale * rect.width(), scale * rect.height()};
}

std::string ElementLayout::uid() const {
    std::string uid = owner.key() + "/" + id;
    if (incoming) {
        uid += "~next";
    }
    return uid;
}

Rect ElementLayout::layerRect() const {
    return frame.insetBy(-bleed, -bleed);
}

Rect ElementLayout::rotatedBounds() const {
    const Point centre{frame.midX(), frame.midY()};
    Rect bounds = layerRect();
    if (drawScale != 1) {
        bounds = scaledAbout(bounds, drawScale, centre);
    }
    if (rotation != 0) {
        // A square with the bounds' diagonal as its side holds them at any angle, so the
        // rotation's value never enters: bounds of 30 by 40 give a side of 50 about the frame's
        // centre.
        const double side = std::hypot(bounds.width(), bounds.height());
        return {centre.x - side / 2, centre.y - side / 2, side, side};
    }
    return bounds;
}

Rect ElementLayout::drawnFrame() const {
    if (drawScale == 1) {
        return frame;
    }
    return scaledAbout(frame, drawScale, {frame.midX(), frame.midY()});
}

}  // namespace kelto
