/*
 * Computes the whole layout of one slide for one target and locale: background, texts, device and
 * free elements, along with the issues found on the way. Every step works on a sanitized copy of
 * the slide, so absurd numbers from the project never reach the arithmetic. The order of steps
 * matters. With a safe area, the device is placed first and the text column takes the room beside
 * it; without one, the texts are fitted first and the device is placed by the height they use.
 * Font, highlight and contrast checks come last because they read the finished elements.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <utility>

#include "KeltoKit/Model/SpreadEditing.hpp"
#include "KeltoKit/Devices/DeviceGeometry.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Render/Fill/FillSampling.hpp"
#include "KeltoKit/Render/SlideLayoutEngine.hpp"
#include "KeltoKit/Render/TextLayout.hpp"

namespace kelto {

namespace {

// Far beyond any position or size a designer means (a spread's board runs
// from 0 to its number of slides), and far from where arithmetic on pixels
// loses its footing.
constexpr double positionLimit = 10'000;
constexpr double sizeLimit = 10'000;
// The scale stops short of 0, so a font size multiplied by it can't vanish.
constexpr double minimumScale = 0.01;
constexpr double maximumScale = 100;

// NaN has no meaning to keep: it becomes the bound nearest 0.
double within(double value, double lower, double upper) {
    if (std::isnan(value)) {
        return std::clamp(0.0, lower, upper);
    }
    return std::clamp(value, lower, upper);
}

// Absence is kept, so the defaults chosen later in layoutSlide still apply, and NaN is treated as
// absence. An infinity is cut to the nearer bound.
std::optional<double> within(const std::optional<double>& value, double lower, double upper) {
    if (!value || std::isnan(*value)) {
        return std::nullopt;
    }
    return std::clamp(*value, lower, upper);
}

// For values such as rotation that have no natural bound to clamp to: an infinity is dropped just
// as NaN is.
std::optional<double> finite(const std::optional<double>& value) {
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

// The lines the text was written with, counted as the typesetter counts
// them: a closing "\n" makes no line.
int writtenLines(const std::string& text) {
    // "a\nb" and "a\nb\n" both count as 2, while an empty text and a lone "\n" count as 1.
    int lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && i + 1 < text.size()) {
            ++lines;
        }
    }
    return lines;
}

// A text the slide stacks in its column. size is the measured extent at spec.size, so whoever
// changes one must measure the other again, as the shrink step in layoutSlide does.
struct AutoText {
    std::string id;
    std::string label;
    TextSpec spec;  // at the fitted size
    Size size;
    TextRole role = TextRole::headline;
    // Set only on targets with a safe area, and kept here so that later measuring applies the same
    // line limit.
    std::optional<int> maxLines;
};

// One of the slide's own texts before fitting. text is borrowed from the sanitized slide and is
// null when the slide has no such text; maxHeight is in pixels.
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

}  // namespace

// A NaN x or y becomes 0, whereas a NaN height, font scale or rotation becomes absent and leaves
// its default in force.
Placement SlideLayoutEngine::sanitized(const Placement& placement) {
    Placement result = placement;
    result.x = within(placement.x, -positionLimit, positionLimit);
    result.y = within(placement.y, -positionLimit, positionLimit);
    result.width = within(placement.width, 0, sizeLimit);
    result.height = within(placement.height, 0, sizeLimit);
    result.fontScale = within(placement.fontScale, minimumScale, maximumScale);
    result.rotation = finite(placement.rotation);
    return result;
}

SlideOverride SlideLayoutEngine::sanitized(const SlideOverride& slideOverride) {
    SlideOverride result = slideOverride;
    result.deviceWidth = within(slideOverride.deviceWidth, 0, sizeLimit);
    result.deviceOffsetY = within(slideOverride.deviceOffsetY, -positionLimit, positionLimit);
    result.headlineScale = within(slideOverride.headlineScale, minimumScale, maximumScale);
    if (result.placements) {
        // The override is already a copy, so its placements can be corrected in place.
        for (auto& [id, placement] : *result.placements) {
            placement = sanitized(placement);
        }
    }
    return result;
}

DeviceSlot SlideLayoutEngine::sanitized(const DeviceSlot& slot) {
    DeviceSlot result = slot;
    result.width = within(slot.width, 0, sizeLimit);
    result.offsetY = within(slot.offsetY, -positionLimit, positionLimit);
    result.rotation = finite(slot.rotation);
    return result;
}

// Covers the overrides of every target, the slide's device and the devices inside elements. The
// other element values stay raw, because freeElement holds them to range as it reads them.
Slide SlideLayoutEngine::sanitized(const Slide& slide) {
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
    // Dropping the cap means the text has none. A cap of minus infinity would otherwise win the
    // std::min in layoutSlide and ruin the font size.
    std::erase_if(result.textSizeCaps, [](const auto& cap) { return !std::isfinite(cap.second); });
    return result;
}

// The elements come back in the order they were added, not sorted. board is read only by the
// contrast check; frames are in this slide's own pixels with or without it.
SlideLayoutEngine::SlideResult SlideLayoutEngine::layoutSlide(
    const Slide& original, const Project& project, const std::filesystem::path& root,
    const StoreTarget& target, const std::string& locale, const std::optional<Board>& board) const {
    // Text pointers, element references and the issue sink below all refer to this copy, so it has
    // to live to the end of the function.
    const Slide slide = sanitized(original);
    SlideResult result;
    // The sink captures local variables by reference, so it is valid only during this call and
    // must not be stored.
    const IssueSink issue = [&](Issue::Severity severity, const std::string& code,
                                const std::string& message) {
        result.issues.emplace_back(severity, code, message, slide.id, target.id, locale);
    };
    const double W = target.width;
    const double H = target.height;
    // A safe area switches to the side-by-side layout, with texts and device next to each other
    // instead of stacked.
    const bool onCanvas = target.safeArea.has_value();
    const ElementOwner owner = ElementOwner::slide(slide.id);

    // Effective settings.
    Archetype archetype = slide.archetype;
    std::optional<double> deviceWidth;
    double deviceOffset = 0;
    // Tells an offset of 0 given in the override from no offset at all; the former has to beat the
    // device slot's own offset.
    bool deviceOffsetGiven = false;
    double headlineScale = 1;
    if (const auto found = slide.overrides.find(target.id); found != slide.overrides.end()) {
        const SlideOverride& slideOverride = found->second;
        archetype = slideOverride.archetype.value_or(archetype);
        deviceWidth = slideOverride.deviceWidth;
        deviceOffsetGiven = slideOverride.deviceOffsetY.has_value();
        deviceOffset = slideOverride.deviceOffsetY.value_or(0);
        headlineScale = slideOverride.headlineScale.value_or(1);
    }

    // Background.
    const Theme& theme = project.theme;
    Fill background = slide.background
                          ? *slide.background
                          : (slide.inverted ? theme.invertedBackground : theme.background);
    background = background.resolved(root);
    if (const auto* image = std::get_if<ImageFill>(&background.value)) {
        std::error_code error;
        // The error_code overload doesn't throw, so a path that can't be examined is reported as
        // missing. The layout goes on either way.
        if (!std::filesystem::exists(image->path, error)) {
            issue(Issue::Severity::error, "background.missing",
                  "Background image not found: " +
                      std::filesystem::path(image->path).filename().string());
        }
    }
    result.background = background;

    // Style.
    const StyleContext context =
        StyleContext::forSlide(theme, slide, target, locale,
                               headlineScale * (archetype == Archetype::textOnly ? 1.45 : 1), root);
    const double unit = context.unit;

    // Device.
    std::optional<DeviceSlot> slot;
    std::optional<ResolvedDevice> resolved;
    // Width over height. The 1 is only a placeholder, since the aspect is read solely where a
    // device was resolved.
    double aspect = 1;
    // archetype already includes the override, so a target switched to text only neither resolves
    // the device nor reports problems with it.
    if (archetype != Archetype::textOnly && slide.device) {
        slot = slide.device->flattened(target.platform);
        resolved = resolveDevice(*slot, root, target, locale, issue);
        // A resolved device always has a body of finite, positive aspect.
        if (resolved) {
            aspect = DeviceGeometry::bodyAspect(resolved->frame);
        }
    }
    std::optional<Placement> devicePlacement;
    if (const auto placed = Placement::effective("device", target, slide.overrides)) {
        devicePlacement = placed->placement;
    }
    // A fraction of the slide's height, where positive values move the device down. The target's
    // override comes first, then the slot, then 0.
    double deviceOffsetFraction = 0;
    if (deviceOffsetGiven) {
        deviceOffsetFraction = deviceOffset;
    } else if (slot && slot->offsetY) {
        deviceOffsetFraction = *slot->offsetY;
    }

    // Text column, and on a canvas the device beside it.
    Rect column(0.075 * W, 0, 0.85 * W, H);
    Rect canvasDevice;
    // Without a safe area only the column's left edge and width are used; its height and middle
    // matter just here, where the texts share the room.
    if (onCanvas) {
        const Rect safe = *target.safeArea;
        if (resolved) {
            if (devicePlacement) {
                const Placement& p = *devicePlacement;
                const double w = p.width * W;
                const double h = w / aspect;
                canvasDevice = Rect(p.x * W - w / 2, p.y * H - h / 2, w, h);
            } else {
                // A given width is a share of W, with the override ahead of the slot. It is turned
                // into a height and back again, so both routes end in the same width calculation.
                const std::optional<double> k = deviceWidth ? deviceWidth : slot->width;
                double h = 0;
                if (k) {
                    h = *k * W / aspect;
                } else {
                    h = resolved->frame.family == DeviceFamily::phone ? 0.84 * H : 0.78 * H;
                    // Caps a turned device's width at 0.6 of the safe area. With H 500, aspect 2
                    // and a safe width of 1000, a phone's 420 drops to 300, which makes it 600
                    // wide instead of 840.
                    if (resolved->frame.turn) {
                        h = std::min(h, 0.6 * safe.width() / aspect);
                    }
                }
                const double w = h * aspect;
                // For deviceTop the device stands on the left, otherwise on the right. In a safe
                // area from 0 to 1000 its right edge is at 420 in the first case and its left edge
                // at 580 in the second. The outer edge may go past the safe area.
                const double x = archetype == Archetype::deviceTop
                                     ? safe.maxX() - 0.58 * safe.width() - w
                                     : safe.minX() + 0.58 * safe.width();
                const double o = deviceOffsetFraction;
                canvasDevice = Rect(x, 0.5 * H + o * H - h / 2, w, h);
            }
        }
        const Rect inner(safe.minX() + 0.035 * safe.width(), safe.minY(),
                         safe.width() - 0.07 * safe.width(), safe.height());
        if (!resolved) {
            column = inner;
        } else if (archetype == Archetype::deviceTop) {
            double left = std::max(canvasDevice.maxX() + 0.045 * safe.width(), inner.minX());
            // The column keeps at least 36% of the inner width, even if that means overlapping a
            // wide device. With a safe area from 0 to 1000 the inner part runs from 35 to 965: a
            // device ending at 420 gives a left edge of 465, but one ending at 800 gives 630.2
            // rather than 845.
            left = std::min(left, inner.maxX() - 0.36 * inner.width());
            column = Rect(left, inner.minY(), inner.maxX() - left, inner.height());
        } else {
            double right = std::min(canvasDevice.minX() - 0.045 * safe.width(), inner.maxX());
            // The same minimum, mirrored for a device on the right: a device starting at 580 gives
            // a right edge of 535, and it never goes below 369.8 in that example.
            right = std::max(right, inner.minX() + 0.36 * inner.width());
            column = Rect(inner.minX(), inner.minY(), right - inner.minX(), inner.height());
        }
    }

    // Missing translations.
    const std::pair<const LocalizedText*, const char*> translated[] = {
        {&slide.headline, "Headline"},
        {slide.eyebrow ? &*slide.eyebrow : nullptr, "Eyebrow"},
        {slide.subhead ? &*slide.subhead : nullptr, "Subhead"},
    };
    // A text with no values in any language isn't a missing translation, so it is passed over.
    for (const auto& [text, label] : translated) {
        if (text != nullptr && !text->values.empty() && !text->has(locale)) {
            issue(Issue::Severity::warning, "text.missing-locale",
                  std::string(label) + " has no " + locale + " text; using a fallback.");
        }
    }

    // The texts the slide places itself.
    const double headlineHeight = onCanvas ? (resolved ? 0.62 : 0.7) * column.height()
                                           : (archetype == Archetype::textOnly ? 0.5 : 0.17) * H;
    // This is also the stacking order from top to bottom, and the empty-headline check below
    // relies on the headline being at index 1.
    const TextField fields[] = {
        {"eyebrow", "Eyebrow", TextRole::eyebrow, slide.eyebrow ? &*slide.eyebrow : nullptr,
         0.1 * unit},
        {"headline", "Headline", TextRole::headline, &slide.headline, headlineHeight},
        {"subhead", "Subhead", TextRole::subhead, slide.subhead ? &*slide.subhead : nullptr,
         onCanvas ? 0.34 * column.height() : 0.08 * H},
    };
    const auto resolvedText = [&](const TextField& field) -> std::optional<std::string> {
        return field.text != nullptr ? field.text->resolve(locale) : std::nullopt;
    };
    // Only creative targets may go without a headline unremarked.
    if (!target.isCreative()) {
        const std::optional<std::string> headline = resolvedText(fields[1]);
        if (!headline || headline->empty()) {
            issue(Issue::Severity::warning, "text.empty", "Headline is empty.");
        }
    }

    std::vector<ElementLayout> handPlaced;
    std::vector<AutoText> autoTexts;
    std::optional<double> headlineSize;
    const TextAlign align = onCanvas && resolved ? TextAlign::left : TextAlign::center;
    for (const TextField& field : fields) {
        const std::optional<std::string> text = resolvedText(field);
        if (!text || text->empty()) {
            continue;
        }
        const bool isHeadline = field.id == "headline";
        TextSpec spec = context.spec(field.role, *text, entry(slide.textColors, field.id), align,
                                     entry(slide.textStyles, field.id));
        // The cap goes in before placing and fitting, so a hand placement's font scale multiplies
        // the capped size and can exceed the cap.
        if (const auto cap = entry(slide.textSizeCaps, field.id)) {
            spec.size = std::min(spec.size, *cap);
        }
        // A hand-placed text skips fitting, takes no room in the stack and gets none of the
        // headline warnings below.
        if (const auto placed = Placement::effective(field.id, target, slide.overrides)) {
            handPlaced.push_back(textElement(field.id, field.label, owner, spec, placed->placement,
                                             1, 1, false, W, H));
            if (isHeadline) {
                headlineSize = spec.size * placed->placement.fontScale.value_or(1);
            }
            continue;
        }
        std::optional<int> maxLines;
        if (onCanvas) {
            // The written line breaks set the limit here: a headline written on two lines may take
            // 2, a subhead written on two may take 3. Elsewhere no limit is passed.
            maxLines = writtenLines(*text) + (field.role == TextRole::subhead ? 1 : 0);
        }
        // Taken after the cap, so a size lowered by the cap isn't reported below as shrinking.
        const double requested = spec.size;
        const TextLayout::Fitted fitted =
            TextLayout::fit(typesetter(), spec.text, TextLayout::Style::from(typesetter(), spec),
                            Size{column.width(), field.maxHeight}, 0.55, maxLines);
        spec.size = fitted.fontSize;
        autoTexts.push_back({field.id, field.label, spec, fitted.size, field.role, maxLines});
        if (!isHeadline) {
            continue;
        }
        headlineSize = fitted.fontSize;
        if (fitted.overflow) {
            issue(Issue::Severity::error, "text.overflow",
                  "Headline doesn't fit at the minimum size. Shorten it or allow more lines.");
        } else if (fitted.fontSize < 0.8 * requested) {
            // Reported below four fifths of the requested size: from 100 px, a result of 79 is
            // mentioned and 80 is not.
            issue(Issue::Severity::info, "text.shrunk",
                  "Headline shrank to " + wholeNumber(fitted.fontSize) +
                      "px to fit; shorter copy reads better in search.");
        }
        const int lines = fitted.lineCount;
        if (lines > 3) {
            issue(Issue::Severity::warning, "text.lines",
                  "Headline runs " + std::to_string(lines) + " lines; 2 reads best.");
        }
        // Independent of the warning above: a headline written on 2 lines that runs to 4 gets
        // both.
        if (const int written = writtenLines(*text); written < lines) {
            issue(Issue::Severity::warning, "text.wrap",
                  "Headline wraps to " + std::to_string(lines) + " lines in " + locale +
                      "; it was written as " + std::to_string(written) +
                      ". Shorten it or move the line break.");
        }
    }

    // On a canvas the texts share the column's height: the headline gives
    // way first, while it stays readable, then all of them together.
    const double gap = 0.026 * unit;
    const auto totalHeight = [&] {
        double total = 0;
        for (const AutoText& text : autoTexts) {
            total += text.size.height;
        }
        // size() is unsigned, so without this guard an empty list would wrap round to a huge
        // number of gaps. Two texts of 100 and 60 with a gap of 20 make 180.
        if (!autoTexts.empty()) {
            total += gap * static_cast<double>(autoTexts.size() - 1);
        }
        return total;
    };
    double total = totalHeight();
    if (onCanvas) {
        // The size down to which the headline shrinks alone. With unit 1000 and a minText of 20 it
        // is 2 × 40 = 80 pixels.
        const double floor = 2 * std::max(0.04 * unit, context.minText);
        // Takes 6% off the size and measures again at unlimited height, so that size holds the
        // real height at the new font size. The column width and line limit still apply.
        const auto shrink = [&](AutoText& text) {
            text.spec.size *= 0.94;
            const TextLayout::Fitted fitted = TextLayout::fit(
                typesetter(), text.spec.text, TextLayout::Style::from(typesetter(), text.spec),
                Size{column.width(), std::numeric_limits<double>::max()}, 1, text.maxLines);
            text.size = fitted.size;
            if (text.id == "headline") {
                headlineSize = text.spec.size;
            }
        };
        // Half a pixel of excess is tolerated. Fourteen passes bring a size down to about 0.42 of
        // its start; if the stack is still too tall then, it is used as it stands.
        for (int pass = 0; pass < 14 && total > column.height() + 0.5; ++pass) {
            const auto headline = std::ranges::find(autoTexts, "headline", &AutoText::id);
            // The test looks at the size after the step. With a floor of 80, a headline at 86 goes
            // to 80.84 alone, but one at 84 would reach 78.96, so all the texts shrink together
            // instead. The same happens when the headline is hand-placed and so not in the list.
            if (headline != autoTexts.end() && floor <= 0.94 * headline->spec.size) {
                shrink(*headline);
            } else {
                std::ranges::for_each(autoTexts, shrink);
            }
            total = totalHeight();
        }
    }

    double blockTop = 0;
    if (onCanvas) {
        // The stack is centred, so any height left over, or any excess, is split evenly between
        // top and bottom.
        blockTop = column.midY() - total / 2;
    } else {
        // With H 2000 and a stack 300 high, hero starts at 120, deviceTop at 1580 so that it ends
        // 120 above the bottom, and textOnly at 850.
        switch (archetype) {
            case Archetype::hero:
                blockTop = 0.06 * H;
                break;
            case Archetype::deviceTop:
                blockTop = H - 0.06 * H - total;
                break;
            case Archetype::textOnly:
                blockTop = (H - total) / 2;
                break;
        }
    }

    // The device.
    std::optional<ElementLayout> device;
    if (resolved) {
        Rect body;
        double rotation = 0;
        // A hand placement gives the body's centre and width. The height always follows from the
        // frame's aspect, and the slot's rotation applies unless the placement has its own.
        if (devicePlacement) {
            const Placement& p = *devicePlacement;
            const double w = p.width * W;
            const double h = w / aspect;
            body = Rect(p.x * W - w / 2, p.y * H - h / 2, w, h);
            rotation = p.rotation ? *p.rotation : slot->rotation.value_or(0);
        } else if (onCanvas) {
            body = canvasDevice;
            rotation = slot->rotation.value_or(0);
        } else {
            const DeviceFrame& frame = resolved->frame;
            const bool turned = frame.turn.has_value();
            // The default share of the slide's width. A turned frame gets the most, and a narrow
            // device on a wide target gets much less, since its height grows with its width. The
            // override and then the slot can replace any of these.
            double k = 0.8;
            if (turned) {
                k = 0.9;
            } else if (isWide(frame.family)) {
                k = 0.84;
            } else if (isWide(target.family)) {
                k = 0.56;
            }
            if (deviceWidth) {
                k = *deviceWidth;
            } else if (slot->width) {
                k = *slot->width;
            }
            const double w = k * W;
            const double h = w / aspect;
            const double margin = 0.035 * H;
            const double o = deviceOffsetFraction * H;
            double y = 0;
            // With H 2000, a stack of 300 and thus a margin of 70, an upright hero device starts
            // at 120 + 300 + 70 = 490. For deviceTop it ends 70 above the texts, so one 1000 high
            // starts at 1580 - 70 - 1000 = 510. Its height isn't limited, so it can run off the
            // slide.
            if (!turned) {
                y = archetype == Archetype::hero ? 0.06 * H + total + margin
                                                 : blockTop - margin - h;
            } else {
                // A turned device is centred in the room the texts leave. With the same numbers
                // the hero band runs from 490 to 2000, and a device 1000 high starts at 490 + 255
                // = 745.
                const double bandTop = archetype == Archetype::hero ? 0.06 * H + total + margin : 0;
                const double bandBottom = archetype == Archetype::hero ? H : blockTop - margin;
                y = bandTop + (bandBottom - bandTop - h) / 2;
            }
            // The offset is added last, so it shifts the device from its computed place and leaves
            // the texts where they are.
            body = Rect((W - w) / 2, y + o, w, h);
            rotation = slot->rotation.value_or(0);
        }
        device = deviceElement(
            DevicePlacement::DeviceElementRequest{.id = "device",
                                                  .label = "Device",
                                                  .owner = owner,
                                                  .resolved = *resolved,
                                                  .slot = *slot,
                                                  .body = body,
                                                  .rotation = rotation,
                                                  .manual = devicePlacement.has_value(),
                                                  .z = 0,
                                                  .opacity = 1,
                                                  .W = W,
                                                  .H = H},
            issue);
        // Left unset when no device was resolved.
        result.frameID = resolved->frame.id;
    }

    // The automatically placed texts, stacked from the block's top.
    std::vector<ElementLayout> placedTexts;
    double y = blockTop;
    for (const AutoText& text : autoTexts) {
        const Rect frame(column.minX(), y, column.width(), text.size.height);
        y += text.size.height + gap;
        // The size the text would have unfitted, so that switching it to a
        // hand placement keeps its place and size.
        const double base = context
                                .spec(text.role, text.spec.text, std::nullopt, TextAlign::center,
                                      entry(slide.textStyles, text.id))
                                .size;
        // isManual stays at its default, although the element gets a full placement that describes
        // where the automatic layout put it.
        ElementLayout element;
        element.id = text.id;
        element.owner = owner;
        element.kind = ElementLayout::Kind::text;
        element.label = text.label;
        element.frame = frame;
        element.z = 1;
        element.placement.x = frame.midX() / W;
        element.placement.y = frame.midY() / H;
        element.placement.width = column.width() / W;
        // A text fitted from 100 down to 80 records a scale of 0.8. The size without a cap is the
        // base, so the scale carries the cap's effect as well. A zero or infinite base leaves the
        // scale unset.
        if (base > 0 && std::isfinite(base)) {
            element.placement.fontScale = text.spec.size / base;
        }
        element.bleed = 0.3 * text.spec.size;
        element.contentKey = textKey(text.spec, column.width(), 1, false);
        element.content = text.spec;
        placedTexts.push_back(std::move(element));
    }

    std::vector<ElementLayout>& elements = result.elements;
    // The order of insertion isn't the layering, which z carries: the device has 0, the slide's
    // own texts have 1, and free elements start at 2 unless they set their own.
    elements = std::move(handPlaced);
    if (device) {
        elements.push_back(std::move(*device));
    }
    std::ranges::move(placedTexts, std::back_inserter(elements));

    // Free elements.
    for (std::size_t index = 0; index < slide.elements.size(); ++index) {
        const SlideElement& element = slide.elements[index];
        const auto placed = Placement::effective(element.id, target, slide.overrides);
        // The small step per index keeps elements in list order: the first gets z 2, the fourth
        // 2.003. manual records whether the placement came from an override or is the element's
        // default.
        FreeElementRequest request{
            .element = element,
            .placement = placed ? placed->placement : sanitized(defaultPlacement(element)),
            .manual = placed.has_value(),
            .owner = owner,
            .defaultZ = 2 + 0.001 * static_cast<double>(index),
            .context = context,
            .root = root,
            .target = target,
            .locale = locale,
            .W = W,
            .H = H,
        };
        // An element that is hidden or can't be drawn yields nothing and is left out; the rest of
        // the slide is unaffected.
        if (auto laidOut = freeElement(request, issue)) {
            elements.push_back(std::move(*laidOut));
        }
    }

    // Runs once the free elements are in, so that their texts are covered too.
    fontIssues(elements, root, issue);

    // What lies behind each text, and whether its marks stay on their lines.
    for (const ElementLayout& element : elements) {
        const auto* spec = std::get_if<TextSpec>(&element.content);
        if (element.kind != ElementLayout::Kind::text || element.decorative || spec == nullptr) {
            continue;
        }
        if (marksCollide(*spec, element.frame.width())) {
            // Added directly rather than through the sink, which has no way to pass on the
            // element's uid.
            result.issues.emplace_back(
                Issue::Severity::warning, "text.marks",
                element.label +
                    ": a highlight block covers part of the line next to it. Make the setup "
                    "line smaller ({0.7} at its start) or raise lineHeight in its text style.",
                slide.id, target.id, locale, element.uid());
        }
        std::optional<RGBColor> behind;
        // The nearest thing behind the letters decides: their block first, then an outline, then
        // the spread's shared fill, and finally the slide's background. Images, devices and other
        // elements underneath are not considered.
        if (spec->block) {
            behind = spec->block;
        } else if (spec->emphasisStyle == EmphasisStyle::sticker) {
            // A sticker-style text gets no contrast check at all, unless it has a block, which is
            // handled first.
            continue;
        } else if (spec->effect && spec->effect->outline) {
            behind = spec->effect->outline;
        } else if (board) {
            // The text's centre is converted to a position across the whole board: at 0.5 on the
            // slide with index 2 of 4 it is 2.5 / 4 = 0.625. A count below 1 is read as 1, which
            // avoids dividing by zero. Only this one point is sampled, so a fill that varies under
            // the text is judged by its middle.
            const double count = std::max(board->count, 1);
            behind = FillSampling::sample(board->fill, (element.frame.midX() / W + board->index) / count,
                                        element.frame.midY() / H, Size{W * count, H});
        } else {
            behind =
                FillSampling::sample(background, element.frame.midX() / W, element.frame.midY() / H, Size{W, H});
        }
        // This is the WCAG contrast ratio, lighter over darker, so it is at least 1 whichever of
        // the two is the text. White on black gives 1.05 / 0.05 = 21.
        const double a = spec->color.luminance();
        const double b = behind->luminance();
        const double ratio = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
        // Small text needs the stricter ratio: with unit 1000, anything under 60 pixels has to
        // reach 4.5 and larger text only 3.
        const double required = spec->size < 0.06 * unit ? 4.5 : 3.0;
        if (ratio < required) {
            std::optional<std::string> suggestion;
            // The suggestion is a variant of the text's own colour. When none is found, the
            // warning goes out without one.
            if (const auto adjusted = spec->color.adjusted(required, *behind)) {
                suggestion = adjusted->hex();
            }
            result.issues.emplace_back(Issue::Severity::warning, "text.contrast",
                                       element.label + " contrast is " + fixed(ratio, 1) +
                                           ":1 against the background behind it; aim for " +
                                           fixed(required, 1) + ":1.",
                                       slide.id, target.id, locale, element.uid(), suggestion);
        }
    }

    // Stays empty when the headline has no text to show. Otherwise it is the final size after
    // fitting and shrinking, or after the placement's font scale.
    result.headlineFontSize = headlineSize;
    return result;
}

}  // namespace kelto
