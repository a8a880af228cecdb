#pragma once

#include <functional>
#include <optional>
#include <string>

#include "KeltoKit/Model/ComponentSpec.hpp"
#include "KeltoKit/Model/DeviceSlot.hpp"
#include "KeltoKit/Model/ElementEnums.hpp"
#include "KeltoKit/Model/Fill.hpp"
#include "KeltoKit/Model/LocalizedText.hpp"
#include "KeltoKit/Model/RGBColor.hpp"
#include "KeltoKit/Model/SlideElement.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Model/TextStyle.hpp"

namespace kelto::app {

// One change of a free element as a control makes it: the undo step's name,
// the word that lets a run of the same change merge into one step (none for
// a step of its own), and the change itself. `ProjectModel::updateElement`
// finds the element and commits the change.
struct ElementEdit {
    std::string label;
    std::optional<std::string> coalesce;
    std::function<void(SlideElement&)> change;
};

// The edits of a free element that the inspector, inline editing and the
// model's own operations make, each with its label, coalescing word and the
// rule of what it stores. Sliders hand raw values: the rules round them, so
// a drag stores what the field shows. No edit adds a field for a value the
// layout already takes by default (full opacity, no blur, normal blend).
namespace ElementEdits {

// ---- Content ----

// The locale's entry of the element's text; an empty text removes the entry
// but keeps the field. "Edit Text", merging while typing.
ElementEdit text(const std::string& locale, const std::string& text);
// The base design's text, when a look stops owning it. "Use Base Text".
ElementEdit baseText(std::optional<LocalizedText> text);
ElementEdit role(TextRole role);
ElementEdit align(TextAlign align);
// A block of colour behind each line; none removes it ("Remove Sticker",
// never merged into the colour drag before it).
ElementEdit sticker(const std::optional<RGBColor>& color);
// The text style controls name their own step and merge under that name; a
// style left with nothing set is removed.
ElementEdit textStyle(const std::string& label, std::function<void(TextStyle&)> change);
// The controls of a free device; an element without a device is left alone.
ElementEdit device(const std::string& label, std::function<void(DeviceSlot&)> change);
// The shape an image is clipped to; none shows it uncropped.
ElementEdit imageShape(const std::optional<ShapeKind>& mask);
ElementEdit image(const std::string& path);
// A symbol picked in the grid (a step of its own) or typed (merging).
ElementEdit pickedSymbol(const std::string& name);
ElementEdit typedSymbol(const std::string& name);
// The component controls; an element without a component is left alone.
ElementEdit component(const std::string& label, const std::optional<std::string>& coalesce,
                      std::function<void(ComponentSpec&)> change);

// ---- Shape ----

ElementEdit shape(ShapeKind kind);
ElementEdit path(const std::string& pathData);
// No fill; a shape without an outline gets one in `accent`, so that it does
// not vanish.
ElementEdit removeFill(const RGBColor& accent);
ElementEdit fill(const Fill& fill);
// The outline colour; none removes the outline.
ElementEdit outline(const std::optional<RGBColor>& color);
// To the nearest 0.01.
ElementEdit corners(double radius);
ElementEdit height(double aspect);

// ---- Appearance ----

// The element's own colour; none returns to the default ("Reset Color").
ElementEdit color(const std::optional<RGBColor>& color);
// The text colour of a free text element, merging under the caller's word.
ElementEdit textColor(const std::optional<RGBColor>& color,
                      const std::optional<std::string>& coalesce);
// Above 0.995 the field is removed (fully opaque); else to the nearest 0.01.
ElementEdit opacity(double opacity);
// One store, or none for both.
ElementEdit stores(const std::optional<Platform>& platform);
// The switch of elements that cast no shadow unless asked: on sets `shadow`,
// off removes both `shadow` and `shadowStyle`.
ElementEdit shadow(bool on);
bool hasShadow(const SlideElement& element);
// The switch of elements that cast one by default (devices): on returns to
// the default, off turns it off explicitly.
ElementEdit defaultShadow(bool on);
bool castsDefaultShadow(const SlideElement& element);
// The shadow's colour; a new colour on a style without opacity gets 0.6, and
// a style left with nothing set is removed.
ElementEdit shadowColor(const std::optional<RGBColor>& color);
// Below 0.002 the field is removed; else to the nearest 0.001.
ElementEdit blur(double blur);
// "normal" removes the field.
ElementEdit blend(BlendMode mode);

// ---- The model's own ----

// The stacking value restack computes, to the nearest 0.001.
ElementEdit stackOrder(double z, bool forward);
// A change of the device's screenshot; an element without a device is left
// alone.
ElementEdit screenshot(std::function<void(DeviceSlot&)> change);

}  // namespace ElementEdits
}  // namespace kelto::app
