#include "KeltoKit/Render/Paint/LayerRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <variant>

#include "KeltoKit/Platform/Blur.hpp"
#include "KeltoKit/Platform/Images.hpp"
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

Image render(const ElementLayout& element, double scale, const Typesetter& typesetter) {
    const double s = clampedScale(scale);
    const Rect layer = element.layerRect();
    Canvas canvas =
        Images::transparentContext(pixelSide(layer.width(), s, PixelRounding::nearest),
                                   pixelSide(layer.height(), s, PixelRounding::nearest));
    canvas.scale(s, s);
    const Rect frame = element.frame.standardized();
    const Rect content(element.bleed, element.bleed, frame.width(), frame.height());

    // A device without a style of shadow draws its own two-pass shadow;
    // anything else that is shadowed casts one shadow for the whole element,
    // which takes a layer so that overlapping parts do not darken it twice.
    const bool device = std::holds_alternative<ElementLayout::DeviceContent>(element.content);
    const bool castsShadow = element.shadow && (!device || element.shadowStyle);
    bool layered = false;
    if (castsShadow) {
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
    return blur > 0 ? softened(image, s * blur) : image;
}

Image softened(const Image& image, double radius) {
    return blurred(image, radius * softenSigmaPerRadius, BlurEdges::transparent);
}

}  // namespace kelto::LayerRenderer
