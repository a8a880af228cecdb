#include <algorithm>
#include <cmath>

#include "KeltoKit/Render/Text/TextLayout.hpp"

namespace kelto {
namespace {

constexpr double shrinkStep = 0.95;
// The smallest size fitting tries: below it the typesetter sets nothing
// smaller, and a floor of 0 would never be reached.
constexpr double smallestFittingSize = 0.01;

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t found = text.find(separator, start);
        if (found == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, found - start));
        start = found + 1;
    }
}

std::string withoutMarkers(std::string_view text) {
    std::string result;
    std::size_t start = 0;
    for (;;) {
        const std::size_t marker = text.find("**", start);
        if (marker == std::string_view::npos) {
            result += text.substr(start);
            return result;
        }
        result += text.substr(start, marker - start);
        start = marker + 2;
    }
}

}  // namespace

double TextLayout::widestWordWidth(const Typesetter& typesetter, std::string_view text,
                                   const Style& style) {
    double widest = 0;
    for (std::string_view line : split(text, '\n')) {
        if (line.empty()) {
            continue;
        }
        Style wordStyle = style;
        if (const auto scaled = lineScale(line)) {
            wordStyle.size = style.size * scaled->scale;
            line = scaled->rest;
        }
        const std::string words = withoutMarkers(line);
        for (std::string_view word : split(words, ' ')) {
            if (word.empty()) {
                continue;
            }
            const TextFrame frame =
                typesetter.layout(attributed(typesetter, word, wordStyle), unlimitedTextWidth);
            for (const TextLine& typeset : frame.lines) {
                widest = std::max(widest, typeset.width);
            }
        }
    }
    return widest;
}

TextLayout::Fitted TextLayout::fit(const Typesetter& typesetter, std::string_view text,
                                   const Style& style, Size maxSize, double minScale,
                                   std::optional<int> maxLines) {
    if (!std::isfinite(style.size) || !(style.size > 0)) {
        return Fitted{
            .size = {maxSize.width, 0}, .fontSize = style.size, .overflow = true, .style = style};
    }
    const auto hardLines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    const int lineLimit = maxLines ? *maxLines : (hardLines <= 3 ? 3 : hardLines);
    const double floor =
        std::isnan(minScale) ? style.size : std::max(style.size * minScale, smallestFittingSize);

    const auto attempt = [&](double size) {
        Style sized = style;
        sized.size = size;
        AttributedText typeset = attributed(typesetter, text, sized);
        const TextFrame frame = typesetter.layout(typeset, maxSize.width);
        const double height = frame.height();
        const auto lines = static_cast<int>(frame.lines.size());
        // Each word is typeset on its own, so words are measured only once
        // the height and the lines fit.
        const bool fits = height <= maxSize.height + 0.5 && lines <= lineLimit &&
                          widestWordWidth(typesetter, text, sized) <= maxSize.width;
        return Fitted{.attributed = std::move(typeset),
                      .size = {maxSize.width, std::ceil(height)},
                      .fontSize = size,
                      .overflow = !fits,
                      .lineCount = lines,
                      .style = sized};
    };

    Fitted fitted = attempt(style.size);
    if (!fitted.overflow || style.size <= floor) {
        return fitted;
    }
    // A text that does not fit at the smallest size fits at no larger one,
    // so it is tried next: a text far too long for its box then costs two
    // attempts, not one for every step down.
    Fitted smallest = attempt(floor);
    if (smallest.overflow) {
        return smallest;
    }
    for (double size = style.size * shrinkStep; size > floor; size *= shrinkStep) {
        fitted = attempt(size);
        if (!fitted.overflow) {
            return fitted;
        }
    }
    return smallest;
}

std::optional<TextLayout::InkSpan> TextLayout::inkSpan(const Typesetter& typesetter,
                                                       const TextSpec& spec, double width) {
    const Style style = Style::from(typesetter, spec);
    const TextFrame frame = typesetter.layout(attributed(typesetter, spec.text, style), width);
    std::optional<InkSpan> span;
    for (const TextLine& line : frame.lines) {
        if (line.ink.isEmpty()) {
            continue;
        }
        const double lower = line.x + line.ink.minX();
        const double upper = line.x + line.ink.maxX();
        span = span ? InkSpan{std::min(span->lower, lower), std::max(span->upper, upper)}
                    : InkSpan{lower, upper};
    }
    return span;
}

Point TextLayout::lineOrigin(const TextLine& line, const Rect& rect) {
    return {rect.minX() + line.x, rect.maxY() - line.baseline};
}

TextLayout::FontMetrics TextLayout::fontSize(const AttributedText& text, std::size_t index,
                                             double fallback) {
    const TextRun* run = text.runAt(index);
    if (run == nullptr) {
        return {fallback, 0.7 * fallback};
    }
    return {run->size, run->capHeight};
}

}  // namespace kelto
