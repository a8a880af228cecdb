#pragma once

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "KeltoKit/Model/RGBColor.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Render/Text/TextSpec.hpp"

namespace kelto {

// A ready-made component laid out as drawing parts in its own unit space:
// origin top-left, y down. It has no pixel size of its own; painting scales
// it uniformly so that its width fills the element's frame.
struct ComponentDrawing {
    // A filled rounded rectangle with continuous corners.
    struct Card {
        Rect rect;
        double radius = 0;
        RGBColor color;
        bool operator==(const Card&) const = default;
    };
    // A text block laid out at the rect's width, top-aligned in the rect.
    struct Text {
        TextSpec spec;
        Rect rect;
        bool operator==(const Text&) const = default;
    };
    // Five stars in a row filling the rect's height; `value` (0 to 5) of them
    // in `color`, the rest in `empty`, a fractional star partly.
    struct Stars {
        Rect rect;
        double value = 0;
        RGBColor color;
        RGBColor empty;
        bool operator==(const Stars&) const = default;
    };
    // A symbol fitted into the rect, tinted.
    struct Symbol {
        std::string name;
        Rect rect;
        RGBColor color;
        bool operator==(const Symbol&) const = default;
    };
    // An image file stretched to the rect, clipped to a rounded rectangle.
    struct Image {
        std::string path;  // absolute
        Rect rect;
        double radius = 0;
        bool operator==(const Image&) const = default;
    };
    // A filled circle with a check mark.
    struct Check {
        Rect rect;
        RGBColor fill;
        RGBColor mark;
        bool operator==(const Check&) const = default;
    };
    // A laurel branch; `mirrored` is the right-hand one.
    struct Laurel {
        Rect rect;
        RGBColor color;
        bool mirrored = false;
        bool operator==(const Laurel&) const = default;
    };
    // The pointed tail of a speech bubble.
    struct Tail {
        Rect rect;
        RGBColor color;
        bool operator==(const Tail&) const = default;
    };

    using Part = std::variant<Card, Text, Stars, Symbol, Image, Check, Laurel, Tail>;

    Size size;                // natural size in component units
    std::vector<Part> parts;  // painted first to last; a card comes first

    // The height that keeps the drawing's aspect ratio at `width`.
    double height(double width) const {
        return size.height * width / std::max(size.width, 1.0);
    }

    bool operator==(const ComponentDrawing&) const = default;
};

}  // namespace kelto
