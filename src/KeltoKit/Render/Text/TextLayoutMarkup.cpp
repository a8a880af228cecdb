#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>

#include "KeltoKit/Render/Text/TextLayout.hpp"

namespace kelto {
namespace {

// Number text the way Swift's Double reads it: an optional sign, decimal
// digits with an optional fraction and exponent, a hexadecimal float,
// "inf", "infinity" or "nan"; overflow gives ±inf. strtod's grammar, less
// the leading white space it skips, in the C locale whatever the process's.
std::optional<double> parseNumber(std::string_view text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (text.empty() || cLocale == static_cast<locale_t>(0)) {
        return std::nullopt;
    }
    const unsigned char first = static_cast<unsigned char>(text.front());
    if (first == ' ' || (first >= '\t' && first <= '\r')) {
        return std::nullopt;
    }
    const std::string copy(text);
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, cLocale);
    if (end != copy.c_str() + copy.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<TextLayout::LineScale> TextLayout::lineScale(std::string_view line) {
    if (!line.starts_with('{')) {
        return std::nullopt;
    }
    const std::size_t close = line.find('}');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<double> number = parseNumber(line.substr(1, close - 1));
    // NaN is not above 0 either.
    if (!number || !(*number > 0)) {
        return std::nullopt;
    }
    return LineScale{std::clamp(*number, 0.2, 3.0), line.substr(close + 1)};
}

std::string TextLayout::plain(std::string_view text) {
    std::string joined;
    std::size_t start = 0;
    for (;;) {
        const std::size_t newline = text.find('\n', start);
        std::string_view line = text.substr(
            start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
        if (const auto scaled = lineScale(line)) {
            line = scaled->rest;
        }
        joined += line;
        if (newline == std::string_view::npos) {
            break;
        }
        joined += '\n';
        start = newline + 1;
    }
    std::string result;
    for (std::size_t index = 0; index < joined.size(); ++index) {
        if (joined.compare(index, 2, "**") == 0) {
            ++index;
            continue;
        }
        result += joined[index];
    }
    return result;
}

}  // namespace kelto
