#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "KeltoKit/Coding/Decoder.hpp"

// The closed vocabularies of how a text or a drawn element looks. Each is
// written in JSON as its exact lower-case name; the tables of names list the
// cases in order and are read case-sensitively.
namespace kelto {

// Selects a text's size and default style.
enum class TextRole { eyebrow, headline, subhead, caption };

// Horizontal alignment of a text's lines within its box.
enum class TextAlign { left, center, right };

// The outline of a shape element or of an image mask.
enum class ShapeKind {
    rectangle,
    roundedRectangle,  // corners of continuous curvature
    capsule,           // corner radius half the shorter side
    circle,            // the ellipse that fills the box
    arrow,             // curved, from the bottom-left to the top-right of the box
    path,              // the element's own SVG path data
};

// How an element's layer is composited onto the layers below it.
enum class BlendMode {
    normal,
    multiply,
    screen,
    overlay,
    darken,
    lighten,
    colorDodge,
    colorBurn,
    softLight,
    hardLight,
    difference,
    exclusion,
};

template <>
struct EnumNames<TextRole> {
    static constexpr std::string_view typeName = "TextRole";
    static constexpr std::array values = {
        std::pair{TextRole::eyebrow, std::string_view("eyebrow")},
        std::pair{TextRole::headline, std::string_view("headline")},
        std::pair{TextRole::subhead, std::string_view("subhead")},
        std::pair{TextRole::caption, std::string_view("caption")},
    };
};

template <>
struct EnumNames<TextAlign> {
    static constexpr std::string_view typeName = "TextAlign";
    static constexpr std::array values = {
        std::pair{TextAlign::left, std::string_view("left")},
        std::pair{TextAlign::center, std::string_view("center")},
        std::pair{TextAlign::right, std::string_view("right")},
    };
};

template <>
struct EnumNames<ShapeKind> {
    static constexpr std::string_view typeName = "ShapeKind";
    static constexpr std::array values = {
        std::pair{ShapeKind::rectangle, std::string_view("rectangle")},
        std::pair{ShapeKind::roundedRectangle, std::string_view("rounded-rectangle")},
        std::pair{ShapeKind::capsule, std::string_view("capsule")},
        std::pair{ShapeKind::circle, std::string_view("circle")},
        std::pair{ShapeKind::arrow, std::string_view("arrow")},
        std::pair{ShapeKind::path, std::string_view("path")},
    };
};

template <>
struct EnumNames<BlendMode> {
    static constexpr std::string_view typeName = "BlendMode";
    static constexpr std::array values = {
        std::pair{BlendMode::normal, std::string_view("normal")},
        std::pair{BlendMode::multiply, std::string_view("multiply")},
        std::pair{BlendMode::screen, std::string_view("screen")},
        std::pair{BlendMode::overlay, std::string_view("overlay")},
        std::pair{BlendMode::darken, std::string_view("darken")},
        std::pair{BlendMode::lighten, std::string_view("lighten")},
        std::pair{BlendMode::colorDodge, std::string_view("color-dodge")},
        std::pair{BlendMode::colorBurn, std::string_view("color-burn")},
        std::pair{BlendMode::softLight, std::string_view("soft-light")},
        std::pair{BlendMode::hardLight, std::string_view("hard-light")},
        std::pair{BlendMode::difference, std::string_view("difference")},
        std::pair{BlendMode::exclusion, std::string_view("exclusion")},
    };
};

}  // namespace kelto
