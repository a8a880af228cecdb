#include <algorithm>
#include <climits>
#include <cmath>

#include "KeltoKit/Platform/Text/Unicode.hpp"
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

// How many grapheme clusters a part of a text holds, per square em of the
// box it is typeset for: first a few times what words of any script take,
// then doubled while the part set stays within the box, up to a density no
// readable text reaches (zero-width characters, or spaces hanging off a line).
constexpr double firstDensity = 4;
constexpr double densityLimit = 64;
constexpr double leastClusters = 64;
// Each try's part holds no more code points than this many a cluster, so
// that its cost follows its clusters: one cluster may hold any number of
// code points.
constexpr double codePointsPerCluster = 4;
// Nor more than this of one cluster: no script writes a longer one
// (Unicode's stream-safe form puts at most 30 marks on a letter), and the
// typesetter's work on a cluster grows with the square of its length.
constexpr std::size_t longestCluster = 32;
// Past `mostCountedClusters`, a part grows only while its lines hold fewer
// clusters than this each, on average: the typesetter's work on a line
// grows with the square of its length.
constexpr double mostClustersPerLine = 1024;
// The smallest scale a line's prefix gives it.
constexpr double leastLineScale = 0.2;

// The size as the typesetter holds it, to 0.01 … 20 000 px.
double heldSize(double size) {
    return std::isnan(size) ? smallestFittingSize : std::clamp(size, smallestFittingSize, 20'000.0);
}

// The smallest line scale among the written lines of `text`.
double smallestLineScale(std::string_view text) {
    double smallest = 1;
    for (std::string_view line : split(text, '\n')) {
        if (const auto scaled = TextLayout::lineScale(line)) {
            smallest = std::min(smallest, scaled->scale);
        }
    }
    return std::max(smallest, leastLineScale);
}

// Where a part of the text ending at `end`, a grapheme cluster boundary or
// a cut inside an over-long cluster, may end: not inside a line's scale
// prefix (moved past it) nor inside a run of "*" (moved past the run, whose
// markers would otherwise pair differently), and again on a boundary.
std::size_t markupSafeEnd(std::string_view text, std::size_t end) {
    for (;;) {
        if (end >= text.size()) {
            return text.size();
        }
        const std::size_t lineStart = end == 0 ? 0 : text.rfind('\n', end - 1) + 1;
        std::size_t moved = end;
        if (end > lineStart && text[lineStart] == '{') {
            const std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
            const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
            if (const auto scaled = TextLayout::lineScale(line)) {
                moved = std::max(moved, lineEnd - scaled->rest.size());
            }
        }
        while (moved > 0 && moved < text.size() && text[moved - 1] == '*' && text[moved] == '*') {
            ++moved;
        }
        if (moved == end) {
            return end;
        }
        end = Unicode::graphemeBoundaryFrom(text, moved, longestCluster);
    }
}

// The lines that start at or after byte `end` (> 0) of the text: one after
// each "\n" but a final one.
int linesStartingFrom(std::string_view text, std::size_t end) {
    const std::string_view before = text.substr(end - 1, text.size() - end);
    return static_cast<int>(std::min<std::size_t>(std::ranges::count(before, '\n'), INT_MAX / 2));
}

// Typesets the text, or a part of it, cut at the first cluster boundary
// after `clusters(1)` clusters (or `mostCountedClusters`, if fewer),
// doubling while `passes` does not hold of the part's lines, up to
// `clusters(scale) × densityLimit ÷ firstDensity` (scale being the smallest
// line scale in the part) or `mostClusters`, but past `mostCountedClusters`
// only while the lines are short (`mostClustersPerLine`). Each part holds
// at most `codePointsPerCluster` code points per cluster counted, and is cut
// inside a cluster longer than `longestCluster`. `passes` is given the
// frame and the number of its lines that the rest of the text cannot
// change: all but the last.
template <typename Clusters, typename Passes>
TextLayout::BoundedText typesetBounded(const Typesetter& typesetter, std::string_view text,
                                       const TextLayout::Style& style, double width,
                                       Clusters clusters, Passes passes, double mostClusters) {
    double count = std::min({clusters(1.0), mostClusters,
                             static_cast<double>(TextLayout::mostCountedClusters)});
    std::size_t previousEnd = 0;
    for (;;) {
        const auto counted = static_cast<std::size_t>(count);
        const std::size_t end = markupSafeEnd(
            text, Unicode::boundedPartEnd(
                      text, {.clusters = counted,
                             .codePoints = static_cast<std::size_t>(count * codePointsPerCluster),
                             .longestCluster = longestCluster}));
        TextLayout::BoundedText bounded;
        if (end >= text.size()) {
            bounded.attributed = TextLayout::attributed(typesetter, text, style);
            bounded.frame = typesetter.layout(bounded.attributed, width);
            bounded.lineCount = static_cast<int>(bounded.frame.lines.size());
            return bounded;
        }
        const std::string_view part = text.substr(0, end);
        const std::size_t lineEnd = std::min(text.find('\n', end), text.size());
        const bool markerFollows =
            text.substr(end, lineEnd - end).find("**") != std::string_view::npos;
        bounded.attributed = TextLayout::attributed(typesetter, part, style, markerFollows);
        bounded.frame = typesetter.layout(bounded.attributed, width);
        bounded.cut = true;
        const std::size_t settled =
            bounded.frame.lines.empty() ? 0 : bounded.frame.lines.size() - 1;
        bounded.lineCount =
            static_cast<int>(bounded.frame.lines.size()) + linesStartingFrom(text, end);
        const double limit =
            std::min(clusters(smallestLineScale(part)) * densityLimit / firstDensity, mostClusters);
        if (passes(bounded.frame, settled)) {
            return bounded;
        }
        const double next = std::min(count * 2, limit);
        const bool longLines =
            next > static_cast<double>(TextLayout::mostCountedClusters) &&
            static_cast<double>(bounded.frame.lines.size()) * mostClustersPerLine < count;
        // A part cut inside an over-long cluster grows no further.
        const bool same = end == previousEnd;
        if (count >= limit || same || longLines) {
            bounded.cutShort = true;
            return bounded;
        }
        previousEnd = end;
        count = next;
    }
}

}  // namespace

TextLayout::BoundedText TextLayout::typesetWithin(const Typesetter& typesetter,
                                                  std::string_view text, const Style& style,
                                                  Size box, std::size_t mostClusters) {
    const double size = heldSize(style.size);
    const double columns =
        std::clamp(std::isnan(box.width) ? unlimitedTextWidth : box.width, 0.0, unlimitedTextWidth);
    const double rows = std::isnan(box.height) ? unlimitedTextHeight : std::max(box.height, 0.0);
    const double lineHeight = std::max(style.lineHeight, 0.1);
    // The square ems of the box at the scaled size, one line more.
    const auto clusters = [&](double scale) {
        const double em = size * scale;
        const double perLine = columns / em;
        return std::max(leastClusters, firstDensity * perLine * (rows / (lineHeight * em) + 1));
    };
    const auto passes = [&](const TextFrame& frame, std::size_t settled) {
        double height = 0;
        for (std::size_t index = 0; index < settled; ++index) {
            height += frame.lines[index].height;
        }
        return height > rows + 0.5;
    };
    return typesetBounded(typesetter, text, style, box.width, clusters, passes,
                          static_cast<double>(mostClusters));
}

TextLayout::BoundedText TextLayout::typesetUnwrapped(const Typesetter& typesetter,
                                                     std::string_view text, const Style& style,
                                                     double width) {
    const double size = heldSize(style.size);
    const double columns = std::isnan(width) ? unlimitedTextHeight : std::max(width, 0.0);
    const auto clusters = [&](double scale) {
        return std::max(leastClusters, firstDensity * columns / (size * scale));
    };
    // The end of the last line may shape otherwise once the rest follows
    // it: three font sizes at the largest line scale keep the rest from
    // making the lines narrower.
    const double slack = 3 * size * 3;
    const auto passes = [&](const TextFrame& frame, std::size_t) {
        double total = 0;
        for (const TextLine& line : frame.lines) {
            total += line.width;
        }
        return total > columns + slack;
    };
    return typesetBounded(typesetter, text, style, unlimitedTextWidth, clusters, passes,
                          static_cast<double>(mostCountedClusters));
}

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
        BoundedText typeset = typesetWithin(typesetter, text, sized, maxSize);
        const double height = typeset.frame.height();
        const int lines = typeset.lineCount;
        // Each word is typeset on its own, so words are measured only once
        // the height and the lines fit.
        const bool fits = !typeset.cut && height <= maxSize.height + 0.5 && lines <= lineLimit &&
                          widestWordWidth(typesetter, text, sized) <= maxSize.width;
        return Fitted{.attributed = std::move(typeset.attributed),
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
                                                       const TextSpec& spec, double width,
                                                       double height) {
    const Style style = Style::from(typesetter, spec);
    const TextFrame frame = typesetWithin(typesetter, spec.text, style, {width, height}).frame;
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
