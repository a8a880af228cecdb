#include "KeltoKit/Platform/SVG/SVGOpacityFolding.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "KeltoKit/Platform/SVG/SVGMarkup.hpp"

namespace kelto::SVGOpacityFolding {
namespace {

using SVGMarkup::Attribute;
using SVGMarkup::Properties;
using SVGMarkup::StartTag;

std::string number(double value) {
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, written.ptr);
}

// The number an opacity gives, clamped; absent when it is not a plain one.
std::optional<double> opacityNumber(std::string_view value) {
    const std::string text(SVGMarkup::trimmed(value));
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(number)) {
        return std::nullopt;
    }
    return std::clamp(number, 0.0, 1.0);
}

enum class Paint { none, painted, unknown };

// A paint as an element sets it over what it inherits.
Paint paintOf(const Properties& properties, std::string_view property, Paint inherited) {
    const std::optional<std::string_view> value = properties[property];
    if (!value) {
        return inherited;
    }
    std::string folded;
    for (const char c : *value) {
        if (c == '&') {
            return Paint::unknown;  // an entity this reading does not expand
        }
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
    if (folded.empty()) {
        return Paint::unknown;
    }
    if (folded == "inherit") {
        return inherited;
    }
    return folded == "none" ? Paint::none : Paint::painted;
}

// Every name written after a '#', as written and with CSS escapes replaced:
// any id a reference may name, and more.
void addNamedAfterHash(std::string_view text, std::set<std::string>& names) {
    for (std::size_t at = text.find('#'); at != std::string_view::npos;
         at = text.find('#', at + 1)) {
        const std::size_t end =
            std::min(text.find_first_of(" \t\r\n\"'();,<>", at + 1), text.size());
        const std::string_view name = text.substr(at + 1, end - at - 1);
        names.emplace(name);
        names.insert(SVGMarkup::cssUnescaped(name));
    }
}

// Whether the shape draws through no layer but its opacity's, by every
// property it sets, however written.
bool hasOnlyItsOpacity(const StartTag& tag, const Properties& properties) {
    for (const std::string_view effect : SVGMarkup::layerProperties) {
        if (effect != "opacity" && properties[effect]) {
            return false;
        }
    }
    return std::none_of(properties.declarations().begin(), properties.declarations().end(),
                        [](const SVGMarkup::Declaration& declaration) {
                            return SVGMarkup::roleOf(declaration.name) == SVGMarkup::Role::unknown;
                        }) &&
           (tag.attribute("style") == nullptr ||
            tag.attribute("style")->value.find('&') == std::string_view::npos);
}

using Edit = std::tuple<std::size_t, std::size_t, std::string>;

// The edits that move the shape's opacity `amount` into the paint opacity
// `into`, which it multiplies: in its style attribute when it has one (which
// wins over any attribute), else as an attribute where the opacity was.
std::optional<std::vector<Edit>> folded(std::string_view text, const StartTag& tag,
                                        const Properties& properties, std::string_view into,
                                        double amount) {
    double own = 1;
    if (const auto given = properties[into]) {
        const auto readable = opacityNumber(*given);
        if (!readable) {
            return std::nullopt;
        }
        own = *readable;
    }
    const std::string value = number(amount * own);
    std::vector<Edit> edits;
    for (const std::string_view removed : {std::string_view("opacity"), into}) {
        if (const Attribute* attribute = tag.attribute(removed)) {
            edits.emplace_back(attribute->start, attribute->end, std::string());
        }
    }
    if (const Attribute* style = tag.attribute("style")) {
        const char quote = text[std::size_t(style->value.data() - text.data()) - 1];
        std::string rewritten = "style=" + std::string(1, quote);
        for (const auto& declaration : properties.declarations()) {
            if (declaration.name != "opacity" && declaration.name != into) {
                rewritten += declaration.name + ":" + std::string(declaration.value) + ";";
            }
        }
        rewritten += std::string(into) + ":" + value + quote;
        edits.emplace_back(style->start, style->end, std::move(rewritten));
    } else {
        const Attribute* opacity = tag.attribute("opacity");
        edits.emplace_back(opacity->start, opacity->start, std::string(into) + "=\"" + value + "\"");
    }
    return edits;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> inPaint(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // Style sheets may give any shape other paints, entities other values,
    // markers and included files draw what no start tag here shows.
    const SVGMarkup::Document document = SVGMarkup::document(text);
    if (!document.whole || document.hasSheets() || document.declarations || document.markers ||
        document.includes) {
        return std::nullopt;
    }
    // Names and references as libxml2 gives them, their character
    // references replaced: one that does not read whole could name
    // anything.
    std::set<std::string> referenced;
    SVGMarkup::Entities plain;
    for (const SVGMarkup::Tag& piece : document.tags) {
        for (const Attribute& attribute : piece.start.attributes) {
            const SVGMarkup::Entities::Value value = plain.attributeValue(attribute.value);
            if (!value.whole) {
                return std::nullopt;
            }
            addNamedAfterHash(value.text, referenced);
        }
    }
    struct Inherited {
        Paint fill = Paint::painted;
        Paint stroke = Paint::none;
        // A paint's opacity set on an ancestor, which the element's own
        // would replace.
        bool paintOpacity = false;
        // It or an ancestor may be drawn through a reference.
        bool referenced = false;
    };
    std::vector<Inherited> open{Inherited{}};
    // Where each change goes, and what replaces the text there.
    std::vector<Edit> edits;
    for (const SVGMarkup::Tag& piece : document.tags) {
        if (piece.end) {
            open.pop_back();
            continue;
        }
        const StartTag* tag = &piece.start;
        const Properties properties = tag->properties();
        const Inherited& parent = open.back();
        Inherited inherited{paintOf(properties, "fill", parent.fill),
                            paintOf(properties, "stroke", parent.stroke), parent.paintOpacity,
                            parent.referenced};
        for (const char* id : {"id", "xml:id"}) {
            if (const Attribute* named = tag->attribute(id)) {
                inherited.referenced = inherited.referenced ||
                                       referenced.contains(plain.attributeValue(named->value).text);
            }
        }
        const bool paintOpacity = properties["fill-opacity"] || properties["stroke-opacity"];
        if (!tag->closed) {
            inherited.paintOpacity = inherited.paintOpacity || paintOpacity;
            open.push_back(inherited);
            continue;
        }
        static const std::set<std::string_view> shapes = {"path", "rect",     "circle", "ellipse",
                                                          "line", "polyline", "polygon"};
        const std::optional<std::string_view> opacity = properties["opacity"];
        if (!opacity || !shapes.contains(tag->name) || inherited.referenced ||
            inherited.paintOpacity || !hasOnlyItsOpacity(*tag, properties)) {
            continue;
        }
        const std::optional<double> amount = opacityNumber(*opacity);
        if (!amount || *amount >= 1) {
            continue;
        }
        const bool line = tag->name == "line";
        std::string_view into;
        if (!line && inherited.fill == Paint::painted && inherited.stroke == Paint::none) {
            into = "fill-opacity";
        } else if ((line || inherited.fill == Paint::none) && inherited.stroke == Paint::painted) {
            into = "stroke-opacity";
        }
        if (into.empty()) {
            continue;
        }
        if (auto shape = folded(text, *tag, properties, into, *amount)) {
            edits.insert(edits.end(), shape->begin(), shape->end());
        }
    }
    if (edits.empty() || open.size() != 1) {
        return std::nullopt;
    }
    std::sort(edits.begin(), edits.end());
    std::vector<std::uint8_t> result;
    result.reserve(bytes.size());
    std::size_t copied = 0;
    for (const auto& [start, end, replacement] : edits) {
        result.insert(result.end(), bytes.begin() + std::ptrdiff_t(copied),
                      bytes.begin() + std::ptrdiff_t(start));
        result.insert(result.end(), replacement.begin(), replacement.end());
        copied = end;
    }
    result.insert(result.end(), bytes.begin() + std::ptrdiff_t(copied), bytes.end());
    return result;
}

}  // namespace kelto::SVGOpacityFolding
