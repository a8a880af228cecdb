#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Model/LocalizedText.hpp"

namespace kelto {

// A ready-made piece of store art placed as one element: what it is and what
// it shows. Colours, proportions and text sizes come from the theme when the
// component is laid out; its size comes from the element's placement.
//
// Every field but `type` may be absent, and absent stays distinct from empty
// throughout: "items": [] is kept and is not equal to no items. Nothing is
// clamped or filled in on reading, so a rating of 12 stays 12.
struct ComponentSpec {
    enum class Kind { rating, badge, award, review, stat, checklist, notification, callout };

    // The card behind the content: white, ink, the accent colour, or none.
    enum class Style { light, dark, accent, clear };

    Kind type = Kind::rating;
    std::optional<Style> style;  // absent: the kind's default style
    std::optional<LocalizedText> title;
    std::optional<LocalizedText> subtitle;
    std::optional<std::vector<LocalizedText>> items;  // the lines of a checklist
    std::optional<double> value;                      // score or stars, on a scale of 0 to 5
    std::optional<std::string> symbol;                // a system symbol name
    std::optional<std::string> image;                 // relative to the package folder

    // `style`, or else the default style of `type`. A notification is still
    // drawn on a light card when this says clear; that is the painter's rule.
    Style resolvedStyle() const;

    // The content of a newly inserted component of `kind`. Its texts are the
    // English copy filed under `locale` alone, whatever the locale is.
    static ComponentSpec starter(Kind kind, std::string_view locale);

    // What the insert library shows for a kind, and the width (in slide
    // widths) at which a new component of that kind is placed.
    static std::string_view label(Kind kind);
    static std::string_view summary(Kind kind);
    static Style defaultStyle(Kind kind);
    static double defaultWidth(Kind kind);

    bool operator==(const ComponentSpec&) const = default;
};

template <>
struct EnumNames<ComponentSpec::Kind> {
    static constexpr std::string_view typeName = "Kind";
    static constexpr std::array values = {
        std::pair{ComponentSpec::Kind::rating, std::string_view("rating")},
        std::pair{ComponentSpec::Kind::badge, std::string_view("badge")},
        std::pair{ComponentSpec::Kind::award, std::string_view("award")},
        std::pair{ComponentSpec::Kind::review, std::string_view("review")},
        std::pair{ComponentSpec::Kind::stat, std::string_view("stat")},
        std::pair{ComponentSpec::Kind::checklist, std::string_view("checklist")},
        std::pair{ComponentSpec::Kind::notification, std::string_view("notification")},
        std::pair{ComponentSpec::Kind::callout, std::string_view("callout")},
    };
};

template <>
struct EnumNames<ComponentSpec::Style> {
    static constexpr std::string_view typeName = "Style";
    static constexpr std::array values = {
        std::pair{ComponentSpec::Style::light, std::string_view("light")},
        std::pair{ComponentSpec::Style::dark, std::string_view("dark")},
        std::pair{ComponentSpec::Style::accent, std::string_view("accent")},
        std::pair{ComponentSpec::Style::clear, std::string_view("clear")},
    };
};

template <>
struct JSONCoding<ComponentSpec> {
    static ComponentSpec decode(const Decoder& decoder);
    static nlohmann::json encode(const ComponentSpec& component);
};

}  // namespace kelto
