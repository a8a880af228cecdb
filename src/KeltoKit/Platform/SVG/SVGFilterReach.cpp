#include "KeltoKit/Platform/SVG/SVGFilterReach.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "KeltoKit/Platform/SVG/SVGMarkup.hpp"

namespace kelto::SVGFilterReach {
namespace {

using SVGMarkup::attribute;
using SVGMarkup::localName;
using SVGMarkup::trimmed;

// An element known to draw the same in part, with the attributes of its own
// that keep it so. The subregion (x, y, width, height) is every effect's:
// the part only cuts it further, as it cuts the filter's region. Left out,
// so withheld: `kernelUnitLength`, which lays the kernel's grid from the
// region's corner; `edgeMode` of a blur, which reads the region's edge; a
// whole feTile, which repeats the region of its input, wherever the part
// cuts it.
struct Known {
    std::string_view name;
    std::initializer_list<std::string_view> attributes;
};

constexpr std::array<std::string_view, 2> inputs{"in", "in2"};

const std::array<Known, 16> effects{{
    {"feBlend", {"in", "in2", "mode"}},
    {"feColorMatrix", {"in", "type", "values"}},
    {"feComponentTransfer", {"in"}},
    {"feComposite", {"in", "in2", "operator", "k1", "k2", "k3", "k4"}},
    // Its kernel reaches no farther than the device pixels the drawing in
    // part adds. Checked on its own: edges that wrap read the region's far
    // side.
    {"feConvolveMatrix",
     {"in", "order", "kernelMatrix", "divisor", "bias", "targetX", "targetY", "preserveAlpha"}},
    {"feDiffuseLighting", {"in", "surfaceScale", "diffuseConstant"}},
    {"feDisplacementMap", {"in", "in2", "scale", "xChannelSelector", "yChannelSelector"}},
    {"feDropShadow", {"in", "dx", "dy", "stdDeviation"}},
    {"feFlood", {}},
    {"feGaussianBlur", {"in", "stdDeviation"}},
    // Checked on its own: what it draws is fitted into its subregion.
    {"feImage", {}},
    {"feMerge", {}},
    {"feMorphology", {"in", "operator", "radius"}},
    {"feOffset", {"in", "dx", "dy"}},
    {"feSpecularLighting", {"in", "surfaceScale", "specularConstant", "specularExponent"}},
    // Checked on its own: stitched tiles are as large as its subregion.
    {"feTurbulence", {"baseFrequency", "numOctaves", "seed", "type"}},
}};

// What an effect holds, by the effect that holds it.
struct Held {
    std::string_view effect;
    Known element;
};

const std::array<Held, 11> held{{
    {"feComponentTransfer",
     {"feFuncR", {"type", "tableValues", "slope", "intercept", "amplitude", "exponent", "offset"}}},
    {"feComponentTransfer",
     {"feFuncG", {"type", "tableValues", "slope", "intercept", "amplitude", "exponent", "offset"}}},
    {"feComponentTransfer",
     {"feFuncB", {"type", "tableValues", "slope", "intercept", "amplitude", "exponent", "offset"}}},
    {"feComponentTransfer",
     {"feFuncA", {"type", "tableValues", "slope", "intercept", "amplitude", "exponent", "offset"}}},
    {"feMerge", {"feMergeNode", {"in"}}},
    // A light's place is in the filtered element's user space, which the
    // drawing in part keeps.
    {"feDiffuseLighting", {"feDistantLight", {"azimuth", "elevation"}}},
    {"feDiffuseLighting", {"fePointLight", {"x", "y", "z"}}},
    {"feDiffuseLighting",
     {"feSpotLight",
      {"x", "y", "z", "pointsAtX", "pointsAtY", "pointsAtZ", "specularExponent",
       "limitingConeAngle"}}},
    {"feSpecularLighting", {"feDistantLight", {"azimuth", "elevation"}}},
    {"feSpecularLighting", {"fePointLight", {"x", "y", "z"}}},
    {"feSpecularLighting",
     {"feSpotLight",
      {"x", "y", "z", "pointsAtX", "pointsAtY", "pointsAtZ", "specularExponent",
       "limitingConeAngle"}}},
}};

// Elements that draw nothing and give nothing to what they are in.
bool isInert(std::string_view name) {
    return name == "desc" || name == "title" || name == "metadata";
}

bool among(std::initializer_list<std::string_view> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether an attribute that any element may have leaves what a filter draws
// where it is: its name, an attribute in a namespace librsvg reads nothing
// from (an editor's), or a property that only colours what is drawn, given
// as an attribute or in the element's style.
bool isHarmless(std::string_view name, std::string_view value) {
    if (name == "id" || name == "class" || name == "xml:space" || name == "xml:lang") {
        return true;
    }
    if (name.find(':') != std::string_view::npos) {
        return localName(name) != "href";
    }
    if (name == "style") {
        const auto declarations = SVGMarkup::styleDeclarations(value);
        return std::all_of(declarations.begin(), declarations.end(), [](const auto& declaration) {
            return SVGMarkup::roleOf(declaration.name) == SVGMarkup::Role::inert;
        });
    }
    return SVGMarkup::roleOf(name) == SVGMarkup::Role::inert;
}

bool hasSubregion(const Attributes& attributes) {
    for (const std::string_view side : {"x", "y", "width", "height"}) {
        if (attribute(attributes, side) == nullptr) {
            return false;
        }
    }
    return true;
}

std::optional<double> effectReach(std::string_view name, const Attributes& attributes) {
    const auto numbers = [&](std::string_view key, double fallback) -> std::optional<double> {
        const std::string* value = attribute(attributes, key);
        if (value == nullptr || trimmed(*value).empty()) {
            return fallback;
        }
        const auto list = SVGMarkup::numberList(*value, 2);
        if (!list || list->empty()) {
            return std::nullopt;
        }
        double largest = 0;
        for (const double number : *list) {
            largest = std::max(largest, std::fabs(number));
        }
        return std::isfinite(largest) ? std::optional(largest) : std::nullopt;
    };
    const auto added = [](std::initializer_list<std::optional<double>> parts) {
        double total = 0;
        for (const auto& part : parts) {
            if (!part) {
                return std::optional<double>();
            }
            total += *part;
        }
        return std::optional(total);
    };
    if (name == "feGaussianBlur") {
        const auto deviation = numbers("stdDeviation", 0);
        return deviation ? std::optional(3 * *deviation) : std::nullopt;
    }
    if (name == "feDropShadow") {
        const auto deviation = numbers("stdDeviation", 2);
        return added({deviation ? std::optional(3 * *deviation) : std::nullopt, numbers("dx", 2),
                      numbers("dy", 2)});
    }
    if (name == "feOffset") {
        return added({numbers("dx", 0), numbers("dy", 0)});
    }
    if (name == "feMorphology") {
        return numbers("radius", 0);
    }
    if (name == "feDisplacementMap") {
        return numbers("scale", 0);
    }
    return 0;
}

}  // namespace

Reading::Reading(const Attributes& filter) {
    for (const auto& [name, value] : filter) {
        const bool known = among({"x", "y", "width", "height", "filterUnits"}, name) ||
                           (name == "primitiveUnits" && trimmed(value) == "userSpaceOnUse") ||
                           isHarmless(name, value);
        if (!known) {
            withhold();
        }
    }
}

bool Reading::knownInput(const std::string* value) const {
    if (value == nullptr) {
        return true;  // the result before, or the drawing itself
    }
    const std::string_view input = trimmed(*value);
    if (input == "SourceGraphic" || input == "SourceAlpha") {
        return true;
    }
    // The other inputs SVG names read what lies beyond the element or its
    // paint over the whole region; a name that reads as one of them, in any
    // case, is not taken for a result.
    const std::string folded = SVGMarkup::lowered(input);
    for (const std::string_view keyword : {"sourcegraphic", "sourcealpha", "backgroundimage",
                                           "backgroundalpha", "fillpaint", "strokepaint"}) {
        if (folded == keyword) {
            return false;
        }
    }
    return results_.contains(input);
}

void Reading::add(std::string_view name, const Attributes& attributes, std::size_t depth) {
    if (!reach_) {
        return;
    }
    // Elements come in document order: one deeper than an inert element
    // read last is inside it.
    if (inertAt_ && depth > *inertAt_) {
        return;
    }
    inertAt_.reset();
    if (isInert(name)) {
        inertAt_ = depth;
        return;
    }
    if (depth == 1) {
        effect_ = name;
    }
    const auto known = [&](const Known& element) { return element.name == name; };
    const Known* own = nullptr;
    if (depth == 1) {
        const auto found = std::find_if(effects.begin(), effects.end(), known);
        own = found == effects.end() ? nullptr : &*found;
    } else if (depth == 2) {
        const auto found = std::find_if(held.begin(), held.end(), [&](const Held& entry) {
            return entry.effect == effect_ && known(entry.element);
        });
        own = found == held.end() ? nullptr : &found->element;
    }
    if (own == nullptr) {
        withhold();
        return;
    }
    for (const auto& [key, value] : attributes) {
        bool fits = isHarmless(key, value) || among(own->attributes, key) ||
                    (depth == 1 && among({"x", "y", "width", "height", "result"}, key));
        if (name == "feTurbulence" && key == "stitchTiles") {
            fits = trimmed(value) == "noStitch";
        } else if (name == "feConvolveMatrix" && key == "edgeMode") {
            fits = trimmed(value) == "duplicate" || trimmed(value) == "none";
        } else if (name == "feImage" && localName(key) == "href") {
            // A picture fitted into a subregion of its own; one fitted into
            // the filter's region, or an element of the document, is not.
            fits = !trimmed(value).starts_with("#") && hasSubregion(attributes);
        } else if (name == "feImage" && key == "preserveAspectRatio") {
            fits = true;
        }
        const bool input = std::find(inputs.begin(), inputs.end(), key) != inputs.end();
        if (!fits || (input && !knownInput(&value))) {
            withhold();
            return;
        }
    }
    if (const std::string* result = attribute(attributes, "result"); depth == 1 && result) {
        results_.insert(std::string(trimmed(*result)));
    }
    if (depth == 1) {
        const std::optional<double> reach = effectReach(name, attributes);
        reach_ = reach ? std::optional(*reach_ + *reach) : std::nullopt;
    }
}

}  // namespace kelto::SVGFilterReach
