#include "KeltoKit/Platform/Format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace kelto {
namespace {

// Enough for the largest finite double written out in full (309 digits), a
// sign and a point, before the requested fraction digits.
constexpr std::size_t integralDigitsRoom = 320;

constexpr int mostFractionDigits = 1100;

}  // namespace

std::string fixed(double value, int digits) {
    const int fractionDigits = std::clamp(digits, 0, mostFractionDigits);
    std::string text(integralDigitsRoom + static_cast<std::size_t>(fractionDigits), '\0');
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::fixed, fractionDigits);
    text.resize(static_cast<std::size_t>(result.ptr - text.data()));
    return text;
}

std::string general(double value, int digits) {
    // At most 17 significant digits mean anything in a double, and the
    // exponent form is never longer than a sign, those digits, a point and
    // "e-308".
    std::string text(64, '\0');
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::general, std::clamp(digits, 1, 40));
    text.resize(static_cast<std::size_t>(result.ptr - text.data()));
    return text;
}

std::string zeroPadded(double value, int width, int digits) {
    std::string text = fixed(value, digits);
    if (!std::isfinite(value)) {
        return text;
    }
    const std::size_t signLength = text.starts_with('-') ? 1 : 0;
    const std::size_t wanted = static_cast<std::size_t>(std::clamp(width, 0, mostFractionDigits));
    if (text.size() < wanted) {
        text.insert(signLength, wanted - text.size(), '0');
    }
    return text;
}

std::string frameTimeName(double seconds) {
    return zeroPadded(seconds, 5, 2);
}

std::string shortest(double value) {
    std::string text(32, '\0');
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    text.resize(static_cast<std::size_t>(result.ptr - text.data()));
    return text;
}

std::string wholeNumber(double value) {
    constexpr double limit = 1e15;
    if (std::isnan(value)) {
        return "0";
    }
    return std::to_string(static_cast<std::int64_t>(std::clamp(value, -limit, limit)));
}

}  // namespace kelto
