/*
 * Parses the text of environment variables into a demo window size and a snapshot interval. Both
 * parsers use wholeNumber(), which refuses text with anything left over. They take the value as an
 * argument, and only environmentValue() touches the process environment.
 */
#include "KeltoApp/Shell/ShellEnvironment.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace kelto::app {
namespace {

// The whole text as one number, or none.
std::optional<double> wholeNumber(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "12px" reads 12 but is refused
    // because `end` falls short of the text's end.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<QSizeF> demoWindowSize(std::optional<std::string_view> value) {
    if (!value) {
        return std::nullopt;
    }
    std::vector<double> numbers;
    std::string_view rest = *value;
    // "1280x800" gives 1280 and 800; "1280xx800" gives the same, as its empty middle piece is
    // dropped.
    while (!rest.empty()) {
        const std::size_t cut = rest.find('x');
        const std::string_view piece = rest.substr(0, cut);
        if (const std::optional<double> read = wholeNumber(piece); !piece.empty() && read) {
            numbers.push_back(*read);
        }
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    const auto usable = [](double side) { return std::isfinite(side) && side > 0; };
    if (numbers.size() != 2 || !std::ranges::all_of(numbers, usable)) {
        return std::nullopt;
    }
    return QSizeF(numbers[0], numbers[1]);
}

double snapshotInterval(std::optional<std::string_view> value) {
    constexpr double standard = 2.5;
    constexpr double shortest = 0.1;
    constexpr double longest = 86400;
    const std::optional<double> seconds = value ? wholeNumber(*value) : std::nullopt;
    // NaN needs its own test, because clamp would hand it back unchanged.
    if (!seconds || std::isnan(*seconds)) {
        return standard;
    }
    return std::clamp(*seconds, shortest, longest);
}

// The view points into the environment's own memory, so it must not be kept across a change to
// that variable.
std::optional<std::string_view> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string_view>(value);
}

}  // namespace kelto::app
