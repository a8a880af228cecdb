/*
 * Turns one free element of a slide into an ElementLayout: a frame in pixels, the content to
 * paint, the bleed its layer image needs and a contentKey that stands for its appearance.
 * freeElement gathers the values that the kinds share into Common, then branches on the kind to
 * find height, content and key. Images, symbols, shapes and components get their frame from
 * placedBox and their finishing touches from styled, while texts and devices come from textElement
 * and deviceElement and are adjusted afterwards. Problems go to the issue sink, and an element
 * that can't be laid out comes back as nullopt.
 */
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Symbols.hpp"
#include "KeltoKit/Render/ComponentLayout.hpp"
#include "KeltoKit/Render/DeviceRenderer.hpp"
#include "KeltoKit/Render/ImageSizeCache.hpp"
#include "KeltoKit/Render/SVGPath.hpp"
#include "KeltoKit/Render/SlideLayoutEngine.hpp"
#include "KeltoKit/Render/TextLayout.hpp"

namespace kelto {

namespace {

// Element values are read unchecked from the project; these bounds keep
// every size, bleed and later integer conversion finite while leaving any
// value a designer could mean alone.
constexpr double minimumAspect = 0.001;
// Aspects here are height over width, so this bound allows an element a thousand times as high as
// it is wide.
constexpr double maximumAspect = 1000;
constexpr double maximumStrokeWidth = 1;    // element widths
constexpr double maximumShadowBlur = 10;    // element widths
constexpr double maximumShadowOffset = 10;  // element widths

const std::string symbolLicenseMessage =
    "SF Symbols are licensed for Apple-platform artwork only; use your own icon on Google Play.";

// NaN is no value at all: it counts as absent, so the kind's default applies.
std::optional<double> within(const std::optional<double>& value, double lower, double upper) {
    // NaN has to be caught before the clamp, because it compares false with both bounds and would
    // pass straight through. An infinity is clamped like any other number: an infinite aspect
    // becomes 1000.
    if (!value || std::isnan(*value)) {
        return std::nullopt;
    }
    return std::clamp(*value, lower, upper);
}

// The colour passes through unchanged. A NaN field becomes absent, while one that is merely too
// large is cut to its bound, so a blur of 50 becomes 10.
std::optional<ShadowStyle> heldInRange(const std::optional<ShadowStyle>& style) {
    if (!style) {
        return std::nullopt;
    }
    ShadowStyle result = *style;
    result.opacity = within(style->opacity, 0, 1);
    result.blur = within(style->blur, 0, maximumShadowBlur);
    result.x = within(style->x, -maximumShadowOffset, maximumShadowOffset);
    result.y = within(style->y, -maximumShadowOffset, maximumShadowOffset);
    return result;
}

std::string number(double value) {
    return shortest(value);
}

std::string shadowStyleKey(const std::optional<ShadowStyle>& style) {
    if (!style) {
        return "-";
    }
    // Absent opacity and blur are written as -1, which heldInRange never yields, so an unset value
    // and an explicit 0 give different keys.
    return (style->color ? style->color->hex() : "-") + "," + number(style->opacity.value_or(-1)) +
           "," + number(style->blur.value_or(-1)) + "," + number(style->x.value_or(0)) + "," +
           number(style->y.value_or(-1));
}

nlohmann::json rectJSON(const Rect& rect) {
    return nlohmann::json::array({rect.minX(), rect.minY(), rect.width(), rect.height()});
}

// Every value of every part, so that two drawings that paint differently
// never share a key. A text part is keyed as a text element is, at its
// rect's width.
nlohmann::json drawingJSON(const ComponentDrawing& drawing) {
    // The parts stay in drawing order, so the same parts in another order give another key.
    nlohmann::json parts = nlohmann::json::array();
    for (const ComponentDrawing::Part& part : drawing.parts) {
        parts.push_back(std::visit(
            [](const auto& value) -> nlohmann::json {
                using Part = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Part, ComponentDrawing::Card>) {
                    return {{"card", rectJSON(value.rect)},
                            {"radius", value.radius},
                            {"color", value.color.hex()}};
                } else if constexpr (std::is_same_v<Part, ComponentDrawing::Text>) {
                    return {{"text", rectJSON(value.rect)},
                            {"spec",
                             SlideLayoutEngine::textKey(value.spec, value.rect.width(), 1, false)}};
                } else if constexpr (std::is_same_v<Part, ComponentDrawing::Stars>) {
                    return {{"stars", rectJSON(value.rect)},
                            {"value", value.value},
                            {"color", value.color.hex()},
                            {"empty", value.empty.hex()}};
                } else if constexpr (std::is_same_v<Part, ComponentDrawing::Symbol>) {
                    return {{"symbol", rectJSON(value.rect)},
                            {"name", value.name},
                            {"color", value.color.hex()}};
                } else if constexpr (std::is_same_v<Part, ComponentDrawing::Image>) {
                    return {{"image", rectJSON(value.rect)},
                            {"path", value.path},
                            {"radius", value.radius}};
                } else if constexpr (std::is_same_v<Part, ComponentDrawing::Check>) {
                    return {{"check", rectJSON(value.rect)},
                            {"fill", value.fill.hex()},
                            {"mark", value.mark.hex()}};
                } else if constexpr (std::is_same_v<Part, ComponentDrawing::Laurel>) {
                    return {{"laurel", rectJSON(value.rect)},
                            {"color", value.color.hex()},
                            {"mirrored", value.mirrored}};
                } else {
                    // A part type added to the variant without a branch of its own stops the build
                    // here, rather than slipping into the key as a tail.
                    static_assert(std::is_same_v<Part, ComponentDrawing::Tail>);
                    return {{"tail", rectJSON(value.rect)}, {"color", value.color.hex()}};
                }
            },
            part));
    }
    return {{"size", nlohmann::json::array({drawing.size.width, drawing.size.height})},
            {"parts", std::move(parts)}};
}

// What every kind shares: the element's values read once, held to their
// ranges, and the margin its layer image needs.
struct Common {
    double z = 0;
    double opacity = 1;
    bool shadow = false;
    std::optional<ShadowStyle> shadowStyle;
    double w = 0;
    double blur = 0;  // pixels

    // "|o<opacity>|s<shadow>|<shadow style>": the element's appearance.
    std::string suffix() const {
        // The flag and the style are keyed separately, because an element can carry a shadow style
        // while its shadow is switched off.
        return "|o" + number(opacity) + "|s" + (shadow ? "true" : "false") + "|" +
               shadowStyleKey(shadowStyle);
    }

    // The margin around a frame `side` high that the layer image must
    // cover: the blur, and the shadow with its style's reach, which is in
    // element widths.
    double bleed(double side, double base) const {
        // Worked example: w 200, side 400, base 2 and blur 10 need 2 + 30 = 32 pixels without a
        // shadow. A plain shadow raises that to 0.15 × 400 = 60. A style with blur 0.1 and no
        // offsets has a spread of 0.25 + 0.025 = 0.275, so the margin becomes 30 + 200 × 0.275 =
        // 85.
        double result = base + 3 * blur;
        if (!shadow) {
            return result;
        }
        result = std::max(result, 0.15 * std::max(w, side));
        if (!shadowStyle) {
            return result;
        }
        // The larger of the two offsets counts, whatever its sign, because one margin serves all
        // four sides. An absent blur or y offset still takes up room, as 0.15 and 0.025.
        const double spread = (shadowStyle->blur ? 2.5 * *shadowStyle->blur : 0.15) +
                              std::max(std::abs(shadowStyle->x.value_or(0)),
                                       std::abs(shadowStyle->y.value_or(0.025)));
        return std::max(result, 3 * blur + w * spread);
    }
};

// An explicit normal blend is reported as none, so later code has one form of "no blending" to
// deal with.
std::optional<BlendMode> blendOf(const SlideElement& element) {
    if (!element.blend || *element.blend == BlendMode::normal) {
        return std::nullopt;
    }
    return element.blend;
}

// Neither contentKey nor bleed is touched here, so the caller must already have accounted for the
// shadow style in both.
ElementLayout styled(ElementLayout layout, const SlideElement& element, const Common& common) {
    layout.shadowStyle = common.shadowStyle;
    layout.blend = blendOf(element);
    layout.decorative = element.decorative.value_or(false);
    return layout;
}

// The element centred on its placement, w × h.
ElementLayout placedBox(const SlideLayoutEngine::FreeElementRequest& request,
                        const Placement& placement, const Common& common, ElementLayout::Kind kind,
                        std::string label, double h) {
    // Placements give the centre as fractions of the canvas: with W 1000, x 0.5 and w 400 the
    // frame starts at 300. Content, bleed and contentKey are left for the caller to fill in, and
    // the shadow style, blend and decorative flag for styled.
    ElementLayout layout;
    layout.id = request.element.id;
    layout.owner = request.owner;
    layout.kind = kind;
    layout.label = std::move(label);
    layout.frame =
        Rect(request.W * placement.x - common.w / 2, request.H * placement.y - h / 2, common.w, h);
    layout.rotation = placement.rotation.value_or(0);
    layout.opacity = common.opacity;
    layout.shadow = common.shadow;
    layout.z = common.z;
    layout.isManual = request.manual;
    layout.placement = placement;
    return layout;
}

// The height over width a shape takes when neither its placement nor its aspect sets a height: a
// capsule 500 wide becomes 150 high. For a path this is only a stopgap, which freeElement replaces
// with the aspect of the outline's box.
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
    return 0.6;
}

// Any fill other than a plain colour gives nullopt, so callers treat it like a missing fill and
// move on to their next choice.
std::optional<RGBColor> solidColor(const std::optional<Fill>& fill) {
    if (!fill) {
        return std::nullopt;
    }
    if (const auto* solid = std::get_if<Fill::Solid>(&fill->value)) {
        return solid->color;
    }
    return std::nullopt;
}

}  // namespace

// Comes back empty when the element is hidden on this target, has nothing to show, or refers to
// something that can't be used. Absent content is skipped silently, except for path shapes without
// data, while a missing image, an unknown symbol or a broken path also reports an error.
std::optional<ElementLayout> SlideLayoutEngine::freeElement(const FreeElementRequest& request,
                                                            const IssueSink& issue) const {
    const SlideElement& element = request.element;
    const StoreTarget& target = request.target;
    // Tested before anything else, so an element hidden on this target raises no issues for it.
    if (!element.isShown(target)) {
        return std::nullopt;
    }
    // The placement is held to its limits here too, so the arithmetic below stays finite even for
    // a caller that passes a raw one.
    const Placement placement = sanitized(request.placement);
    const double W = request.W;
    const double H = request.H;

    Common common;
    // An infinite or NaN z gives way to the default, which keeps z values comparable with one
    // another.
    common.z = element.z && std::isfinite(*element.z) ? *element.z : request.defaultZ;
    common.opacity = within(element.opacity, 0, 1).value_or(1);
    common.shadowStyle = heldInRange(element.shadowStyle);
    // An explicit flag wins either way. Without one, merely having a shadow style turns the shadow
    // on.
    common.shadow = element.shadow.value_or(common.shadowStyle.has_value());
    common.w = W * placement.width;
    // Written as >= 0 so that NaN fails the test along with negative values, leaving the blur at
    // 0. The cap is half the element's width: at w 400 a blur of 0.9 gives 200 pixels.
    if (element.blur && *element.blur >= 0) {
        common.blur = common.w * std::min(*element.blur, 0.5);
    }
    const double w = common.w;
    const std::optional<double> aspect = within(element.aspect, minimumAspect, maximumAspect);
    // A height in the placement wins and is a fraction of the canvas height; otherwise the
    // element's aspect applies, then the kind's own. With w 300, no aspect and a fallback of 0.6
    // the result is 180, but a placement height of 0.25 on a canvas 2000 high gives 500 whatever
    // the aspect says. Text, devices and components don't use this.
    const auto placedHeight = [&](double fallbackAspect) {
        return placement.height ? H * *placement.height : w * aspect.value_or(fallbackAspect);
    };

    switch (element.kind) {
        case SlideElement::Kind::text: {
            const std::optional<std::string> text =
                element.text ? element.text->resolve(request.locale) : std::nullopt;
            if (!text || text->empty()) {
                return std::nullopt;
            }
            // Reaching this line means resolve found some text, so if the locale itself has none,
            // what is shown comes from a fallback.
            if (!element.text->has(request.locale)) {
                issue(Issue::Severity::warning, "text.missing-locale",
                      "Text " + element.id + " has no " + request.locale +
                          " text; using a fallback.");
            }
            TextSpec spec =
                request.context.spec(element.role.value_or(TextRole::subhead), *text, element.color,
                                     element.align.value_or(TextAlign::center), element.style);
            // On a text element only a solid fill has an effect: it becomes the block behind the
            // words. The text colour is then derived from the block, unless the element names its
            // own, which is kept even if it reads poorly.
            if (const auto block = solidColor(element.fill)) {
                spec.block = block;
                if (!element.color) {
                    spec.color = TextLayout::onColor(*block);
                }
            }
            ElementLayout layout = textElement(element.id, "Text", request.owner, spec, placement,
                                               common.z, common.opacity, common.shadow, W, H);
            layout.isManual = request.manual;
            // textElement was told whether there is a shadow but not its style, so the style's
            // reach and its part of the key are added here. Taking the larger bleed keeps whatever
            // margin the text already needed.
            if (common.shadowStyle) {
                layout.bleed = std::max(layout.bleed, common.bleed(layout.frame.height(), 0));
                layout.contentKey += common.suffix();
            }
            return styled(std::move(layout), element, common);
        }

        case SlideElement::Kind::image: {
            if (!element.image) {
                return std::nullopt;
            }
            const std::filesystem::path url = request.root / *element.image;
            const std::optional<Size> size = ImageSizeCache::shared().size(url);
            // Without a size there is no aspect to derive a height from, so the element is dropped
            // rather than drawn as an empty box.
            if (!size) {
                issue(Issue::Severity::error, "image.missing",
                      "Image not found or unreadable: " + *element.image);
                return std::nullopt;
            }
            std::optional<CropRect> crop;
            Size pixels = *size;
            // The crop is in fractions of the image, and the height follows the cropped part
            // rather than the whole file. A 1000 × 2000 image cropped to its full width and half
            // its height counts as 1000 × 1000, so the element is square by default.
            if (element.crop) {
                crop = element.crop->clamped();
                pixels = Size{crop->width * size->width, crop->height * size->height};
            }
            // The floor of 1 on the width keeps an extremely narrow crop from causing a division
            // by zero.
            const double h = placedHeight(pixels.height / std::max(pixels.width, 1.0));
            // The radius is a fraction of the shorter side, and 0.5 already rounds that side
            // completely. At 400 × 200 the default gives 36 pixels, and a fraction of 0.9 is cut
            // to 100.
            const double cornerRadius =
                std::min(w, h) *
                (element.cornerRadius ? std::min(*element.cornerRadius, 0.5) : 0.18);

            ElementLayout layout =
                placedBox(request, placement, common, ElementLayout::Kind::image, "Image", h);
            layout.content = ImageSpec{
                .path = url.string(),
                .crop = crop,
                .mask = element.mask,
                .cornerRadius = cornerRadius,
                .blur = common.blur,
            };
            layout.bleed = common.bleed(h, 2.0);
            const std::string cropPart = crop ? number(crop->x) + "," + number(crop->y) + "," +
                                                    number(crop->width) + "," + number(crop->height)
                                              : "-";
            const std::string maskPart =
                element.mask ? std::string(enumName(*element.mask)) : std::string("-");
            // A new ImageSpec field that changes the picture has to be added to this key as well,
            // or two different pictures would share one.
            layout.contentKey = "image|" + url.string() + "|" + cropPart + "|" + maskPart + "|" +
                                number(cornerRadius) + "|b" + number(common.blur) + "|" +
                                number(w) + "x" + number(h) + common.suffix();
            return styled(std::move(layout), element, common);
        }

        case SlideElement::Kind::device: {
            if (!element.device) {
                return std::nullopt;
            }
            // Flattening for the platform comes first, so that the values it settles on are the
            // ones held in range.
            const DeviceSlot slot = sanitized(element.device->flattened(target.platform));
            const auto resolved = resolveDevice(slot, request.root, target, request.locale, issue);
            if (!resolved) {
                return std::nullopt;
            }
            const double bodyAspect =
                DeviceRenderer(resolved->frame, Finish::named(resolved->finish)).bodyAspect();
            // A body aspect is width over height, the reverse of an element's aspect, hence the
            // division: an aspect of 0.5 at w 400 gives a height of 800. The placement's own
            // height is not consulted, so the body keeps its proportions.
            const double h = w / bodyAspect;
            ElementLayout layout = deviceElement(
                {
                    .id = element.id,
                    .label = "Device",
                    .owner = request.owner,
                    .resolved = *resolved,
                    .slot = slot,
                    .body = Rect(W * placement.x - w / 2, H * placement.y - h / 2, w, h),
                    .rotation = placement.rotation.value_or(slot.rotation.value_or(0)),
                    .manual = request.manual,
                    .z = common.z,
                    .opacity = common.opacity,
                    .W = W,
                    .H = H,
                },
                issue);
            layout.placement = placement;
            // An unset flag doesn't equal false, so it leaves the shadow as deviceElement set it.
            // deviceElement also built the key, which is why the change is appended to it.
            if (element.shadow == false) {
                layout.shadow = false;
                layout.contentKey += "|noshadow";
            } else if (common.shadowStyle) {
                // The bleed never falls below a fifth of the device's width here, even for a
                // small, tight shadow style.
                layout.shadowStyle = common.shadowStyle;
                layout.bleed = std::max(0.2 * w, common.bleed(h, 0));
                layout.contentKey += common.suffix();
            }
            // styled isn't used for devices, because it would overwrite deviceElement's shadow
            // style even when the element has none to put in its place.
            layout.blend = blendOf(element);
            return layout;
        }

        case SlideElement::Kind::symbol: {
            if (!element.symbol || element.symbol->empty()) {
                return std::nullopt;
            }
            const std::string& name = *element.symbol;
            if (!Symbols::exists(name)) {
                issue(Issue::Severity::error, "symbol.unknown",
                      name + " isn't an SF Symbol name Kelto knows.");
                return std::nullopt;
            }
            // This is a warning only: the symbol is still laid out for Android.
            if (target.platform == Platform::android) {
                issue(Issue::Severity::warning, "symbol.license", symbolLicenseMessage);
            }
            const double h = placedHeight(1.0);
            const RGBColor colour = element.color.value_or(request.context.theme.accent);
            ElementLayout layout =
                placedBox(request, placement, common, ElementLayout::Kind::symbol, "Icon", h);
            layout.content = ElementLayout::SymbolContent{.name = name, .color = colour};
            layout.bleed = common.bleed(h, 0.05 * w);
            layout.contentKey = "symbol|" + name + "|" + colour.hex() + "|" + number(w) + "x" +
                                number(h) + common.suffix();
            return styled(std::move(layout), element, common);
        }

        case SlideElement::Kind::shape: {
            const ShapeKind kind = element.shape.value_or(ShapeKind::roundedRectangle);
            double natural = naturalAspect(kind);
            // The outline's own box sets the natural aspect, so the data has to be parsed here,
            // before the height is known. Data that can't be parsed drops the element and passes
            // the parser's message on.
            if (kind == ShapeKind::path) {
                if (!element.path || element.path->empty()) {
                    issue(Issue::Severity::error, "shape.path",
                          "Shape " + element.id + " is a path but has no path data.");
                    return std::nullopt;
                }
                try {
                    // The tight box, curve extremes included: the painter maps
                    // exactly this box onto the element, so the outline fills it.
                    const Rect box = SVGPath::parse(*element.path).boundingBox();
                    const double width = box.isNull() ? 0 : box.width();
                    const double height = box.isNull() ? 0 : box.height();
                    // A path 100 wide and 50 high gives 0.5. A vertical line has no width, so 50 /
                    // 0.001 = 50000 is cut to 1000, and an empty box ends at 0.001. The fallback
                    // of 1 is left for a ratio that comes out as NaN.
                    natural = within(height / std::max(width, 0.001), minimumAspect, maximumAspect)
                                  .value_or(1.0);
                } catch (const KeltoError& error) {
                    issue(Issue::Severity::error, "shape.path",
                          "Shape " + element.id + ": " + error.what());
                    return std::nullopt;
                }
            }
            const double h = placedHeight(natural);
            const std::optional<double> strokeFraction =
                within(element.strokeWidth, 0, maximumStrokeWidth);

            ShapeSpec spec;
            spec.kind = kind;
            spec.blur = common.blur;
            // An arrow is painted with its stroke alone. Its colour is the element's stroke, else
            // a solid fill, else the theme's accent, and spec.fill stays unset.
            if (kind == ShapeKind::arrow) {
                spec.stroke = element.stroke
                                  ? element.stroke
                                  : solidColor(element.fill).value_or(request.context.theme.accent);
                spec.strokeWidth = w * strokeFraction.value_or(0.06);
                spec.cornerRadius = 0;
            } else {
                // A shape with neither fill nor stroke would be invisible, so it gets the accent
                // as its fill. One with only a stroke stays an unfilled outline.
                if (element.fill) {
                    spec.fill = element.fill->resolved(request.root);
                } else if (!element.stroke) {
                    spec.fill = Fill{Fill::Solid{request.context.theme.accent}};
                }
                spec.stroke = element.stroke;
                spec.strokeWidth = w * strokeFraction.value_or(0.02);
                // A negative fraction is kept; painters draw it as square corners.
                spec.cornerRadius =
                    std::min(w, h) *
                    (element.cornerRadius ? std::min(*element.cornerRadius, 0.5) : 0.18);
            }
            if (kind == ShapeKind::path) {
                spec.pathData = element.path;
            }

            ElementLayout layout =
                placedBox(request, placement, common, ElementLayout::Kind::shape, "Shape", h);
            layout.bleed = common.bleed(h, 2.0);
            // Colours, stroke, radius, blur and size are all read from the finished spec, so it
            // has to be complete before this line.
            std::string key = "shape|" + std::string(enumName(kind)) + "|" +
                              (spec.fill ? encodeCanonicalJSON(*spec.fill, JSONLayout::compact)
                                         : std::string("-")) +
                              "|" + (spec.stroke ? spec.stroke->hex() : std::string("-")) + "|" +
                              number(spec.strokeWidth) + "|" + number(spec.cornerRadius) + "|b" +
                              number(spec.blur) + "|" + number(w) + "x" + number(h) +
                              common.suffix();
            if (spec.pathData) {
                key += "|p" + *spec.pathData;
            }
            layout.contentKey = std::move(key);
            // The spec is moved only now, because the key above still reads its fill, stroke and
            // path data.
            layout.content = std::move(spec);
            return styled(std::move(layout), element, common);
        }

        case SlideElement::Kind::component: {
            if (!element.component) {
                return std::nullopt;
            }
            const ComponentSpec& component = *element.component;
            const std::string kindName(enumName(component.type));
            if (target.platform == Platform::android) {
                using enum ComponentSpec::Kind;
                // These kinds are still laid out on Android; the warning leaves hiding them to the
                // designer.
                if (component.type == rating || component.type == award ||
                    component.type == review) {
                    issue(Issue::Severity::warning, "play.performance-claim",
                          "Google Play doesn't allow ratings, rankings, awards or reviews in "
                          "store graphics. Hide this " +
                              kindName + " for Android.");
                }
                // A notification is flagged unless it has an image, even if it names no symbol.
                // Other kinds are flagged only when they name one.
                if (component.type == notification ? !component.image
                                                   : component.symbol.has_value()) {
                    issue(Issue::Severity::warning, "symbol.license", symbolLicenseMessage);
                }
            }
            // Unlike an image element, a component with a missing image goes on to be laid out,
            // with the error reported beside it.
            if (component.image &&
                !ImageSizeCache::shared().size(request.root / *component.image)) {
                issue(Issue::Severity::error, "image.missing",
                      "Image not found or unreadable: " + *component.image);
            }
            const StyleContext& context = request.context;
            const ComponentDrawing drawing =
                ComponentLayout::make(typesetter(), component, context.theme, context.fg,
                                      context.muted, request.locale, request.root);
            // The drawing decides the height from the width, so neither the placement's height nor
            // the element's aspect counts for a component.
            const double h = drawing.height(w);

            ElementLayout layout =
                placedBox(request, placement, common, ElementLayout::Kind::component,
                          std::string(ComponentSpec::label(component.type)), h);
            layout.bleed = common.bleed(h, 4.0);
            // The key describes the drawing rather than the component, so a theme or locale change
            // alters it exactly when it alters the drawn parts.
            layout.contentKey = "component|" +
                                canonicalJSON(drawingJSON(drawing), JSONLayout::compact) + "|" +
                                number(w) + common.suffix();
            layout.content = drawing;
            return styled(std::move(layout), element, common);
        }
    }
    // Each case above returns, so this is reached only by a kind value that none of them names.
    return std::nullopt;
}

}  // namespace kelto
