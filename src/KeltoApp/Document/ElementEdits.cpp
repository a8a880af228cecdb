/*
 * Builds the edits of a free element without touching one: each builder captures its values in a
 * closure that runs later on the element it is handed. Edits that replace a field go through
 * `setting`, and those that alter an optional part only where it exists go through `editingPart`.
 * The remaining ones have closures of their own, because their result depends on what the element
 * holds at that moment. Rounding and thresholds are applied while the edit is built.
 */
#include "KeltoApp/Document/ElementEdits.hpp"

#include <utility>

#include "KeltoApp/Document/Rounding.hpp"

namespace kelto::app::ElementEdits {

namespace {

// An edit that stores one value in one field.
template <typename Value>
ElementEdit setting(std::string label, std::optional<std::string> coalesce,
                    std::optional<Value> SlideElement::*field, std::optional<Value> value) {
    // The value is copied into the field, not moved, so the same edit can run more than once. A
    // value of none clears the field.
    return {std::move(label), std::move(coalesce),
            [field, value = std::move(value)](SlideElement& element) { element.*field = value; }};
}

// The controls' edits of an optional part: they change what is there and
// never make the part up.
template <typename Part>
ElementEdit editingPart(std::string label, std::optional<std::string> coalesce,
                        std::optional<Part> SlideElement::*field,
                        std::function<void(Part&)> change) {
    return {std::move(label), std::move(coalesce),
            [field, change = std::move(change)](SlideElement& element) {
                // Bound by reference, so that `change` works on the element's own part and not on
                // a copy.
                if (std::optional<Part>& part = element.*field) {
                    change(*part);
                }
            }};
}

}  // namespace

ElementEdit text(const std::string& locale, const std::string& text) {
    return {"Edit Text", "inline", [locale, text](SlideElement& element) {
                // Starts from the existing entries so that other locales survive: with "en" and
                // "de" present, an empty text for "de" leaves "en" alone. On an element without
                // text, an empty text still stores an empty field.
                LocalizedText changed = element.text.value_or(LocalizedText());
                if (text.empty()) {
                    changed.values.erase(locale);
                } else {
                    changed.values[locale] = text;
                }
                element.text = std::move(changed);
            }};
}

// None clears the field, leaving the element without a text of its own.
ElementEdit baseText(std::optional<LocalizedText> text) {
    return setting("Use Base Text", std::nullopt, &SlideElement::text, std::move(text));
}

ElementEdit role(TextRole role) {
    return setting("Change Text Style", std::nullopt, &SlideElement::role, std::optional(role));
}

ElementEdit align(TextAlign align) {
    return setting("Align Text", std::nullopt, &SlideElement::align, std::optional(align));
}

ElementEdit sticker(const std::optional<RGBColor>& color) {
    if (!color) {
        // `Fill` is spelled out because a bare `nullopt` gives the template no type to deduce.
        return setting<Fill>("Remove Sticker", std::nullopt, &SlideElement::fill, std::nullopt);
    }
    // The sticker lives in the same field that `fill` writes, but merges under its own word, so
    // the two kinds of change stay separate steps.
    return setting("Change Sticker", "sticker", &SlideElement::fill,
                   std::optional(Fill{Fill::Solid{*color}}));
}

ElementEdit textStyle(const std::string& label, std::function<void(TextStyle&)> change) {
    return {label, label, [change = std::move(change)](SlideElement& element) {
                // An element without a style hands `change` a blank one, unlike a device or
                // component, which is never created here.
                TextStyle style = element.style.value_or(TextStyle());
                change(style);
                element.style = style.isEmpty() ? std::nullopt : std::optional(std::move(style));
            }};
}

ElementEdit device(const std::string& label, std::function<void(DeviceSlot&)> change) {
    return editingPart(label, std::nullopt, &SlideElement::device, std::move(change));
}

ElementEdit imageShape(const std::optional<ShapeKind>& mask) {
    return setting("Change Image Shape", std::nullopt, &SlideElement::mask, mask);
}

ElementEdit image(const std::string& path) {
    return setting("Replace Image", std::nullopt, &SlideElement::image, std::optional(path));
}

ElementEdit pickedSymbol(const std::string& name) {
    return setting("Change Icon", std::nullopt, &SlideElement::symbol, std::optional(name));
}

ElementEdit typedSymbol(const std::string& name) {
    return setting("Change Icon", "symbol", &SlideElement::symbol, std::optional(name));
}

ElementEdit component(const std::string& label, const std::optional<std::string>& coalesce,
                      std::function<void(ComponentSpec&)> change) {
    return editingPart(label, coalesce, &SlideElement::component, std::move(change));
}

ElementEdit shape(ShapeKind kind) {
    return setting("Change Shape", std::nullopt, &SlideElement::shape, std::optional(kind));
}

ElementEdit path(const std::string& pathData) {
    return setting("Change Path", "path", &SlideElement::path, std::optional(pathData));
}

ElementEdit removeFill(const RGBColor& accent) {
    return {"Remove Fill", std::nullopt, [accent](SlideElement& element) {
                element.fill.reset();
                // Decided when the edit runs: an existing outline keeps its colour, and only a
                // missing one takes `accent`.
                if (!element.stroke) {
                    element.stroke = accent;
                }
            }};
}

ElementEdit fill(const Fill& fill) {
    return setting("Change Fill", "fill", &SlideElement::fill, std::optional(fill));
}

ElementEdit outline(const std::optional<RGBColor>& color) {
    if (!color) {
        return setting<RGBColor>("Remove Outline", std::nullopt, &SlideElement::stroke,
                                 std::nullopt);
    }
    return setting("Change Outline", "stroke", &SlideElement::stroke, color);
}

// Zero is stored like any other radius; no value removes this field.
ElementEdit corners(double radius) {
    return setting("Change Corners", "corners", &SlideElement::cornerRadius,
                   std::optional(roundedTo(radius, 2)));
}

ElementEdit height(double aspect) {
    return setting("Change Height", "aspect", &SlideElement::aspect,
                   std::optional(roundedTo(aspect, 2)));
}

ElementEdit color(const std::optional<RGBColor>& color) {
    if (!color) {
        return setting<RGBColor>("Reset Color", std::nullopt, &SlideElement::color, std::nullopt);
    }
    return setting("Change Color", "color", &SlideElement::color, color);
}

ElementEdit textColor(const std::optional<RGBColor>& color,
                      const std::optional<std::string>& coalesce) {
    return setting("Change Color", coalesce, &SlideElement::color, color);
}

ElementEdit opacity(double opacity) {
    // Anything above 0.995 would round to 1.00, so it counts as fully opaque: 0.997 clears the
    // field, while 0.874 stores 0.87.
    return setting("Change Opacity", "opacity", &SlideElement::opacity,
                   opacity > 0.995 ? std::nullopt : std::optional(roundedTo(opacity, 2)));
}

ElementEdit stores(const std::optional<Platform>& platform) {
    return setting("Change Stores", std::nullopt, &SlideElement::platforms,
                   platform ? std::optional(std::vector{*platform}) : std::nullopt);
}

bool hasShadow(const SlideElement& element) {
    // An explicit flag wins over the style: `shadow` set to false means no shadow even with a
    // style present. Without the flag, a style alone counts as a shadow.
    return element.shadow ? *element.shadow : element.shadowStyle.has_value();
}

ElementEdit shadow(bool on) {
    return {on ? "Add Shadow" : "Remove Shadow", std::nullopt, [on](SlideElement& element) {
                if (on) {
                    element.shadow = true;
                } else {
                    // Both must go, since `hasShadow` would still report a shadow from a leftover
                    // style. Turning it on leaves an existing style as it is.
                    element.shadow.reset();
                    element.shadowStyle.reset();
                }
            }};
}

bool castsDefaultShadow(const SlideElement& element) {
    // The field is optional, and an empty one differs from false, so both unset and true count as
    // casting.
    return element.shadow != false;
}

ElementEdit defaultShadow(bool on) {
    // `shadowStyle` is left alone, so a styled shadow comes back as it was when switched on again.
    return setting(on ? "Add Shadow" : "Remove Shadow", std::nullopt, &SlideElement::shadow,
                   on ? std::nullopt : std::optional(false));
}

ElementEdit shadowColor(const std::optional<RGBColor>& color) {
    return {"Change Shadow", "shadowColor", [color](SlideElement& element) {
                ShadowStyle style = element.shadowStyle.value_or(ShadowStyle());
                style.color = color;
                // An opacity already set is kept. Clearing the colour doesn't clear the opacity,
                // so a style that got 0.6 here stays stored with that opacity alone.
                if (color && !style.opacity) {
                    style.opacity = 0.6;
                }
                element.shadowStyle =
                    style == ShadowStyle() ? std::nullopt : std::optional(std::move(style));
            }};
}

ElementEdit blur(double blur) {
    // Negative values clear the field as well; 0.0124 is stored as 0.012.
    return setting("Change Blur", "blur", &SlideElement::blur,
                   blur < 0.002 ? std::nullopt : std::optional(roundedTo(blur, 3)));
}

ElementEdit blend(BlendMode mode) {
    return setting("Change Blend", std::nullopt, &SlideElement::blend,
                   mode == BlendMode::normal ? std::nullopt : std::optional(mode));
}

// `forward` only picks the label; the direction itself is already in the `z` the caller computed.
ElementEdit stackOrder(double z, bool forward) {
    return setting(forward ? "Bring Forward" : "Send Backward", std::nullopt, &SlideElement::z,
                   std::optional(roundedTo(z, 3)));
}

ElementEdit screenshot(std::function<void(DeviceSlot&)> change) {
    return device("Set Screenshot", std::move(change));
}

}  // namespace kelto::app::ElementEdits
