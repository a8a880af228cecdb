#include "KeltoKit/Platform/SVG/SVGHazards.hpp"

#include <cmath>

#include "KeltoKit/Platform/SVG/SVGMarkup.hpp"

namespace kelto::SVGHazards {
using SVGMarkup::attribute;
using SVGMarkup::numberList;

// The numbers of a convolution kernel that librsvg draws without ending the
// process: an order of one or two whole numbers whose product is at most
// `largestKernel`, and a kernel of exactly that many numbers. Absent for
// any other.
std::optional<std::uint64_t> drawableKernel(
    const std::vector<std::pair<std::string, std::string>>& attributes) {
    std::vector<double> order{3, 3};
    if (const std::string* text = attribute(attributes, "order")) {
        const auto numbers = numberList(*text, 2);
        if (!numbers || numbers->empty()) {
            return std::nullopt;
        }
        order = {numbers->front(), numbers->back()};
    }
    for (const double side : order) {
        if (!(side >= 1 && side <= double(largestKernel)) || side != std::floor(side)) {
            return std::nullopt;
        }
    }
    const auto cells = static_cast<std::size_t>(order[0] * order[1]);
    const std::string* kernel = attribute(attributes, "kernelMatrix");
    if (cells > largestKernel || kernel == nullptr) {
        return std::nullopt;
    }
    const auto numbers = numberList(*kernel, cells);
    if (!numbers || numbers->size() != cells) {
        return std::nullopt;
    }
    return cells;
}

std::optional<std::string> strokeHazard(double widestDrawn, double dashes) {
    if (!(widestDrawn <= widestStroke)) {
        return "its strokes are wider than " + std::to_string(int(widestStroke)) + " units.";
    }
    if (!(dashes <= mostDashes)) {
        return "its dashed strokes are cut into more than " + std::to_string(int(mostDashes)) +
               " dashes.";
    }
    return std::nullopt;
}

}  // namespace kelto::SVGHazards
