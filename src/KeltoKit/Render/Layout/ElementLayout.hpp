#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "KeltoKit/Devices/DeviceFrame.hpp"
#include "KeltoKit/Model/DeviceSlot.hpp"
#include "KeltoKit/Model/ElementEnums.hpp"
#include "KeltoKit/Model/Fill.hpp"
#include "KeltoKit/Model/Placement.hpp"
#include "KeltoKit/Model/RGBColor.hpp"
#include "KeltoKit/Model/TextStyle.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Render/Layout/ComponentDrawing.hpp"
#include "KeltoKit/Render/Text/TextSpec.hpp"

namespace kelto {

// An image element, fully resolved.
struct ImageSpec {
    std::string path;
    std::optional<CropRect> crop;   // fractions of the image
    std::optional<ShapeKind> mask;  // the shape the image is clipped to
    double cornerRadius = 0;        // canvas pixels, for a rounded-rectangle mask
    double blur = 0;                // canvas pixels; 0 for none

    bool operator==(const ImageSpec&) const = default;
};

// A shape element, fully resolved.
struct ShapeSpec {
    ShapeKind kind = ShapeKind::rectangle;
    std::optional<Fill> fill;
    std::optional<RGBColor> stroke;
    double strokeWidth = 0;   // canvas pixels
    double cornerRadius = 0;  // canvas pixels
    double blur = 0;          // canvas pixels; 0 for none
    std::optional<std::string> pathData;

    bool operator==(const ShapeSpec&) const = default;
};

// The slide or spread an element belongs to.
struct ElementOwner {
    enum class Kind { slide, spread };

    Kind kind = Kind::slide;
    std::string id;

    static ElementOwner slide(std::string id) { return {Kind::slide, std::move(id)}; }
    static ElementOwner spread(std::string id) { return {Kind::spread, std::move(id)}; }

    // "slide:<id>" or "spread:<id>".
    std::string key() const;

    bool operator==(const ElementOwner&) const = default;
};

// One positioned element of a laid-out board. Frames are canvas pixels,
// origin top-left, y down; rotation is degrees clockwise about the centre.
struct ElementLayout {
    enum class Kind { text, device, image, symbol, shape, component };

    struct DeviceContent {
        DeviceFrame frame;
        std::optional<std::string> finish;   // finish id
        std::optional<std::string> capture;  // path of the screenshot shown
        bool operator==(const DeviceContent&) const = default;
    };
    struct SymbolContent {
        std::string name;
        RGBColor color;
        bool operator==(const SymbolContent&) const = default;
    };
    using Content =
        std::variant<TextSpec, DeviceContent, ImageSpec, SymbolContent, ShapeSpec, ComponentDrawing>;

    std::string id;  // "eyebrow", "headline", "subhead", "device" or a free element's id
    ElementOwner owner;
    Kind kind = Kind::text;
    std::string label;  // display name used in issue messages
    Rect frame;
    double rotation = 0;
    Content content;
    double opacity = 1;
    bool shadow = false;
    double z = 0;  // lower values are painted first
    std::optional<ShadowStyle> shadowStyle;
    std::optional<BlendMode> blend;  // absent: normal
    bool decorative = false;         // skipped by the text-placement checks
    double fade = 1;                 // motion; 0.5 or below counts as not shown
    double drawScale = 1;            // motion; about the frame's centre
    bool isManual = false;           // positioned from a hand placement
    Placement placement;
    double bleed = 0;  // margin the layer image also covers
    std::string contentKey;
    bool incoming = false;  // belongs to the next scene of a motion hand-over

    // Names the element uniquely on a board and across a hand-over's two
    // scenes: "slide:a/headline", "spread:p/logo", "slide:a/headline~next".
    std::string uid() const;
    // The frame grown by `bleed`: exactly what the layer image covers.
    Rect layerRect() const;
    // A rectangle that surely holds the drawn layer, rotation and draw scale
    // included.
    Rect rotatedBounds() const;
    // The frame scaled by `drawScale` about its centre.
    Rect drawnFrame() const;

    bool operator==(const ElementLayout&) const = default;
};

// The rectangle scaled by `scale` about `centre`.
Rect scaledAbout(const Rect& rect, double scale, Point centre);

template <>
struct EnumNames<ElementLayout::Kind> {
    static constexpr std::string_view typeName = "Kind";
    static constexpr std::array values{
        std::pair{ElementLayout::Kind::text, std::string_view("text")},
        std::pair{ElementLayout::Kind::device, std::string_view("device")},
        std::pair{ElementLayout::Kind::image, std::string_view("image")},
        std::pair{ElementLayout::Kind::symbol, std::string_view("symbol")},
        std::pair{ElementLayout::Kind::shape, std::string_view("shape")},
        std::pair{ElementLayout::Kind::component, std::string_view("component")},
    };
};

}  // namespace kelto
