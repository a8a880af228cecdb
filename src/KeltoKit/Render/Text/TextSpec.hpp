#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "KeltoKit/Model/ElementEnums.hpp"
#include "KeltoKit/Model/Fill.hpp"
#include "KeltoKit/Model/RGBColor.hpp"
#include "KeltoKit/Model/TextStyle.hpp"
#include "KeltoKit/Platform/Text/Typesetter.hpp"

namespace kelto {

// A text element, or a text part of a component, ready to typeset: nothing
// refers back to the project; fonts, colours and sizes are final, sizes are
// in canvas pixels.
struct TextSpec {
    std::string text;  // still holding its markup ("**", "{0.7}", "\n")
    double size = 0;
    FontWeight weight = FontWeight::regular;
    std::optional<std::string> family{};  // absent means the system font
    RGBColor color{0, 0, 0, 1};
    RGBColor emphasis{0, 0, 0, 1};
    TextAlign alignment = TextAlign::left;
    double lineHeight = 1;  // in font sizes
    double tracking = 0;    // in font sizes
    bool uppercase = false;
    EmphasisStyle emphasisStyle = EmphasisStyle::color;
    std::optional<RGBColor> block{};  // every run counts as emphasised, boxed in this colour
    double slant = 0;                 // degrees
    std::optional<TextEffect> effect{};
    std::optional<Fill> fill{};
    std::optional<MarkStyle> mark{};
    bool italic = false;
    std::string language{};  // the BCP 47 tag of the slide's locale; empty when unknown

    // Lays a per-role or per-element style over the text spec: each field the
    // style has replaces the text spec's, sizes and spacings held to their
    // ranges. A relative image path of a fill is placed under `root`, so
    // painting does not depend on the working folder.
    void apply(const std::optional<TextStyle>& style,
               const std::optional<std::filesystem::path>& root);

    // The font of the text spec's weight and family at `size`, in the italic face
    // when asked for and the family has one; no synthetic slant. For the
    // editor's inline text editor.
    FontInfo font(const Typesetter& typesetter, double size) const;

    bool operator==(const TextSpec&) const = default;
};

}  // namespace kelto
