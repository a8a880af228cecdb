#include "KeltoKit/Platform/SVG/SVGFilterReach.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "KeltoKit/Platform/SVG/SVGMarkup.hpp"

namespace kelto::SVGFilterReach {
using SVGMarkup::attribute;

std::optional<double> effectReach(
    std::string_view name, const std::vector<std::pair<std::string, std::string>>& attributes) {
    const auto numbers = [&](std::string_view key, double fallback) -> std::optional<double> {
        const std::string* value = attribute(attributes, key);
        if (value == nullptr || SVGMarkup::trimmed(*value).empty()) {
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
    if (name == "feConvolveMatrix" || name == "feDiffuseLighting" || name == "feSpecularLighting") {
        const std::string* unit = attribute(attributes, "kernelUnitLength");
        if (unit == nullptr) {
            return 0;
        }
        const auto order = name == "feConvolveMatrix" ? numbers("order", 3) : std::optional(3.0);
        const auto length = numbers("kernelUnitLength", 0);
        return order && length ? std::optional(*order * *length) : std::nullopt;
    }
    if (name == "feBlend" || name == "feColorMatrix" || name == "feComponentTransfer" ||
        name == "feComposite" || name == "feFlood" || name == "feImage" || name == "feMerge" ||
        name == "feTurbulence") {
        return 0;
    }
    return std::nullopt;
}

}  // namespace kelto::SVGFilterReach
