#include "KeltoKit/Render/Paint/LayerRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "KeltoKit/Platform/Drawing/Blur.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Render/Fill/CanvasColor.hpp"
#include "KeltoKit/Render/Fill/FillPainter.hpp"

namespace kelto::LayerRenderer {
namespace {

// What a shadowed element casts, in board pixels.
struct DropShadow {
    Size offset;  // y up
    double blur = 0;
    Color color;
};

// Black at 0.28, 2.5 % of the width down and blurred by 6 % of it, each part
// replaced by what the style gives. The style colour's own alpha is not
// used: the style's opacity is the shadow's alpha.
DropShadow dropShadow(const std::optional<ShadowStyle>& style, double width) {
    const ShadowStyle look = style.value_or(ShadowStyle{});
    const RGBColor color = look.color.value_or(RGBColor{0, 0, 0, 1});
    const double alpha = std::clamp(look.opacity.value_or(0.28), 0.0, 1.0);
    const double blur = look.blur ? std::max(*look.blur, 0.0) : 0.06;
    return {.offset = {look.x.value_or(0) * width, -look.y.value_or(0.025) * width},
            .blur = blur * width,
            .color = canvasColor(color, alpha)};
}

// The blur of an image or shape; 0 for the kinds that are never softened.
double softening(const ElementLayout::Content& content) {
    if (const auto* image = std::get_if<ImageSpec>(&content)) {
        return image->blur;
    }
    if (const auto* shape = std::get_if<ShapeSpec>(&content)) {
        return shape->blur;
    }
    return 0;
}

// Whether the element casts one drop shadow for the whole layer. A device
// without a style of shadow draws its own two-pass shadow instead.
bool castsShadow(const ElementLayout& element) {
    const bool device = std::holds_alternative<ElementLayout::DeviceContent>(element.content);
    return element.shadow && (!device || element.shadowStyle);
}

// How far, in layer pixels at scale s, content can change pixels away from
// itself: the drop shadow's offset and blur, a device's own shadow, and the
// blur of a softened layer, each with the tail its Gaussian keeps (3 σ).
double effectReach(const ElementLayout& element, double s) {
    const Rect frame = element.frame.standardized();
    double reach = 2;
    if (castsShadow(element)) {
        const DropShadow shadow = dropShadow(element.shadowStyle, frame.width());
        reach += s * (std::abs(shadow.offset.width) + std::abs(shadow.offset.height)) +
                 3 * shadowSigmaPerBlur * s * shadow.blur;
    } else if (element.shadow) {
        // The device's passes drop and blur by a few hundredths of its side.
        reach += s * 0.2 * std::max(frame.width(), frame.height());
    }
    reach += 3 * softenSigmaPerRadius * s * softening(element.content);
    return std::isfinite(reach) ? reach : double(largestCanvasSide);
}

PixelWindow intersection(const PixelWindow& a, const PixelWindow& b) {
    const std::int64_t left = std::max(a.x, b.x);
    const std::int64_t top = std::max(a.y, b.y);
    const std::int64_t right = std::min(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
    const std::int64_t bottom =
        std::min(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
    if (right <= left || bottom <= top) {
        return {};
    }
    return {int(left), int(top), int(right - left), int(bottom - top)};
}

// Grown by `margin` on every side, then held to `bounds`.
PixelWindow grownWithin(const PixelWindow& window, int margin, const PixelWindow& bounds) {
    const std::int64_t left = std::max(std::int64_t{window.x} - margin, std::int64_t{bounds.x});
    const std::int64_t top = std::max(std::int64_t{window.y} - margin, std::int64_t{bounds.y});
    const std::int64_t right = std::min(std::int64_t{window.x} + window.width + margin,
                                        std::int64_t{bounds.x} + bounds.width);
    const std::int64_t bottom = std::min(std::int64_t{window.y} + window.height + margin,
                                         std::int64_t{bounds.y} + bounds.height);
    if (right <= left || bottom <= top) {
        return {};
    }
    return {int(left), int(top), int(right - left), int(bottom - top)};
}

// A transparent canvas for the element's layer. A size no surface can have
// fails the render, naming the element so the designer can find it.
Canvas layerCanvas(const ElementLayout& element, int width, int height) {
    try {
        return Images::transparentContext(width, height);
    } catch (const KeltoError& error) {
        throw KeltoError::io("Element " + element.uid() + " is too large to draw: " + error.what());
    }
}

}  // namespace

double clampedScale(double scale) {
    if (std::isnan(scale)) {
        return smallestScale;
    }
    return std::clamp(scale, smallestScale, largestScale);
}

CanvasBlendMode canvasBlendMode(BlendMode mode) {
    switch (mode) {
        case BlendMode::normal:
            return CanvasBlendMode::normal;
        case BlendMode::multiply:
            return CanvasBlendMode::multiply;
        case BlendMode::screen:
            return CanvasBlendMode::screen;
        case BlendMode::overlay:
            return CanvasBlendMode::overlay;
        case BlendMode::darken:
            return CanvasBlendMode::darken;
        case BlendMode::lighten:
            return CanvasBlendMode::lighten;
        case BlendMode::colorDodge:
            return CanvasBlendMode::colorDodge;
        case BlendMode::colorBurn:
            return CanvasBlendMode::colorBurn;
        case BlendMode::softLight:
            return CanvasBlendMode::softLight;
        case BlendMode::hardLight:
            return CanvasBlendMode::hardLight;
        case BlendMode::difference:
            return CanvasBlendMode::difference;
        case BlendMode::exclusion:
            return CanvasBlendMode::exclusion;
    }
    return CanvasBlendMode::normal;
}

PixelWindow layerPixels(const ElementLayout& element, double scale) {
    const double s = clampedScale(scale);
    const Rect layer = element.layerRect();
    return {0, 0, pixelSide(layer.width(), s, PixelRounding::nearest),
            pixelSide(layer.height(), s, PixelRounding::nearest)};
}

Image render(const ElementLayout& element, double scale, const Typesetter& typesetter) {
    return render(element, scale, layerPixels(element, scale), typesetter);
}

Image render(const ElementLayout& element, double scale, const PixelWindow& window,
             const Typesetter& typesetter) {
    const double s = clampedScale(scale);
    const PixelWindow whole = layerPixels(element, s);
    const PixelWindow part = intersection(window, whole);
    if (part.width < 1 || part.height < 1) {
        return layerCanvas(element, 1, 1).finish();
    }
    // Content just outside the part still casts its shadow and its blur into
    // it: that margin is painted too, then cut off.
    const double reach = std::ceil(effectReach(element, s));
    const int margin =
        reach < double(largestCanvasSide) ? static_cast<int>(reach) : largestCanvasSide;
    const PixelWindow painted = grownWithin(part, margin, whole);

    Canvas canvas = layerCanvas(element, painted.width, painted.height);
    // The painted window's place in the whole layer, whose y-up space has
    // its origin at the bottom-left of the whole image.
    canvas.translate(-painted.x, painted.y + painted.height - whole.height);
    canvas.scale(s, s);
    const Rect frame = element.frame.standardized();
    const Rect content(element.bleed, element.bleed, frame.width(), frame.height());

    // A device without a style of shadow draws its own two-pass shadow;
    // anything else that is shadowed casts one shadow for the whole element,
    // which takes a layer so that overlapping parts do not darken it twice.
    bool layered = false;
    if (castsShadow(element)) {
        const DropShadow shadow = dropShadow(element.shadowStyle, frame.width());
        canvas.setAlpha(element.opacity);
        // Offset and blur are device pixels.
        canvas.setShadow({shadow.offset.width * s, shadow.offset.height * s}, shadow.blur * s,
                         shadow.color);
        canvas.beginTransparencyLayer();
        layered = true;
    } else if (element.opacity < 1) {
        canvas.setAlpha(element.opacity);
        canvas.beginTransparencyLayer();
        layered = true;
    }
    drawContent(element, content, canvas, typesetter);
    if (layered) {
        canvas.endTransparencyLayer();
    }
    Image image = std::move(canvas).finish();

    const double blur = softening(element.content);
    if (blur > 0) {
        image = softened(image, s * blur);
    }
    if (painted == part) {
        return image;
    }
    return image.cropped(Rect(part.x - painted.x, part.y - painted.y, part.width, part.height))
        .value_or(image);
}

Image softened(const Image& image, double radius) {
    return blurred(image, radius * softenSigmaPerRadius, BlurEdges::transparent);
}

}  // namespace kelto::LayerRenderer
