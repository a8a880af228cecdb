#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Model/ComponentSpec.hpp"
#include "KeltoKit/Model/DeviceSlot.hpp"
#include "KeltoKit/Model/ElementEnums.hpp"
#include "KeltoKit/Model/Fill.hpp"
#include "KeltoKit/Model/LocalizedText.hpp"
#include "KeltoKit/Model/RGBColor.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Model/TextStyle.hpp"

namespace kelto {

// One free element of a slide, spread or creative. Its position is not here:
// placements are kept per target under the element's id.
//
// One record serves all six kinds; the kind says which content field
// matters, and every other field applies to some kinds only. Nothing is
// defaulted, clamped or matched against the kind on reading: a text element
// may carry a device, and an opacity of 3 stays 3. The comments give what the
// layout does with an absent field.
struct SlideElement {
    enum class Kind { text, image, device, symbol, shape, component };

    std::string id;  // unique within its owner by convention; never checked
    Kind kind = Kind::text;
    std::optional<LocalizedText> text;  // light markup, as a slide's headline
    std::optional<TextRole> role;       // absent: subhead
    std::optional<RGBColor> color;      // letters or symbol; absent: from the role or accent
    std::optional<TextAlign> align;     // absent: center
    std::optional<std::string> image;   // package path
    std::optional<DeviceSlot> device;
    std::optional<std::string> symbol;  // a system symbol name
    std::optional<ShapeKind> shape;     // absent: rounded rectangle
    std::optional<ComponentSpec> component;
    std::optional<Fill> fill;                        // a shape's paint, or a block behind a text
    std::optional<RGBColor> stroke;                  // a shape's outline or an arrow's colour
    std::optional<double> strokeWidth;               // fraction of the element's width
    std::optional<double> cornerRadius;              // fraction of the shorter side, used up to 0.5
    std::optional<double> aspect;                    // height over width when no height is placed
    std::optional<double> opacity;                   // used clamped to 0...1
    std::optional<bool> shadow;                      // absent: only devices cast one
    std::optional<double> z;                         // absent: from the position in its list
    std::optional<std::vector<Platform>> platforms;  // absent: every platform
    std::optional<std::vector<std::string>> targets;  // target ids; absent: every target
    std::optional<TextStyle> style;                   // laid over the role's style last
    std::optional<ShadowStyle> shadowStyle;
    std::optional<CropRect> crop;     // the part of the image shown
    std::optional<ShapeKind> mask;    // clips the image
    std::optional<double> blur;       // fraction of the element's width, used up to 0.5
    std::optional<std::string> path;  // SVG path data of a path shape
    std::optional<BlendMode> blend;   // absent: normal
    std::optional<bool> decorative;   // texture that the text checks skip

    // Whether the element appears on `target`: both filters must let it
    // through, and an empty list lets nothing through.
    bool isShown(const StoreTarget& target) const;

    bool operator==(const SlideElement&) const = default;
};

template <>
struct EnumNames<SlideElement::Kind> {
    static constexpr std::string_view typeName = "Kind";
    static constexpr std::array values = {
        std::pair{SlideElement::Kind::text, std::string_view("text")},
        std::pair{SlideElement::Kind::image, std::string_view("image")},
        std::pair{SlideElement::Kind::device, std::string_view("device")},
        std::pair{SlideElement::Kind::symbol, std::string_view("symbol")},
        std::pair{SlideElement::Kind::shape, std::string_view("shape")},
        std::pair{SlideElement::Kind::component, std::string_view("component")},
    };
};

template <>
struct JSONCoding<SlideElement> {
    static SlideElement decode(const Decoder& decoder);
    static nlohmann::json encode(const SlideElement& element);
};

}  // namespace kelto
