/*
 * Turns one free element of a slide into an ElementLayout: a frame in pixels, a margin for what is
 * painted outside it, the content to paint and a key describing its look.
 * SlideLayoutSteps::freeElement drops elements hidden on the target, gathers the shared values in
 * a FreeCall and hands that to the function for the element's kind. Positions and sizes come in as
 * fractions of the canvas, while blur, stroke and shadow reach are fractions of the element's own
 * width. Problems go to the issue sink, and an empty result leaves the element out of the slide.
 * Some unreadable pictures are reported and still laid out, so that painting them fails visibly.
 */
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Devices/DeviceGeometry.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/SVG/SVGPath.hpp"
#include "KeltoKit/Platform/Drawing/Symbols.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Render/Layout/ComponentLayout.hpp"
#include "KeltoKit/Render/Layout/DevicePlacement.hpp"
#include "KeltoKit/Render/Layout/ImageSizeCache.hpp"
#include "KeltoKit/Render/Layout/PictureCheck.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutSteps.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"

namespace kelto {

namespace {

// Element values are read unchecked from the project; these bounds keep
// every size, bleed and later integer conversion finite while leaving any
// value a designer could mean alone.
constexpr double minimumAspect = 0.001;
constexpr double maximumAspect = 1000;
// With these limits a 400 px wide element has a stroke of at most 400 px, and a shadow blur or
// offset of at most 4000 px.
constexpr double maximumStrokeWidth = 1;    // element widths
constexpr double maximumShadowBlur = 10;    // element widths
constexpr double maximumShadowOffset = 10;  // element widths

// Shared by freeSymbol and playFindings, so that a lone symbol and one inside a component give the
// same warning.
const std::string symbolLicenseMessage =
    "SF Symbols are licensed for Apple-platform artwork only; use your own icon on Google Play.";

using SlideLayoutSteps::within;

// Fields left unset stay unset, because bleed and shadowStyleKey put their own defaults in for
// them; no style at all stays nothing, which also decides whether FreeCall turns the shadow on.
std::optional<ShadowStyle> heldInRange(const std::optional<ShadowStyle>& style) {
    if (!style) {
        return std::nullopt;
    }
    // Starts from a copy so that the colour, which has no range to be held to, is carried over.
    ShadowStyle result = *style;
    result.opacity = within(style->opacity, 0, 1);
    result.blur = within(style->blur, 0, maximumShadowBlur);
    result.x = within(style->x, -maximumShadowOffset, maximumShadowOffset);
    result.y = within(style->y, -maximumShadowOffset, maximumShadowOffset);
    return result;
}

std::string shadowStyleKey(const std::optional<ShadowStyle>& style) {
    if (!style) {
        return "-";
    }
    // A style with nothing set still differs from no style, "-,-1,-1,0,-1" against "-". For
    // opacity and blur, -1 cannot be mistaken for a set value, since heldInRange keeps both at 0
    // or above.
    return (style->color ? style->color->hex() : "-") + "," +
           shortest(style->opacity.value_or(-1)) + "," + shortest(style->blur.value_or(-1)) + "," +
           shortest(style->x.value_or(0)) + "," + shortest(style->y.value_or(-1));
}

// The canonical writer refuses numbers that are not finite; a key only has
// to tell them apart, so they are written as text.
nlohmann::json numberJSON(double value) {
    return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(shortest(value));
}

// Left, top, width, height, in that order; drawingJSON relies on position alone to tell the four
// apart.
nlohmann::json rectJSON(const Rect& rect) {
    return nlohmann::json::array({numberJSON(rect.minX()), numberJSON(rect.minY()),
                                  numberJSON(rect.width()), numberJSON(rect.height())});
}

// Every value of every part, so that two drawings that paint differently
// never share a key. A text part is keyed as a text element is, at its
// rect's width.
nlohmann::json drawingJSON(const ComponentDrawing& drawing) {
    // An explicit array, so that a drawing without parts is written as [] and not as null.
    nlohmann::json parts = nlohmann::json::array();
    for (const ComponentDrawing::Part& part : drawing.parts) {
        // The parts keep their order in the array. The property that holds a part's rect is named
        // after its type, so two types with equal values still give different keys.
        parts.push_back(std::visit(
            [](const auto& value) -> nlohmann::json {
                using Part = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Part, ComponentDrawing::Card>) {
                    return {{"card", rectJSON(value.rect)},
                            {"radius", numberJSON(value.radius)},
                            {"color", value.color.hex()}};
                } else if constexpr (std::is_same_v<Part, ComponentDrawing::Text>) {
                    return {{"text", rectJSON(value.rect)},
                            {"spec",
                             SlideLayoutSteps::textKey(value.spec, value.rect.width(), 1, false)}};
                } else if constexpr (std::is_same_v<Part, ComponentDrawing::Stars>) {
                    return {{"stars", rectJSON(value.rect)},
                            {"value", numberJSON(value.value)},
                            {"color", value.color.hex()},
                            {"empty", value.empty.hex()}};
                } else if constexpr (std::is_same_v<Part, ComponentDrawing::Symbol>) {
                    return {{"symbol", rectJSON(value.rect)},
                            {"name", value.name},
                            {"color", value.color.hex()}};
                } else if constexpr (std::is_same_v<Part, ComponentDrawing::Image>) {
                    return {{"image", rectJSON(value.rect)},
                            {"path", value.path},
                            {"radius", numberJSON(value.radius)}};
                } else if constexpr (std::is_same_v<Part, ComponentDrawing::Check>) {
                    return {{"check", rectJSON(value.rect)},
                            {"fill", value.fill.hex()},
                            {"mark", value.mark.hex()}};
                } else if constexpr (std::is_same_v<Part, ComponentDrawing::Laurel>) {
                    return {{"laurel", rectJSON(value.rect)},
                            {"color", value.color.hex()},
                            {"mirrored", value.mirrored}};
                } else {
                    // A type added to the part variant stops the build here until it has a branch
                    // of its own, instead of being keyed as a tail.
                    static_assert(std::is_same_v<Part, ComponentDrawing::Tail>);
                    return {{"tail", rectJSON(value.rect)}, {"color", value.color.hex()}};
                }
            },
            part));
    }
    return {{"size", nlohmann::json::array(
                         {numberJSON(drawing.size.width), numberJSON(drawing.size.height)})},
            {"parts", std::move(parts)}};
}

// Height over width, used when neither the placement nor the element sets a height: a rectangle
// 500 px wide becomes 300 px high, a capsule 150 px.
double naturalAspect(ShapeKind kind) {
    switch (kind) {
        case ShapeKind::rectangle:
        case ShapeKind::roundedRectangle:
            return 0.6;
        case ShapeKind::capsule:
            return 0.3;
        case ShapeKind::circle:
            return 1.0;
        case ShapeKind::arrow:
            return 0.7;
        case ShapeKind::path:
            break;
    }
    return 1.0;  // a path measures its own
}

// The corner radius in pixels: a fraction of the shorter side, capped at a
// half. A negative fraction stays negative (painters draw square corners);
// it is only floored where the product cannot leave the finite range.
double cornerRadius(const SlideElement& element, double w, double h) {
    // A 400 × 200 element without a radius gets 200 × 0.18 = 36 px; a fraction of 0.8 is held to
    // 0.5 and gives 100 px, which rounds the short sides fully.
    return std::min(w, h) * within(element.cornerRadius, -0.5, 0.5).value_or(0.18);
}

// A fill of another kind gives nothing, and the callers then choose: freeText draws no block, and
// an arrow takes the theme's accent.
std::optional<RGBColor> solidColor(const std::optional<Fill>& fill) {
    if (!fill) {
        return std::nullopt;
    }
    if (const auto* solid = std::get_if<Fill::Solid>(&fill->value)) {
        return solid->color;
    }
    return std::nullopt;
}

// An explicit normal blend is folded into nothing, so that it and an unset blend reach the layout
// as the same value.
std::optional<BlendMode> blendOf(const SlideElement& element) {
    if (!element.blend || *element.blend == BlendMode::normal) {
        return std::nullopt;
    }
    return element.blend;
}

// One element being laid out: what the caller handed over, and the values
// every kind shares, read once and held to their ranges.
struct FreeCall {
    // These are references and not copies: the typesetter, catalog, request and sink must outlive
    // the call. freeElement builds it as a local and uses it up before returning.
    const Typesetter& typesetter;
    const DeviceCatalog& catalog;
    const SlideLayoutSteps::FreeElementRequest& request;
    const IssueSink& issue;
    // The members below are initialized in the order they are declared, and later ones read
    // earlier ones: w needs placement, blur needs w, and shadow needs shadowStyle. Moving one
    // above what it reads would use a value not yet set.
    const SlideElement& element = request.element;
    Placement placement = SlideLayoutSteps::sanitized(request.placement);
    // A z that is not finite cannot be ordered against the others, so it counts as unset. For a
    // slide's elements the default is 2 plus 0.001 per index, so the third one gets 2.002 and lies
    // above the second.
    double z = element.z && std::isfinite(*element.z) ? *element.z : request.defaultZ;
    double opacity = within(element.opacity, 0, 1).value_or(1);
    std::optional<ShadowStyle> shadowStyle = heldInRange(element.shadowStyle);
    // Giving a shadow style is enough to switch the shadow on, but an explicit false still
    // switches it off.
    bool shadow = element.shadow.value_or(shadowStyle.has_value());
    double w = request.canvasWidth * placement.width;
    // In pixels, at most half the width: at w = 400 a blur of 0.1 gives 40 px and one of 3 gives
    // 200 px. Unset, negative and NaN values fail the comparison and give 0.
    double blur = element.blur && *element.blur >= 0 ? w * std::min(*element.blur, 0.5) : 0;
    std::optional<double> aspect = within(element.aspect, minimumAspect, maximumAspect);

    // The placed height, else the element's aspect, else the kind's.
    double height(double fallbackAspect) const {
        // A placed height is a fraction of the canvas height, whereas an aspect multiplies the
        // width. On a 1000 × 2000 canvas with width 0.5, a height of 0.1 gives 200 px, and without
        // it an aspect of 0.6 gives 300 px.
        return placement.height ? request.canvasHeight * *placement.height
                                : w * aspect.value_or(fallbackAspect);
    }

    // "|o<opacity>|s<shadow>|<shadow style>": the element's appearance.
    std::string suffix() const {
        // Position, rotation and z are not in here, so moving or turning an element leaves its key
        // alone. The size matters to the painted image, and the callers put it in the key
        // themselves.
        return "|o" + shortest(opacity) + "|s" + (shadow ? "true" : "false") + "|" +
               shadowStyleKey(shadowStyle);
    }

    // The margin around a frame `side` high that the layer image must
    // cover: the blur, and the shadow with its style's reach, which is in
    // element widths.
    double bleed(double side, double base) const {
        // The base is the least margin the kind needs without effects, and the blur adds to it:
        // base 2 with a 10 px blur makes 32 px.
        double result = base + 3 * blur;
        if (!shadow) {
            return result;
        }
        // A plain shadow is given 15% of the longer side: a 400 × 600 element needs at least 90
        // px.
        result = std::max(result, 0.15 * std::max(w, side));
        if (!shadowStyle) {
            return result;
        }
        // The offsets count by absolute value because one margin serves all four sides. With blur
        // 0.2, x 0.1 and y unset, the spread is 0.5 + max(0.1, 0.025) = 0.6, which is 240 px at w
        // = 400.
        const double spread = (shadowStyle->blur ? 2.5 * *shadowStyle->blur : 0.15) +
                              std::max(std::abs(shadowStyle->x.value_or(0)),
                                       std::abs(shadowStyle->y.value_or(0.025)));
        // A style can widen the margin but not bring it below that of the plain shadow.
        return std::max(result, 3 * blur + w * spread);
    }

    // The element w × h, centred on its placement.
    ElementLayout box(ElementLayout::Kind kind, std::string label, double h) const {
        // Content, bleed and contentKey are left for the caller to fill in, and shadowStyle, blend
        // and decorative for styled().
        ElementLayout layout;
        layout.id = element.id;
        layout.owner = request.owner;
        layout.kind = kind;
        layout.label = std::move(label);
        // The placement names the centre, so half the size is taken off: x 0.5 on a 1000 px canvas
        // with w = 400 puts the left edge at 300.
        layout.frame = Rect(request.canvasWidth * placement.x - w / 2,
                            request.canvasHeight * placement.y - h / 2, w, h);
        layout.rotation = placement.rotation.value_or(0);
        layout.opacity = opacity;
        layout.shadow = shadow;
        layout.z = z;
        layout.isManual = request.manual;
        // The sanitized placement, so that later readers of the layout see the values the frame
        // was computed from.
        layout.placement = placement;
        return layout;
    }

    // Kept apart from box() because freeText gets its layout from textElement and still needs
    // these three. freeDevice goes without it, as it must not set decorative.
    ElementLayout styled(ElementLayout layout) const {
        layout.shadowStyle = shadowStyle;
        layout.blend = blendOf(element);
        layout.decorative = element.decorative.value_or(false);
        return layout;
    }
};

std::optional<ElementLayout> freeText(const FreeCall& call) {
    const SlideElement& element = call.element;
    const SlideLayoutSteps::FreeElementRequest& request = call.request;
    const std::optional<std::string> text =
        element.text ? element.text->resolve(request.locale) : std::nullopt;
    // Text that is empty in the resolved language leaves the element out without an issue, before
    // the missing-locale check is reached.
    if (!text || text->empty()) {
        return std::nullopt;
    }
    // The text found above may come from another locale, so the element is still drawn and the
    // writer is only warned. Dereferencing element.text is fine here, since the text was resolved
    // from it.
    if (!element.text->has(request.locale)) {
        call.issue(Issue::Severity::warning, "text.missing-locale",
                   "Text " + echoed(element.id) + " has no " + echoed(request.locale) +
                       " text; using a fallback.");
    }
    TextSpec spec =
        request.context.spec(element.role.value_or(TextRole::subhead), *text, element.color,
                             element.align.value_or(TextAlign::center), element.style);
    // A solid fill becomes the block behind the text. Without a colour of its own the text then
    // takes one picked for that block, while a colour the element sets is kept. Both have to be
    // settled before textElement is handed the spec.
    if (const auto block = solidColor(element.fill)) {
        spec.block = block;
        if (!element.color) {
            spec.color = TextLayout::onColor(*block);
        }
    }
    ElementLayout layout = SlideLayoutSteps::textElement(
        call.typesetter, element.id, "Text", request.owner, spec, call.placement, call.z,
        call.opacity, call.shadow, request.canvasWidth, request.canvasHeight, call.issue);
    // textElement is not told whether the placement was made by hand, so the flag is set
    // afterwards.
    layout.isManual = request.manual;
    // textElement already received the opacity and the shadow flag but not the style, so the wider
    // margin and the style's part of the key are added here. The margin is the larger of the two,
    // so that the text's own bleed is not lost.
    if (call.shadowStyle) {
        layout.bleed = std::max(layout.bleed, call.bleed(layout.frame.height(), 0));
        layout.contentKey += call.suffix();
    }
    return call.styled(std::move(layout));
}

// The height follows the picture's proportions after cropping, unless the placement or the element
// sets one. Once an image is named, the element is left out only if the file has no size, no
// refusal and no finding from PictureCheck.
std::optional<ElementLayout> freeImage(const FreeCall& call) {
    const SlideElement& element = call.element;
    if (!element.image) {
        return std::nullopt;
    }
    const std::filesystem::path url = call.request.root / *element.image;
    std::optional<Size> size = ImageSizeCache::shared().size(url);
    if (const std::string refusal = ImageSizeCache::shared().refusal(url); !refusal.empty()) {
        call.issue(Issue::Severity::error, "image.refused", refusal);
        // Still made, square when its size is not known, so that painting it
        // fails the slide with the same sentence instead of leaving it out of
        // an export that would pass for finished.
        size = size.value_or(Size{1, 1});
    } else if (!size) {
        // A file that is there but gives no size (cut before its pixels
        // begin, or in a format Kelto does not read) is made like a refused
        // drawing, so that painting it fails the slide naming the file as a
        // picture cut further on does; left out, it would pass for finished.
        if (std::optional<PictureCheck::Finding> failing = PictureCheck::finding(url)) {
            call.issue(Issue::Severity::error, failing->code, failing->message);
            size = Size{1, 1};
        } else {
            // With nothing to paint and nothing more precise to say, the error names the path as
            // the project writes it, not the full one under the root.
            call.issue(Issue::Severity::error, "image.missing",
                       "Image not found or unreadable: " + echoed(*element.image));
            return std::nullopt;
        }
    }
    std::optional<CropRect> crop;
    Size pixels = *size;
    if (element.crop) {
        // The crop is clamped before it is used, and the same clamped crop goes to the painter and
        // into the key, so the frame's proportions match the pixels shown.
        crop = element.crop->clamped();
        // The crop is in fractions of the picture: width 0.5 and height 1 of a 1200 × 800 file
        // leave 600 × 800 pixels.
        pixels = Size{crop->width * size->width, crop->height * size->height};
    }
    const double w = call.w;
    // Those 600 × 800 pixels at w = 300 give a height of 400. The floor of 1 under the width keeps
    // a crop of zero width from dividing by zero.
    const double h = call.height(pixels.height / std::max(pixels.width, 1.0));
    const double radius = cornerRadius(element, w, h);

    ElementLayout layout = call.box(ElementLayout::Kind::image, "Image", h);
    layout.content = ImageSpec{
        .path = url.string(),
        .crop = crop,
        .mask = element.mask,
        .cornerRadius = radius,
        .blur = call.blur,
    };
    // Even without blur or shadow the layer reaches 2 px past the frame.
    layout.bleed = call.bleed(h, 2.0);
    // A missing crop or mask is written as "-", so that the fields after it keep their places in
    // the key.
    const std::string cropPart = crop ? shortest(crop->x) + "," + shortest(crop->y) + "," +
                                            shortest(crop->width) + "," + shortest(crop->height)
                                      : "-";
    const std::string maskPart =
        element.mask ? std::string(enumName(*element.mask)) : std::string("-");
    layout.contentKey = "image|" + url.string() + "|" + cropPart + "|" + maskPart + "|" +
                        shortest(radius) + "|b" + shortest(call.blur) + "|" + shortest(w) + "x" +
                        shortest(h) + call.suffix();
    return call.styled(std::move(layout));
}

// A device keeps its body's proportions and casts its shadow unless told
// not to; it is never decorative.
std::optional<ElementLayout> freeDevice(const FreeCall& call) {
    const SlideElement& element = call.element;
    const SlideLayoutSteps::FreeElementRequest& request = call.request;
    if (!element.device) {
        return std::nullopt;
    }
    // Flattened first and held to its ranges afterwards, so that the checks apply to the values
    // that are in force on this platform.
    const DeviceSlot slot =
        SlideLayoutSteps::sanitized(element.device->flattened(request.target.platform));
    const auto resolved = DevicePlacement::resolveDevice(
        call.catalog, slot, request.root, request.target, request.locale, call.issue);
    if (!resolved) {
        return std::nullopt;
    }
    const double w = call.w;
    // bodyAspect is width over height, the inverse of the aspects elsewhere here, hence the
    // division: 0.5 at w = 300 gives 600 px. The placement's height and the element's aspect are
    // not consulted, as they would distort the body.
    const double h = w / DeviceGeometry::bodyAspect(resolved->frame);
    const Placement& placement = call.placement;
    // The rotation is the placement's, else the slot's, else 0, so a placement that sets none
    // keeps the slot's tilt.
    ElementLayout layout = DevicePlacement::deviceElement(
        call.catalog,
        {
            .id = element.id,
            .label = "Device",
            .owner = request.owner,
            .resolved = *resolved,
            .slot = slot,
            .body = Rect(request.canvasWidth * placement.x - w / 2,
                         request.canvasHeight * placement.y - h / 2, w, h),
            .rotation = placement.rotation.value_or(slot.rotation.value_or(0)),
            .manual = request.manual,
            .z = call.z,
            .opacity = call.opacity,
            .canvasWidth = request.canvasWidth,
            .canvasHeight = request.canvasHeight,
        },
        call.issue);
    layout.placement = placement;
    // Comparing the optional with false holds only for an explicit false; an unset shadow goes on
    // and keeps the one deviceElement gave the device.
    if (element.shadow == false) {
        layout.shadow = false;
        layout.contentKey += "|noshadow";
    } else if (call.shadowStyle) {
        // call.shadow is true in this branch, since the one way for it to be false with a style
        // set is the explicit false handled above. The margin computed here replaces
        // deviceElement's and is at least a fifth of the width.
        layout.shadowStyle = call.shadowStyle;
        layout.bleed = std::max(0.2 * w, call.bleed(h, 0));
        layout.contentKey += call.suffix();
    }
    layout.blend = blendOf(element);
    return layout;
}

std::optional<ElementLayout> freeSymbol(const FreeCall& call) {
    const SlideElement& element = call.element;
    if (!element.symbol || element.symbol->empty()) {
        return std::nullopt;
    }
    const std::string& name = *element.symbol;
    // An unknown name leaves nothing to draw, so it is an error and the element is dropped; the
    // licence finding below is a warning and the symbol is still laid out.
    if (!Symbols::exists(name)) {
        call.issue(Issue::Severity::error, "symbol.unknown",
                   name + " isn't an SF Symbol name Kelto knows.");
        return std::nullopt;
    }
    if (call.request.target.platform == Platform::android) {
        call.issue(Issue::Severity::warning, "symbol.license", symbolLicenseMessage);
    }
    const double w = call.w;
    // Square unless a height or aspect is set; the symbol's own proportions are not measured here.
    const double h = call.height(1.0);
    const RGBColor colour = element.color.value_or(call.request.context.theme.accent);
    ElementLayout layout = call.box(ElementLayout::Kind::symbol, "Icon", h);
    layout.content = ElementLayout::SymbolContent{.name = name, .color = colour};
    // The margin starts at 5% of the width, 20 px for a 400 px icon, before blur and shadow are
    // counted.
    layout.bleed = call.bleed(h, 0.05 * w);
    layout.contentKey = "symbol|" + name + "|" + colour.hex() + "|" + shortest(w) + "x" +
                        shortest(h) + call.suffix();
    return call.styled(std::move(layout));
}

// Height over width of the path's tight box, curve extremes included: the
// painter maps exactly this box onto the element, so the outline fills it.
// Throws KeltoError when the data does not parse.
double pathAspect(std::string_view data) {
    const Rect box = SVGPath::parse(data).boundingBox();
    const double width = box.isNull() ? 0 : box.width();
    const double height = box.isNull() ? 0 : box.height();
    return within(height / std::max(width, 0.001), minimumAspect, maximumAspect).value_or(1.0);
}

std::optional<ElementLayout> freeShape(const FreeCall& call) {
    const SlideElement& element = call.element;
    const RGBColor& accent = call.request.context.theme.accent;
    const ShapeKind kind = element.shape.value_or(ShapeKind::roundedRectangle);
    double natural = naturalAspect(kind);
    if (kind == ShapeKind::path) {
        // Checked only for the path kind; path data on another kind of shape is ignored.
        if (!element.path || element.path->empty()) {
            call.issue(Issue::Severity::error, "shape.path",
                       "Shape " + echoed(element.id) + " is a path but has no path data.");
            return std::nullopt;
        }
        // The path is parsed before anything is laid out, so that bad data becomes an issue naming
        // the element instead of an exception that ends the whole slide.
        try {
            natural = pathAspect(*element.path);
        } catch (const KeltoError& error) {
            call.issue(Issue::Severity::error, "shape.path",
                       "Shape " + echoed(element.id) + ": " + error.what());
            return std::nullopt;
        }
    }
    const double w = call.w;
    const double h = call.height(natural);
    // Left unset here because the default depends on the kind: at w = 500 an arrow's line is 30 px
    // wide and another shape's 10 px.
    const std::optional<double> strokeFraction = within(element.strokeWidth, 0, maximumStrokeWidth);

    ShapeSpec spec;
    spec.kind = kind;
    spec.blur = call.blur;
    if (kind == ShapeKind::arrow) {
        // An arrow is drawn with its stroke alone, so a solid fill is read as the line's colour
        // when no stroke is set, and the accent is used when there is neither. spec.fill stays
        // empty.
        spec.stroke = element.stroke ? element.stroke : solidColor(element.fill).value_or(accent);
        spec.strokeWidth = w * strokeFraction.value_or(0.06);
        spec.cornerRadius = 0;
    } else {
        if (element.fill) {
            // Resolved against the root before the key is made, so that the painter and the key
            // see the same fill.
            spec.fill = element.fill->resolved(call.request.root);
        } else if (!element.stroke) {
            // The accent steps in only when both fill and stroke are missing; a shape with just a
            // stroke stays hollow.
            spec.fill = Fill{Fill::Solid{accent}};
        }
        spec.stroke = element.stroke;
        spec.strokeWidth = w * strokeFraction.value_or(0.02);
        spec.cornerRadius = cornerRadius(element, w, h);
    }
    if (kind == ShapeKind::path) {
        spec.pathData = element.path;
    }

    ElementLayout layout = call.box(ElementLayout::Kind::shape, "Shape", h);
    layout.bleed = call.bleed(h, 2.0);
    // Built from the finished spec and before it is moved into the layout below; reading the spec
    // after that move would give a key without its values.
    std::string key =
        "shape|" + std::string(enumName(kind)) + "|" +
        (spec.fill ? encodeCanonicalJSON(*spec.fill, JSONLayout::compact) : std::string("-")) +
        "|" + (spec.stroke ? spec.stroke->hex() : std::string("-")) + "|" +
        shortest(spec.strokeWidth) + "|" + shortest(spec.cornerRadius) + "|b" +
        shortest(spec.blur) + "|" + shortest(w) + "x" + shortest(h) + call.suffix();
    if (spec.pathData) {
        // The path data has no fixed form or length, so it goes last, where it cannot be taken for
        // one of the fields before it.
        key += "|p" + *spec.pathData;
    }
    layout.contentKey = std::move(key);
    layout.content = std::move(spec);
    return call.styled(std::move(layout));
}

// What Google Play's rules say about a component on its store.
void playFindings(const ComponentSpec& component, const IssueSink& issue) {
    using enum ComponentSpec::Kind;
    // These are warnings only, and freeComponent goes on to lay the component out.
    if (component.type == rating || component.type == award || component.type == review) {
        issue(Issue::Severity::warning, "play.performance-claim",
              "Google Play doesn't allow ratings, rankings, awards or reviews in store graphics. "
              "Hide this " +
                  std::string(enumName(component.type)) + " for Android.");
    }
    // A notification shows its symbol only when it has no image.
    if (component.type == notification ? !component.image : component.symbol.has_value()) {
        issue(Issue::Severity::warning, "symbol.license", symbolLicenseMessage);
    }
}

std::optional<ElementLayout> freeComponent(const FreeCall& call) {
    const SlideLayoutSteps::FreeElementRequest& request = call.request;
    if (!call.element.component) {
        return std::nullopt;
    }
    const ComponentSpec& component = *call.element.component;
    if (request.target.platform == Platform::android) {
        playFindings(component, call.issue);
    }
    const SlideLayoutSteps::StyleContext& context = request.context;
    // Made before the frame, because the component's height comes from its drawing; a height in
    // the placement or an aspect on the element has no effect here.
    const ComponentDrawing drawing =
        ComponentLayout::make(call.typesetter, component, context.theme, context.fg, context.muted,
                              request.locale, request.root);
    // Asked of the path the painter draws.
    std::optional<PictureCheck::Finding> failing;
    // Only the first failing picture is reported, however many the drawing holds.
    for (const ComponentDrawing::Part& part : drawing.parts) {
        if (const auto* image = std::get_if<ComponentDrawing::Image>(&part);
            image != nullptr && !failing) {
            failing = PictureCheck::finding(image->path);
        }
    }
    // The two checks exclude each other, so that one broken picture does not give two errors.
    // Neither stops the layout: unlike a missing image element, the component still has other
    // parts to show.
    if (failing) {
        call.issue(Issue::Severity::error, failing->code, failing->message);
    } else if (component.image && !ImageSizeCache::shared().size(request.root / *component.image)) {
        call.issue(Issue::Severity::error, "image.missing",
                   "Image not found or unreadable: " + echoed(*component.image));
    }
    const double h = drawing.height(call.w);

    ElementLayout layout = call.box(ElementLayout::Kind::component,
                                    std::string(ComponentSpec::label(component.type)), h);
    layout.bleed = call.bleed(h, 4.0);
    // The key is taken from the drawing and not from the component's settings, so changes to the
    // theme or the locale that alter a drawn part also change the key.
    layout.contentKey = "component|" + canonicalJSON(drawingJSON(drawing), JSONLayout::compact) +
                        "|" + shortest(call.w) + call.suffix();
    layout.content = drawing;
    return call.styled(std::move(layout));
}

}  // namespace

std::optional<ElementLayout> SlideLayoutSteps::freeElement(const Typesetter& typesetter,
                                                           const DeviceCatalog& catalog,
                                                           const FreeElementRequest& request,
                                                           const IssueSink& issue) {
    // Asked before anything is read or measured, so that an element hidden on this target raises
    // no issues there.
    if (!request.element.isShown(request.target)) {
        return std::nullopt;
    }
    // Building the call computes the shared values, so the functions below all start from the same
    // sanitized placement, width and opacity.
    const FreeCall call{
        .typesetter = typesetter, .catalog = catalog, .request = request, .issue = issue};
    switch (request.element.kind) {
        case SlideElement::Kind::text:
            return freeText(call);
        case SlideElement::Kind::image:
            return freeImage(call);
        case SlideElement::Kind::device:
            return freeDevice(call);
        case SlideElement::Kind::symbol:
            return freeSymbol(call);
        case SlideElement::Kind::shape:
            return freeShape(call);
        case SlideElement::Kind::component:
            return freeComponent(call);
    }
    // Reached only if the kind holds a value outside the enumerators handled above; the element is
    // then left out.
    return std::nullopt;
}

// Supplies the engine's own typesetter and catalog, so that freeElements needs to pass only the
// request and the sink.
std::optional<ElementLayout> SlideLayoutEngine::freeElement(
    const SlideLayoutSteps::FreeElementRequest& request, const IssueSink& issue) const {
    return SlideLayoutSteps::freeElement(typesetter(), catalog_, request, issue);
}

}  // namespace kelto
