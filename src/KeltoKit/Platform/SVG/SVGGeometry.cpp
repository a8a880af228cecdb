/*
 * Turns the text of a `transform` property or of a length into numbers. `transformOf` takes the
 * units out, then reads one `name(numbers)` after another and folds each into a single `Affine`; a
 * piece that does not read sets the caller's flag and counts as identity, while the others still
 * apply. `lengthOf` takes the number a text begins with and passes over what follows, so `12px`
 * gives 12.
 */
#include "KeltoKit/Platform/SVG/SVGGeometry.hpp"

#include <cstdlib>
#include <vector>

#include "KeltoKit/Platform/SVG/SVGMarkup.hpp"

namespace kelto::SVGGeometry {
using SVGMarkup::isSpace;
using SVGMarkup::numberList;
using SVGMarkup::trimmed;

// The transform a `transform` property gives; identity where it does not
// read, and then `unread` is set. Written in a style, its lengths may be in
// pixels and its angles in degrees, as CSS writes them.
Affine transformOf(std::string_view given, bool* unread) {
    std::string text(given);
    for (const std::string_view unit : {std::string_view("px"), std::string_view("deg")}) {
        for (std::size_t at = text.find(unit); at != std::string::npos; at = text.find(unit, at)) {
            text.erase(at, unit.size());
        }
    }
    Affine result;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('(', at);
        const std::size_t close = text.find(')', open == std::string::npos ? at : open);
        if (open == std::string::npos || close == std::string::npos) {
            if (unread != nullptr && !trimmed(std::string_view(text).substr(at)).empty() &&
                trimmed(std::string_view(text).substr(at)) != "none") {
                *unread = true;
            }
            break;
        }
        std::string_view name = trimmed(std::string_view(text).substr(at, open - at));
        // A comma between two transforms is left at the front of the second one's name, as in
        // `translate(1), scale(2)`.
        while (!name.empty() && (name.front() == ',' || isSpace(name.front()))) {
            name.remove_prefix(1);
        }
        const auto numbers =
            numberList(std::string_view(text).substr(open + 1, close - open - 1), 6);
        // Moves on before the numbers are judged, so that a transform that does not read is
        // stepped over.
        at = close + 1;
        if (!numbers || numbers->empty()) {
            if (unread != nullptr) {
                *unread = true;
            }
            continue;
        }
        const std::vector<double>& n = *numbers;
        const auto nth = [&](std::size_t index, double fallback) {
            return index < n.size() ? n[index] : fallback;
        };
        Affine step;
        if (name == "matrix" && n.size() == 6) {
            step = {n[0], n[1], n[2], n[3], n[4], n[5]};
        } else if (name == "translate") {
            step.e = n[0];
            step.f = nth(1, 0);
        } else if (name == "scale") {
            step.a = n[0];
            step.d = nth(1, n[0]);
        } else if (name == "rotate") {
            const double angle = n[0] * M_PI / 180;
            const Affine turn{std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle)};
            const double cx = nth(1, 0), cy = nth(2, 0);
            // Carries the centre to the origin, turns, and carries it back: `rotate(90 10 0)`
            // takes (0, 0) to (-10, 0), then (0, -10), then (10, -10).
            step = Affine{1, 0, 0, 1, -cx, -cy}.then(turn).then(Affine{1, 0, 0, 1, cx, cy});
        } else if (name == "skewX") {
            step.c = std::tan(n[0] * M_PI / 180);
        } else if (name == "skewY") {
            step.b = std::tan(n[0] * M_PI / 180);
        } else if (unread != nullptr) {
            *unread = true;
        }
        // The transform written last applies first, so each step goes before the result so far:
        // `translate(10) scale(2)` takes x = 3 to 6, then 16.
        result = step.then(result);
    }
    return result;
}

// A length as a number of user units; absent for a percentage or text that
// is no number.
std::optional<double> lengthOf(const std::string* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    const std::string value(trimmed(*text));
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    // strtod also reads `inf` and `nan`, which are no lengths.
    if (end == value.c_str() || value.find('%') != std::string::npos || !std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

}  // namespace kelto::SVGGeometry
