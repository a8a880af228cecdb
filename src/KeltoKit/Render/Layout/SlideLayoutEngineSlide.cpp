#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <utility>

#include "KeltoKit/Devices/DeviceGeometry.hpp"
#include "KeltoKit/Model/SpreadEditing.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Render/Fill/FillSampling.hpp"
#include "KeltoKit/Render/Fill/ImageFillPainter.hpp"
#include "KeltoKit/Render/Layout/DevicePlacement.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutSteps.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"

namespace kelto {

namespace {

// Far beyond any position or size a designer means (a spread's board runs
// from 0 to its number of slides), and far from where arithmetic on pixels
// loses its footing.
constexpr double positionLimit = 10'000;
constexpr double sizeLimit = 10'000;
constexpr double minimumScale = 0.01;
constexpr double maximumScale = 100;

// NaN has no meaning to keep: it becomes the bound nearest 0.
double heldWithin(double value, double lower, double upper) {
    if (std::isnan(value)) {
        return std::clamp(0.0, lower, upper);
    }
    return std::clamp(value, lower, upper);
}

std::optional<double> finite(const std::optional<double>& value) {
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

// The lines the text was written with, counted as the typesetter counts
// them: a closing "\n" makes no line.
int writtenLines(const std::string& text) {
    int lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && i + 1 < text.size()) {
            ++lines;
        }
    }
    return lines;
}

struct AutoText {
    std::string id;
    std::string label;
    TextSpec spec;  // at the fitted size
    Size size;
    TextRole role = TextRole::headline;
    std::optional<int> maxLines;
    double maxHeight = 0;  // of the box it was fitted to
};

struct TextField {
    std::string id;
    std::string label;
    TextRole role;
    const LocalizedText* text;
    double maxHeight;
};

template <typename Value>
std::optional<Value> entry(const std::map<std::string, Value>& map, const std::string& key) {
    if (const auto found = map.find(key); found != map.end()) {
        return found->second;
    }
    return std::nullopt;
}

using DevicePlacement::ResolvedDevice;
using SlideLayoutSteps::Board;
using SlideLayoutSteps::FreeElementRequest;
using SlideLayoutSteps::StyleContext;

// Where the texts of a store slide stand; the device takes the rest.
enum class TextBlock { top, bottom, middle };

// The slide's geometry, in one place: first what sets the archetypes apart,
// then what they share on a store slide, on a creative canvas and in the
// texts the slide places itself.
struct ArchetypeGeometry {
    Archetype archetype;
    double headlineScale;  // times the type scale's headline size
    bool showsDevice;
    TextBlock textBlock;
    double headlineHeight;     // of the store slide's height: the most its headline may take
    bool deviceFirstOnCanvas;  // on a canvas, the device left of the texts
};

constexpr ArchetypeGeometry archetypeGeometries[] = {
    {.archetype = Archetype::hero,
     .headlineScale = 1,
     .showsDevice = true,
     .textBlock = TextBlock::top,
     .headlineHeight = 0.17,
     .deviceFirstOnCanvas = false},
    {.archetype = Archetype::deviceTop,
     .headlineScale = 1,
     .showsDevice = true,
     .textBlock = TextBlock::bottom,
     .headlineHeight = 0.17,
     .deviceFirstOnCanvas = true},
    // Text alone carries the slide, so it is louder and may take half of it.
    {.archetype = Archetype::textOnly,
     .headlineScale = 1.45,
     .showsDevice = false,
     .textBlock = TextBlock::middle,
     .headlineHeight = 0.5,
     .deviceFirstOnCanvas = false},
};

const ArchetypeGeometry& geometryOf(Archetype archetype) {
    const auto found =
        std::ranges::find(archetypeGeometries, archetype, &ArchetypeGeometry::archetype);
    return found != std::ranges::end(archetypeGeometries) ? *found : archetypeGeometries[0];
}

// A store slide, in fractions of its width W or its height H.
constexpr struct {
    double columnX = 0.075;       // of W: the text column's left edge
    double columnWidth = 0.85;    // of W
    double edgeMargin = 0.06;     // of H: from the slide's top or bottom edge to its texts
    double deviceGap = 0.035;     // of H: between the texts and the device
    double subheadHeight = 0.08;  // of H: the most the subhead may take
    // Device widths, of W, unless the slide or its slot sets one.
    double deviceWidth = 0.8;         // a phone on a phone
    double turnedDeviceWidth = 0.9;   // any device turned on its side
    double wideDeviceWidth = 0.84;    // a tablet or computer frame
    double deviceOnWideWidth = 0.56;  // a phone on a wider target
} storeSlideGeometry;

// A creative canvas, where the device stands beside the texts: fractions of
// the canvas height H, of the safe area's width Sw or of the text column.
constexpr struct {
    double phoneHeight = 0.84;       // of H, unless the slide or its slot sets a width
    double deviceHeight = 0.78;      // of H: any other device
    double turnedDeviceWidth = 0.6;  // of Sw: the widest a turned device may be
    double deviceEdge = 0.58;        // of Sw: from the texts' side of the safe area to the device
    double inset = 0.035;            // of Sw: the texts' margin on either side
    double deviceGap = 0.045;        // of Sw: between the device and the texts
    double leastColumn = 0.36;    // of the inset width: kept for the texts however big the device
    double headlineHeight = 0.7;  // of the column's height: the most the headline may take
    double headlineBesideDevice = 0.62;  // the same, with a device beside it
    double subheadHeight = 0.34;         // of the column's height
} canvasGeometry;

// The texts the slide places itself, in fractions of the type scale's unit.
constexpr struct {
    double eyebrowHeight = 0.1;   // the most the eyebrow may take
    double gap = 0.026;           // between stacked texts
    double leastFitScale = 0.55;  // of the requested size: the smallest fitting may go
    // On a canvas the texts shrink by this factor a pass at a time until
    // they share the column's height or the passes run out.
    double shrinkFactor = 0.94;
    int shrinkPasses = 14;
    double smallestText = 0.04;  // readable text; the headline stays twice that
} textGeometry;

// Settings of the slide on the target: the target's override over the slide.
struct EffectiveSettings {
    Archetype archetype = Archetype::hero;
    std::optional<double> deviceWidth;    // of W
    std::optional<double> deviceOffsetY;  // of H
    double headlineScale = 1;
};

EffectiveSettings effectiveSettings(const Slide& slide, const StoreTarget& target) {
    EffectiveSettings settings{.archetype = slide.archetype};
    if (const auto found = slide.overrides.find(target.id); found != slide.overrides.end()) {
        const SlideOverride& slideOverride = found->second;
        settings.archetype = slideOverride.archetype.value_or(settings.archetype);
        settings.deviceWidth = slideOverride.deviceWidth;
        settings.deviceOffsetY = slideOverride.deviceOffsetY;
        settings.headlineScale = slideOverride.headlineScale.value_or(1);
    }
    return settings;
}

// The slide's own fill or the theme's; an image fill's path made absolute.
Fill slideBackground(const Slide& slide, const Theme& theme, const std::filesystem::path& root,
                     const IssueSink& issue) {
    Fill background = slide.background
                          ? *slide.background
                          : (slide.inverted ? theme.invertedBackground : theme.background);
    background = background.resolved(root);
    if (const auto* image = std::get_if<ImageFill>(&background.value)) {
        // A moment of a recording is there when the recording is.
        if (!ImageFillPainter::fileVersion(image->path)) {
            issue(Issue::Severity::error, "background.missing",
                  "Background image not found: " +
                      echoed(std::filesystem::path(image->path).filename().string()));
        }
    }
    return background;
}

// The slide's device made drawable, with what the slide and the target's
// override say about where it goes.
struct SlideDevice {
    DeviceSlot slot;  // flattened for the target's platform
    ResolvedDevice resolved;
    double aspect = 1;                   // of the body, width over height: finite and positive
    std::optional<Placement> placement;  // the user's
    std::optional<double> width;         // of W: the override's, else the slot's
    double offsetY = 0;                  // of H: the override's, else the slot's
};

std::optional<SlideDevice> resolveSlideDevice(const DeviceCatalog& catalog, const Slide& slide,
                                              const EffectiveSettings& settings,
                                              const std::filesystem::path& root,
                                              const StoreTarget& target, const std::string& locale,
                                              const IssueSink& issue) {
    if (!slide.device) {
        return std::nullopt;
    }
    const DeviceSlot slot = slide.device->flattened(target.platform);
    std::optional<ResolvedDevice> resolved =
        DevicePlacement::resolveDevice(catalog, slot, root, target, locale, issue);
    if (!resolved) {
        return std::nullopt;
    }
    const double aspect = DeviceGeometry::bodyAspect(resolved->frame);
    std::optional<Placement> placement;
    if (const auto placed = Placement::effective("device", target, slide.overrides)) {
        placement = placed->placement;
    }
    double offsetY = 0;
    if (settings.deviceOffsetY) {
        offsetY = *settings.deviceOffsetY;
    } else if (slot.offsetY) {
        offsetY = *slot.offsetY;
    }
    return SlideDevice{.slot = slot,
                       .resolved = std::move(*resolved),
                       .aspect = aspect,
                       .placement = placement,
                       .width = settings.deviceWidth ? settings.deviceWidth : slot.width,
                       .offsetY = offsetY};
}

// The body as the user placed it: centred on the placement, as wide as it
// says, as tall as the body's aspect makes it.
Rect handPlacedBody(const Placement& p, double aspect, double W, double H) {
    const double w = p.width * W;
    const double h = w / aspect;
    return Rect(p.x * W - w / 2, p.y * H - h / 2, w, h);
}

// On a canvas the device is placed before the texts, which take the room
// left beside it.
Rect canvasDeviceBody(const SlideDevice& device, const ArchetypeGeometry& geometry,
                      const StoreTarget& target) {
    const double W = target.width;
    const double H = target.height;
    if (device.placement) {
        return handPlacedBody(*device.placement, device.aspect, W, H);
    }
    const Rect safe = *target.safeArea;
    const double aspect = device.aspect;
    double h = 0;
    if (device.width) {
        h = *device.width * W / aspect;
    } else {
        h = device.resolved.frame.family == DeviceFamily::phone ? canvasGeometry.phoneHeight * H
                                                                : canvasGeometry.deviceHeight * H;
        if (device.resolved.frame.turn) {
            h = std::min(h, canvasGeometry.turnedDeviceWidth * safe.width() / aspect);
        }
    }
    const double w = h * aspect;
    const double x = geometry.deviceFirstOnCanvas
                         ? safe.maxX() - canvasGeometry.deviceEdge * safe.width() - w
                         : safe.minX() + canvasGeometry.deviceEdge * safe.width();
    const double o = device.offsetY;
    return Rect(x, 0.5 * H + o * H - h / 2, w, h);
}

// The column the slide's own texts are fitted to and stacked in: across a
// store slide, or on a canvas the safe area beside the device.
Rect textColumn(const StoreTarget& target, const ArchetypeGeometry& geometry,
                const std::optional<Rect>& canvasDevice) {
    const double W = target.width;
    const double H = target.height;
    if (!target.safeArea) {
        return Rect(storeSlideGeometry.columnX * W, 0, storeSlideGeometry.columnWidth * W, H);
    }
    const Rect safe = *target.safeArea;
    const Rect inner(safe.minX() + canvasGeometry.inset * safe.width(), safe.minY(),
                     safe.width() - 2 * canvasGeometry.inset * safe.width(), safe.height());
    if (!canvasDevice) {
        return inner;
    }
    if (geometry.deviceFirstOnCanvas) {
        double left =
            std::max(canvasDevice->maxX() + canvasGeometry.deviceGap * safe.width(), inner.minX());
        left = std::min(left, inner.maxX() - canvasGeometry.leastColumn * inner.width());
        return Rect(left, inner.minY(), inner.maxX() - left, inner.height());
    }
    double right =
        std::min(canvasDevice->minX() - canvasGeometry.deviceGap * safe.width(), inner.maxX());
    right = std::max(right, inner.minX() + canvasGeometry.leastColumn * inner.width());
    return Rect(inner.minX(), inner.minY(), right - inner.minX(), inner.height());
}

void reportMissingTranslations(const Slide& slide, const std::string& locale,
                               const IssueSink& issue) {
    const std::pair<const LocalizedText*, const char*> translated[] = {
        {&slide.headline, "Headline"},
        {slide.eyebrow ? &*slide.eyebrow : nullptr, "Eyebrow"},
        {slide.subhead ? &*slide.subhead : nullptr, "Subhead"},
    };
    for (const auto& [text, label] : translated) {
        if (text != nullptr && !text->values.empty() && !text->has(locale)) {
            issue(Issue::Severity::warning, "text.missing-locale",
                  std::string(label) + " has no " + echoed(locale) + " text; using a fallback.");
        }
    }
}

// What a fitted headline tells its writer: that it overflowed or shrank,
// runs long, or wraps where it was not broken.
void reportHeadlineFit(const TextLayout::Fitted& fitted, double requested, const std::string& text,
                       const std::string& locale, const IssueSink& issue) {
    if (fitted.overflow) {
        issue(Issue::Severity::error, "text.overflow",
              "Headline doesn't fit at the minimum size. Shorten it or allow more lines.");
    } else if (fitted.fontSize < 0.8 * requested) {
        issue(Issue::Severity::info, "text.shrunk",
              "Headline shrank to " + wholeNumber(fitted.fontSize) +
                  "px to fit; shorter copy reads better in search.");
    }
    const int lines = fitted.lineCount;
    if (lines > 3) {
        issue(Issue::Severity::warning, "text.lines",
              "Headline runs " + std::to_string(lines) + " lines; 2 reads best.");
    }
    if (const int written = writtenLines(text); written < lines) {
        issue(Issue::Severity::warning, "text.wrap",
              "Headline wraps to " + std::to_string(lines) + " lines in " + echoed(locale) +
                  "; it was written as " + std::to_string(written) +
                  ". Shorten it or move the line break.");
    }
}

// The slide's own texts: those the user placed, laid out where they are,
// and the others fitted to the column.
struct SlideTexts {
    std::vector<ElementLayout> handPlaced;
    std::vector<AutoText> fitted;  // in stacking order
    std::optional<double> headlineSize;
};

struct TextRequest {
    const Slide& slide;
    const StoreTarget& target;
    const std::string& locale;
    const StyleContext& context;
    const Rect& column;
    const ElementOwner& owner;
    bool besideDevice = false;
};

// The eyebrow, headline and subhead with the most height each may take.
std::array<TextField, 3> textFields(const TextRequest& request, const ArchetypeGeometry& geometry) {
    const Slide& slide = request.slide;
    const double H = request.target.height;
    const double columnHeight = request.column.height();
    const bool onCanvas = request.target.safeArea.has_value();
    const double headlineShare =
        request.besideDevice ? canvasGeometry.headlineBesideDevice : canvasGeometry.headlineHeight;
    return {{
        {"eyebrow", "Eyebrow", TextRole::eyebrow, slide.eyebrow ? &*slide.eyebrow : nullptr,
         textGeometry.eyebrowHeight * request.context.unit},
        {"headline", "Headline", TextRole::headline, &slide.headline,
         onCanvas ? headlineShare * columnHeight : geometry.headlineHeight * H},
        {"subhead", "Subhead", TextRole::subhead, slide.subhead ? &*slide.subhead : nullptr,
         onCanvas ? canvasGeometry.subheadHeight * columnHeight
                  : storeSlideGeometry.subheadHeight * H},
    }};
}

SlideTexts fitTexts(const Typesetter& typesetter, const TextRequest& request,
                    const std::array<TextField, 3>& fields, const IssueSink& issue) {
    const Slide& slide = request.slide;
    const StoreTarget& target = request.target;
    const bool onCanvas = target.safeArea.has_value();
    const auto resolvedText = [&](const TextField& field) -> std::optional<std::string> {
        return field.text != nullptr ? field.text->resolve(request.locale) : std::nullopt;
    };
    if (!target.isCreative()) {
        const std::optional<std::string> headline = resolvedText(fields[1]);
        if (!headline || headline->empty()) {
            issue(Issue::Severity::warning, "text.empty", "Headline is empty.");
        }
    }

    SlideTexts result;
    // Beside a device the texts read from the edge they share with it.
    const TextAlign align = onCanvas && request.besideDevice ? TextAlign::left : TextAlign::center;
    for (const TextField& field : fields) {
        const std::optional<std::string> text = resolvedText(field);
        if (!text || text->empty()) {
            continue;
        }
        const bool isHeadline = field.id == "headline";
        TextSpec spec = request.context.spec(field.role, *text, entry(slide.textColors, field.id),
                                             align, entry(slide.textStyles, field.id));
        if (const auto cap = entry(slide.textSizeCaps, field.id)) {
            spec.size = std::min(spec.size, *cap);
        }
        if (const auto placed = Placement::effective(field.id, target, slide.overrides)) {
            result.handPlaced.push_back(SlideLayoutSteps::textElement(
                typesetter, field.id, field.label, request.owner, spec, placed->placement, 1, 1,
                false, target.width, target.height, issue));
            if (isHeadline) {
                result.headlineSize = spec.size * placed->placement.fontScale.value_or(1);
            }
            continue;
        }
        // A canvas keeps the lines as written, and lets a subhead wrap once.
        std::optional<int> maxLines;
        if (onCanvas) {
            maxLines = writtenLines(*text) + (field.role == TextRole::subhead ? 1 : 0);
        }
        const double requested = spec.size;
        const TextLayout::Fitted fitted = TextLayout::fit(
            typesetter, spec.text, TextLayout::Style::from(typesetter, spec),
            Size{request.column.width(), field.maxHeight}, textGeometry.leastFitScale, maxLines);
        spec.size = fitted.fontSize;
        result.fitted.push_back(
            {field.id, field.label, spec, fitted.size, field.role, maxLines, field.maxHeight});
        if (isHeadline) {
            result.headlineSize = fitted.fontSize;
            reportHeadlineFit(fitted, requested, *text, request.locale, issue);
        }
    }
    return result;
}

// The fitted texts one above the other, with gaps between them.
double stackHeight(const std::vector<AutoText>& fitted, double unit) {
    double total = 0;
    for (const AutoText& text : fitted) {
        total += text.size.height;
    }
    if (!fitted.empty()) {
        total += textGeometry.gap * unit * static_cast<double>(fitted.size() - 1);
    }
    return total;
}

// On a canvas the texts share the column's height: the headline gives way
// first, while it stays readable, then all of them together.
SlideTexts shareColumnHeight(SlideTexts slideTexts, const Typesetter& typesetter,
                             const StyleContext& context, const Rect& column) {
    std::vector<AutoText>& fitted = slideTexts.fitted;
    const double unit = context.unit;
    const double floor = 2 * std::max(textGeometry.smallestText * unit, context.minText);
    const auto shrink = [&](AutoText& text) {
        text.spec.size *= textGeometry.shrinkFactor;
        // Measured as far as it can matter: a text taller than the column
        // and its own box keeps shrinking and is then held to its box.
        const TextLayout::Fitted refitted = TextLayout::fit(
            typesetter, text.spec.text, TextLayout::Style::from(typesetter, text.spec),
            Size{column.width(), std::max(column.height(), text.maxHeight)}, 1, text.maxLines);
        text.size = refitted.size;
        if (text.id == "headline") {
            slideTexts.headlineSize = text.spec.size;
        }
    };
    // Half a pixel over is rounding, not a text too tall.
    double total = stackHeight(fitted, unit);
    for (int pass = 0; pass < textGeometry.shrinkPasses && total > column.height() + 0.5; ++pass) {
        const auto headline = std::ranges::find(fitted, "headline", &AutoText::id);
        if (headline != fitted.end() && floor <= textGeometry.shrinkFactor * headline->spec.size) {
            shrink(*headline);
        } else {
            std::ranges::for_each(fitted, shrink);
        }
        total = stackHeight(fitted, unit);
    }
    return slideTexts;
}

// A text that overflows its box is placed in the box and drawn as far as it
// reaches: the texts after it and the device keep their places, and a text
// far too long makes no layer taller than its box. A text that fits may pass
// its box by the half pixel fitting allows and the rounding up.
void holdToBoxes(std::vector<AutoText>& fitted) {
    for (AutoText& text : fitted) {
        text.size.height = std::min(text.size.height, std::ceil(text.maxHeight + 0.5));
    }
}

// Where the stacked texts, `total` high, begin.
double textBlockTop(const StoreTarget& target, const ArchetypeGeometry& geometry,
                    const Rect& column, double total) {
    const double H = target.height;
    if (target.safeArea) {
        return column.midY() - total / 2;
    }
    switch (geometry.textBlock) {
        case TextBlock::top:
            return storeSlideGeometry.edgeMargin * H;
        case TextBlock::bottom:
            return H - storeSlideGeometry.edgeMargin * H - total;
        case TextBlock::middle:
            return (H - total) / 2;
    }
    return 0;
}

// On a store slide the texts are placed first, and the device, centred
// across the slide, takes the height they leave.
Rect storeDeviceBody(const SlideDevice& device, const ArchetypeGeometry& geometry,
                     const StoreTarget& target, double blockTop, double total) {
    const double W = target.width;
    const double H = target.height;
    if (device.placement) {
        return handPlacedBody(*device.placement, device.aspect, W, H);
    }
    const DeviceFrame& frame = device.resolved.frame;
    const bool turned = frame.turn.has_value();
    double k = storeSlideGeometry.deviceWidth;
    if (turned) {
        k = storeSlideGeometry.turnedDeviceWidth;
    } else if (isWide(frame.family)) {
        k = storeSlideGeometry.wideDeviceWidth;
    } else if (isWide(target.family)) {
        k = storeSlideGeometry.deviceOnWideWidth;
    }
    if (device.width) {
        k = *device.width;
    }
    const double w = k * W;
    const double h = w / device.aspect;
    const double margin = storeSlideGeometry.deviceGap * H;
    const double o = device.offsetY * H;
    const bool belowTexts = geometry.textBlock == TextBlock::top;
    double y = 0;
    if (!turned) {
        y = belowTexts ? blockTop + total + margin : blockTop - margin - h;
    } else {
        // A turned device is short: it is centred in the room beside the texts.
        const double bandTop = belowTexts ? blockTop + total + margin : 0;
        const double bandBottom = belowTexts ? H : blockTop - margin;
        y = bandTop + (bandBottom - bandTop - h) / 2;
    }
    return Rect((W - w) / 2, y + o, w, h);
}

ElementLayout placeDevice(const DeviceCatalog& catalog, const SlideDevice& device, const Rect& body,
                          const StoreTarget& target, const ElementOwner& owner,
                          const IssueSink& issue) {
    const double slotRotation = device.slot.rotation.value_or(0);
    const double rotation =
        device.placement && device.placement->rotation ? *device.placement->rotation : slotRotation;
    return DevicePlacement::deviceElement(
        catalog,
        DevicePlacement::DeviceElementRequest{.id = "device",
                                              .label = "Device",
                                              .owner = owner,
                                              .resolved = device.resolved,
                                              .slot = device.slot,
                                              .body = body,
                                              .rotation = rotation,
                                              .manual = device.placement.has_value(),
                                              .z = 0,
                                              .opacity = 1,
                                              .canvasWidth = static_cast<double>(target.width),
                                              .canvasHeight = static_cast<double>(target.height)},
        issue);
}

// The fitted texts, stacked down the column from `blockTop`.
std::vector<ElementLayout> stackTexts(const std::vector<AutoText>& fitted, double blockTop,
                                      const TextRequest& request) {
    const double W = request.target.width;
    const double H = request.target.height;
    const Rect& column = request.column;
    const double gap = textGeometry.gap * request.context.unit;
    std::vector<ElementLayout> placed;
    double y = blockTop;
    for (const AutoText& text : fitted) {
        const Rect frame(column.minX(), y, column.width(), text.size.height);
        y += text.size.height + gap;
        // The size the text would have unfitted, so that switching it to a
        // hand placement keeps its place and size.
        const double base = request.context
                                .spec(text.role, text.spec.text, std::nullopt, TextAlign::center,
                                      entry(request.slide.textStyles, text.id))
                                .size;
        ElementLayout element;
        element.id = text.id;
        element.owner = request.owner;
        element.kind = ElementLayout::Kind::text;
        element.label = text.label;
        element.frame = frame;
        element.z = 1;
        element.placement.x = frame.midX() / W;
        element.placement.y = frame.midY() / H;
        element.placement.width = column.width() / W;
        if (base > 0 && std::isfinite(base)) {
            element.placement.fontScale = text.spec.size / base;
        }
        element.bleed = 0.3 * text.spec.size;
        element.contentKey = SlideLayoutSteps::textKey(text.spec, column.width(), 1, false);
        element.content = text.spec;
        placed.push_back(std::move(element));
    }
    return placed;
}

// The slide's free elements, above its own texts and device unless they
// set a z of their own.
std::vector<ElementLayout> freeElements(const SlideLayoutEngine& engine, const Slide& slide,
                                        const ElementOwner& owner, const StyleContext& context,
                                        const std::filesystem::path& root,
                                        const StoreTarget& target, const std::string& locale,
                                        const IssueSink& issue) {
    std::vector<ElementLayout> laidOut;
    for (std::size_t index = 0; index < slide.elements.size(); ++index) {
        const SlideElement& element = slide.elements[index];
        const auto placed = Placement::effective(element.id, target, slide.overrides);
        FreeElementRequest request{
            .element = element,
            .placement =
                placed ? placed->placement : SlideLayoutSteps::sanitized(defaultPlacement(element)),
            .manual = placed.has_value(),
            .owner = owner,
            .defaultZ = 2 + 0.001 * static_cast<double>(index),
            .context = context,
            .root = root,
            .target = target,
            .locale = locale,
            .canvasWidth = static_cast<double>(target.width),
            .canvasHeight = static_cast<double>(target.height),
        };
        if (auto layout = engine.freeElement(request, issue)) {
            laidOut.push_back(std::move(*layout));
        }
    }
    return laidOut;
}

// What lies behind the middle of a text: on a board, the
// spread's background at the slide's slice.
RGBColor colorBehind(const ElementLayout& element, const Fill& background,
                     const std::optional<Board>& board, const StoreTarget& target) {
    const double W = target.width;
    const double H = target.height;
    if (board) {
        const double count = std::max(board->count, 1);
        return FillSampling::sample(board->fill, (element.frame.midX() / W + board->index) / count,
                                    element.frame.midY() / H, Size{W * count, H});
    }
    return FillSampling::sample(background, element.frame.midX() / W, element.frame.midY() / H,
                                Size{W, H});
}

// Whether each text reads against what lies behind it, and whether its
// marks stay on their lines.
std::vector<Issue> textChecks(const Typesetter& typesetter,
                              const std::vector<ElementLayout>& elements, const Fill& background,
                              const std::optional<Board>& board, const StyleContext& context,
                              const std::string& slideID, const StoreTarget& target,
                              const std::string& locale) {
    std::vector<Issue> issues;
    for (const ElementLayout& element : elements) {
        const auto* spec = std::get_if<TextSpec>(&element.content);
        if (element.kind != ElementLayout::Kind::text || element.decorative || spec == nullptr) {
            continue;
        }
        if (TextLayout::marksCollide(typesetter, *spec, element.frame.width(),
                                     element.frame.height())) {
            issues.emplace_back(
                Issue::Severity::warning, "text.marks",
                element.label +
                    ": a highlight block covers part of the line next to it. Make the setup "
                    "line smaller ({0.7} at its start) or raise lineHeight in its text style.",
                slideID, target.id, locale, element.uid());
        }
        std::optional<RGBColor> behind;
        if (spec->block) {
            behind = spec->block;
        } else if (spec->emphasisStyle == EmphasisStyle::sticker) {
            continue;
        } else if (spec->effect && spec->effect->outline) {
            behind = spec->effect->outline;
        } else {
            behind = colorBehind(element, background, board, target);
        }
        const double ratio = spec->color.contrast(*behind);
        const double required = spec->size < 0.06 * context.unit ? 4.5 : 3.0;
        if (ratio < required) {
            std::optional<std::string> suggestion;
            if (const auto adjusted = spec->color.adjusted(required, *behind)) {
                suggestion = adjusted->hex();
            }
            issues.emplace_back(Issue::Severity::warning, "text.contrast",
                                element.label + " contrast is " + fixed(ratio, 1) +
                                    ":1 against the background behind it; aim for " +
                                    fixed(required, 1) + ":1.",
                                slideID, target.id, locale, element.uid(), suggestion);
        }
    }
    return issues;
}

}  // namespace

namespace SlideLayoutSteps {

Placement sanitized(const Placement& placement) {
    Placement result = placement;
    result.x = heldWithin(placement.x, -positionLimit, positionLimit);
    result.y = heldWithin(placement.y, -positionLimit, positionLimit);
    result.width = heldWithin(placement.width, 0, sizeLimit);
    result.height = within(placement.height, 0, sizeLimit);
    result.fontScale = within(placement.fontScale, minimumScale, maximumScale);
    result.rotation = finite(placement.rotation);
    return result;
}

SlideOverride sanitized(const SlideOverride& slideOverride) {
    SlideOverride result = slideOverride;
    result.deviceWidth = within(slideOverride.deviceWidth, 0, sizeLimit);
    result.deviceOffsetY = within(slideOverride.deviceOffsetY, -positionLimit, positionLimit);
    result.headlineScale = within(slideOverride.headlineScale, minimumScale, maximumScale);
    if (result.placements) {
        for (auto& [id, placement] : *result.placements) {
            placement = sanitized(placement);
        }
    }
    return result;
}

DeviceSlot sanitized(const DeviceSlot& slot) {
    DeviceSlot result = slot;
    result.width = within(slot.width, 0, sizeLimit);
    result.offsetY = within(slot.offsetY, -positionLimit, positionLimit);
    result.rotation = finite(slot.rotation);
    return result;
}

Slide sanitized(const Slide& slide) {
    Slide result = slide;
    for (auto& [target, slideOverride] : result.overrides) {
        slideOverride = sanitized(slideOverride);
    }
    if (result.device) {
        result.device = sanitized(*result.device);
    }
    for (SlideElement& element : result.elements) {
        if (element.device) {
            element.device = sanitized(*element.device);
        }
    }
    std::erase_if(result.textSizeCaps, [](const auto& cap) { return !std::isfinite(cap.second); });
    return result;
}

SlideResult layoutSlide(const SlideLayoutEngine& engine, const Slide& original,
                        const Project& project, const std::filesystem::path& root,
                        const StoreTarget& target, const std::string& locale,
                        const std::optional<Board>& board) {
    const Slide slide = sanitized(original);
    SlideResult result;
    const IssueSink issue = [&](Issue::Severity severity, const std::string& code,
                                const std::string& message) {
        result.issues.emplace_back(severity, code, message, slide.id, target.id, locale);
    };
    const ElementOwner owner = ElementOwner::slide(slide.id);

    const EffectiveSettings settings = effectiveSettings(slide, target);
    const ArchetypeGeometry& geometry = geometryOf(settings.archetype);
    result.background = slideBackground(slide, project.theme, root, issue);
    const StyleContext context =
        StyleContext::forSlide(project.theme, slide, target, locale,
                               settings.headlineScale * geometry.headlineScale, root);

    std::optional<SlideDevice> device;
    if (geometry.showsDevice) {
        device = resolveSlideDevice(engine.catalog(), slide, settings, root, target, locale, issue);
    }
    std::optional<Rect> canvasDevice;
    if (target.safeArea && device) {
        canvasDevice = canvasDeviceBody(*device, geometry, target);
    }
    const Rect column = textColumn(target, geometry, canvasDevice);

    reportMissingTranslations(slide, locale, issue);
    const TextRequest request{.slide = slide,
                              .target = target,
                              .locale = locale,
                              .context = context,
                              .column = column,
                              .owner = owner,
                              .besideDevice = device.has_value()};
    SlideTexts texts = fitTexts(engine.typesetter(), request, textFields(request, geometry), issue);
    if (target.safeArea) {
        texts = shareColumnHeight(std::move(texts), engine.typesetter(), context, column);
    }
    holdToBoxes(texts.fitted);
    const double total = stackHeight(texts.fitted, context.unit);
    const double blockTop = textBlockTop(target, geometry, column, total);

    std::vector<ElementLayout>& elements = result.elements;
    elements = std::move(texts.handPlaced);
    if (device) {
        const Rect body = canvasDevice
                              ? *canvasDevice
                              : storeDeviceBody(*device, geometry, target, blockTop, total);
        elements.push_back(placeDevice(engine.catalog(), *device, body, target, owner, issue));
        result.frameID = device->resolved.frame.id;
    }
    std::ranges::move(stackTexts(texts.fitted, blockTop, request), std::back_inserter(elements));
    std::ranges::move(freeElements(engine, slide, owner, context, root, target, locale, issue),
                      std::back_inserter(elements));

    fontIssues(engine.typesetter(), elements, root, issue);
    std::ranges::move(textChecks(engine.typesetter(), elements, result.background, board, context,
                                 slide.id, target, locale),
                      std::back_inserter(result.issues));
    result.headlineFontSize = texts.headlineSize;
    return result;
}

}  // namespace SlideLayoutSteps

}  // namespace kelto
