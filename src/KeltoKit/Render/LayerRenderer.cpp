/*
 * Renders one laid-out element into a transparent image, and paints fills for it and for boards.
 * render sizes a canvas from the element's layer rect, scales it so that drawing code works in
 * board units, and hands it to drawContent. Opacity and shadow are set on the canvas before a
 * transparency layer opens, so they act on the element as one picture; the layer must be closed
 * before the canvas is finished. A blur comes last, on the finished pixels. paint picks the
 * painter by the fill's type, and gradients with fewer than two colours leave that path early as a
 * plain fill.
 */
#include "KeltoKit/Render/LayerRenderer.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <filesystem>
#include <string>
#include <variant>

#include "KeltoKit/Model/ImageFillRenderer.hpp"
#include "KeltoKit/Platform/Blur.hpp"
#include "KeltoKit/Platform/Images.hpp"

namespace kelto::LayerRenderer {
namespace {

// Needs at least two colours: with one, the division below is 0 / 0, and with none, size() - 1
// wraps round. Both gradient painters turn shorter lists away first. Three colours get the
// positions 0, 0.5 and 1.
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
    // Half the length of the rect's projection onto the gradient's direction, so the first and
    // last colours land on the outermost edges or corners. A 200 × 100 rect at 90 degrees gives
    // 100, from the left edge to the right; a 100 × 100 rect at 45 degrees gives about 70.7, from
    // corner to corner.
    const double halfLength =
        (std::abs(std::sin(theta) * rect.width()) + std::abs(std::cos(theta) * rect.height())) / 2;
    const Point start{rect.midX() - std::sin(theta) * halfLength,
                      rect.midY() - std::cos(theta) * halfLength};
    const Point end{rect.midX() + std::sin(theta) * halfLength,
                    rect.midY() + std::cos(theta) * halfLength};
    // The gradient extends past both ends, so without the clip it would run over the rest of the
    // canvas; save and restore keep the clip from reaching later drawing.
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
    // The fill measures y downwards from the top while the canvas counts upwards, hence maxY minus
    // the distance: y = 0.25 in a rect from 0 to 100 puts the centre at 75.
    const Point centre{rect.minX() + radial.x * rect.width(),
                       rect.maxY() - radial.y * rect.height()};
    // Relative to the longer side, so the gradient stays a circle in a rect that is not square.
    const double radius = radial.radius * std::max(rect.width(), rect.height());
    canvas.save();
    canvas.clip(rect);
    // Only the outer end is extended, which fills the corners beyond the radius with the last
    // colour; the inner circle has radius 0 and leaves nothing to extend into.
    canvas.drawRadialGradient(evenStops(radial.colors), centre, 0, centre, radius, {false, true});
    canvas.restore();
}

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
    // The style's y points down and the canvas's up, so its sign is flipped. For a width of 400
    // and no style the offset is (0, -10), the blur 24 and the alpha 0.28.
    return {.offset = {look.x.value_or(0) * width, -look.y.value_or(0.025) * width},
            .blur = blur * width,
            .color = {color.r, color.g, color.b, alpha}};
}

// round(scale × length), at least 1; INT_MAX stands for every size that is
// not finite or not an int, so the canvas refuses it with its message.
int layerSide(double length, double scale) {
    const double pixels = std::round(scale * length);
    // Written as a negated <= because every comparison with NaN is false: a plain > would let NaN
    // through to the cast below, where its result is undefined.
    if (!(pixels <= double(INT_MAX))) {
        return INT_MAX;
    }
    return pixels < 1 ? 1 : static_cast<int>(pixels);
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

bool isVectorPath(std::string_view path) {
    std::string extension = std::filesystem::path(path).extension().string();
    if (extension.empty()) {
        return false;
    }
    // extension() keeps the dot, so "Logo.SVG" gives ".SVG" and ends up as "svg". A name such as
    // ".svg" counts as having no extension and has been refused above.
    extension.erase(0, 1);
    // tolower is undefined for negative values, which plain char can hold for bytes outside ASCII,
    // hence the unsigned char parameter.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(vectorExtensions.begin(), vectorExtensions.end(), extension) !=
           vectorExtensions.end();
}

double clampedScale(double scale) {
    // std::clamp would hand NaN back unchanged, since neither of its comparisons holds; infinities
    // are clamped to the limits.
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
    // Reached only by a value outside the named modes. Leaving out a default case lets compilers
    // that check enum switches report a newly added mode.
    return CanvasBlendMode::normal;
}

Image render(const ElementLayout& element, double scale, const Typesetter& typesetter) {
    const double s = clampedScale(scale);
    const Rect layer = element.layerRect();
    Canvas canvas =
        Images::transparentContext(layerSide(layer.width(), s), layerSide(layer.height(), s));
    canvas.scale(s, s);
    const Rect frame = element.frame.standardized();
    // The layer is larger than the element by the bleed, so the content starts that far in from
    // the left and the bottom.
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
        // Alpha applied to the whole layer keeps overlapping parts of a translucent element from
        // showing through one another; an opaque element without a shadow is drawn straight onto
        // the canvas.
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
    // The blur is given in board units and the image is in pixels, hence the factor s. It works on
    // the finished layer, so a shadow cast above is softened too.
    return blur > 0 ? softened(image, s * blur) : image;
}

// The radius is in the image's own pixels; callers scale it beforehand.
Image softened(const Image& image, double radius) {
    return blurred(image, radius * softenSigmaPerRadius, BlurEdges::transparent);
}

void paint(const Fill& fill, Canvas& canvas, const Rect& rect) {
    std::visit(
        [&](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            // The decay above strips const and the reference from the visited type; without it
            // none of these comparisons would match. The static_assert in the last branch stops
            // the build when a new kind of fill is added without a painter.
            if constexpr (std::is_same_v<Value, Fill::Solid>) {
                canvas.fill(rect, canvasColor(value.color));
            } else if constexpr (std::is_same_v<Value, Fill::Linear>) {
                paintLinear(value, canvas, rect);
            } else if constexpr (std::is_same_v<Value, Fill::Radial>) {
                paintRadial(value, canvas, rect);
            } else {
                static_assert(std::is_same_v<Value, Fill::Image>);
                ImageFillRenderer::paint(value, canvas, rect);
            }
        },
        fill.value);
}

}  // namespace kelto::LayerRenderer
