/*
 * Turns text with "**" markers and a style into attributed runs. The source is split into lines,
 * each line gets its own size and pitch from an optional scale, and its pieces between markers
 * become runs whose colour depends on the emphasis style. Emphasis carries over line breaks, while
 * size and pitch start afresh on each line. The font lookup used for the runs also decides whether
 * a style needs a synthetic slant, and a separate query tells where a family comes from.
 */
#include "KeltoKit/Render/Text/TextLayout.hpp"

#include <algorithm>
#include <cmath>

#include "KeltoKit/Platform/Text/Unicode.hpp"
#include "KeltoKit/Render/Fill/CanvasColor.hpp"
#include "KeltoKit/Render/Text/FontRegistry.hpp"

namespace kelto {
namespace {

// The slant that stands in for an italic face a family does not have.
constexpr double syntheticItalicSlant = 11;
// Sticker lines are taller, to leave room between the strips.
constexpr double stickerLineHeightFactor = 1.18;

TextAlignment textAlignment(TextAlign align) {
    switch (align) {
        case TextAlign::center:
            return TextAlignment::center;
        case TextAlign::right:
            return TextAlignment::right;
        case TextAlign::left:
            break;
    }
    return TextAlignment::left;
}

// Text on a highlight box or an emphasised sticker.
RGBColor emphasisInk(const TextLayout::Style& style) {
    // The mark's own text colour wins; otherwise the ink is chosen for contrast with the mark's
    // colour or, without one, the emphasis colour.
    if (style.mark && style.mark->textColor) {
        return *style.mark->textColor;
    }
    if (style.mark && style.mark->color) {
        return TextLayout::onColor(*style.mark->color);
    }
    return TextLayout::onColor(style.emphasis);
}

// Text on a plain sticker: the candidate with the best contrast against the
// paper, earlier candidates winning ties.
RGBColor paperInk(const TextLayout::Style& style) {
    const std::optional<RGBColor> paper = style.mark ? style.mark->paper : std::nullopt;
    const RGBColor ground = paper.value_or(TextLayout::white);
    std::vector<RGBColor> candidates = {style.color, TextLayout::darkInk};
    if (paper) {
        // White is a candidate only on a given paper: the default ground is white itself, where it
        // would have no contrast.
        candidates.push_back(TextLayout::white);
    }
    RGBColor best = candidates.front();
    for (const RGBColor& candidate : candidates) {
        if (candidate.contrast(ground) > best.contrast(ground)) {
            best = candidate;
        }
    }
    return best;
}

// Text as ICU and Pango want it: ill-formed bytes become U+FFFD.
std::string wellFormed(std::string_view text) {
    if (Unicode::isValidUTF8(text)) {
        return std::string(text);
    }
    std::string repaired;
    for (const char32_t codePoint : Unicode::codePoints(text)) {
        Unicode::appendUTF8(repaired, codePoint);
    }
    return repaired;
}

// The views point into `text`, which must outlive them. There is one more line than newlines:
// "a\n" gives "a" and "", and empty text gives one empty line.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, newline - start));
        start = newline + 1;
    }
}

// Pieces at odd positions follow an odd number of markers: "a **b** c" gives "a ", "b" and " c".
// Empty pieces are kept so that the caller can count markers by position. Matching runs from the
// left, so "a***b" gives "a" and "*b".
std::vector<std::string_view> splitAtMarkers(std::string_view line) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t marker = line.find("**", start);
        if (marker == std::string_view::npos) {
            parts.push_back(line.substr(start));
            return parts;
        }
        parts.push_back(line.substr(start, marker - start));
        start = marker + 2;
    }
}

}  // namespace

RGBColor TextLayout::onColor(const RGBColor& color) {
    return white.contrast(color) >= darkInk.contrast(color) ? white : darkInk;
}

int TextLayout::weightClass(FontWeight weight) {
    switch (weight) {
        case FontWeight::regular:
            return 400;
        case FontWeight::medium:
            return 500;
        case FontWeight::semibold:
            return 600;
        case FontWeight::bold:
            return 700;
        case FontWeight::heavy:
            return 800;
        case FontWeight::black:
            return 900;
    }
    return 400;
}

// Tries the requested family, then the system family, both with the same weight, slant and size.
// An empty family counts as none. The last resort estimates the cap height, 14 for size 20, so
// callers get a usable result even when both lookups fail.
FontInfo TextLayout::font(const Typesetter& typesetter, double size, FontWeight weight,
                          const std::optional<std::string>& family, bool italic) {
    const int weightValue = weightClass(weight);
    if (family && !family->empty()) {
        if (auto found = typesetter.findFont(*family, weightValue, italic, size)) {
            return *found;
        }
    }
    const std::string system = typesetter.systemFamily();
    if (auto found = typesetter.findFont(system, weightValue, italic, size)) {
        return *found;
    }
    // Not even the system font is installed: Pango still draws something.
    return FontInfo{.family = system, .weight = weightValue, .size = size, .capHeight = 0.7 * size};
}

TextLayout::FontSource TextLayout::fontSource(const Typesetter& typesetter,
                                              const std::string& family,
                                              const std::filesystem::path& root) {
    const std::string lowered = Unicode::caseFolded(family);
    if (std::find(systemFontNames.begin(), systemFontNames.end(), lowered) !=
        systemFontNames.end()) {
        return FontSource::system;
    }
    // Weight and size are only a probe here; the answer depends on the file behind the match.
    const std::optional<FontInfo> found = typesetter.findFont(family, 400, false, 20);
    if (!found) {
        return FontSource::missing;
    }
    if (found->file.empty()) {
        return FontSource::system;
    }
    // Tested before `isSystemFile`, so a file in the package's folder counts as the project's
    // whatever that flag says.
    if (FontRegistry::isProjectFont(found->file, root)) {
        return FontSource::project;
    }
    return found->isSystemFile ? FontSource::system : FontSource::local;
}

TextLayout::Style TextLayout::Style::from(const Typesetter& typesetter, const TextSpec& spec) {
    Style style{
        .size = spec.size,
        .weight = spec.weight,
        .family = spec.family,
        .color = spec.color,
        .emphasis = spec.emphasis,
        .alignment = textAlignment(spec.alignment),
        .lineHeight = spec.lineHeight,
        .tracking = spec.tracking,
        .uppercase = spec.uppercase,
        .emphasisStyle = spec.emphasisStyle,
        .block = spec.block,
        .slant = spec.slant,
        .effect = spec.effect,
        .fill = spec.fill,
        .mark = spec.mark,
        .italic = spec.italic,
        .language = spec.language,
    };
    // A slant set in the spec takes precedence. Size 20 is only a probe, since just the italic
    // flag of the font found is read.
    if (style.italic && style.slant == 0 &&
        !font(typesetter, 20, style.weight, style.family, true).italic) {
        style.slant = syntheticItalicSlant;
    }
    return style;
}

// Size 100 with line height 1.1 gives 110, or 129.8 for stickers.
double TextLayout::linePitch(double size, double lineHeight, EmphasisStyle emphasisStyle) {
    const double factor = emphasisStyle == EmphasisStyle::sticker ? stickerLineHeightFactor : 1.0;
    return lineHeight * size * factor;
}

TextLayout::LineSetting TextLayout::lineSetting(std::string_view line, double size,
                                                double lineHeight, EmphasisStyle emphasisStyle) {
    LineSetting setting{.size = size, .rest = line};
    if (const auto scaled = lineScale(line)) {
        setting.size = size * scaled->scale;
        setting.rest = scaled->rest;
    }
    // Taken from the scaled size, so a line's pitch shrinks or grows with it: size 80 at scale 0.5
    // and line height 1.2 gives 48, not 96.
    setting.pitch = linePitch(setting.size, lineHeight, emphasisStyle);
    return setting;
}

AttributedText TextLayout::attributed(const Typesetter& typesetter, std::string_view text,
                                      const Style& style) {
    return attributed(typesetter, text, style, false);
}

// `lastLineHasMarker` makes the last line count as emphasised even when no "**" is found in it. It
// matters only for stickers without a block, where a whole line takes one colour.
AttributedText TextLayout::attributed(const Typesetter& typesetter, std::string_view text,
                                      const Style& style, bool lastLineHasMarker) {
    // Converted before splitting, because uppercasing can change byte lengths. The line views
    // below point into this string, so it has to live until the loop ends.
    const std::string source = style.uppercase ? Unicode::uppercased(text) : wellFormed(text);
    // A block overrides the sticker colours, but the taller sticker pitch still applies, as
    // `lineSetting` looks at the emphasis style alone.
    const bool stickerWithoutBlock = style.emphasisStyle == EmphasisStyle::sticker && !style.block;
    const RGBColor inkOnEmphasis = emphasisInk(style);
    const RGBColor inkOnPaper = paperInk(style);

    const auto runColor = [&](bool state, bool lineHasEmphasis) {
        if (stickerWithoutBlock) {
            return lineHasEmphasis ? inkOnEmphasis : inkOnPaper;
        }
        if (style.block) {
            return state ? style.emphasis : style.color;
        }
        switch (style.emphasisStyle) {
            case EmphasisStyle::color:
                return state ? style.emphasis : style.color;
            case EmphasisStyle::highlight:
                return state ? inkOnEmphasis : style.color;
            // Marker emphasis leaves the text in its base colour. Stickers have been dealt with
            // above, with or without a block.
            case EmphasisStyle::marker:
            case EmphasisStyle::sticker:
                break;
        }
        return style.color;
    };

    AttributedText result;
    result.language = style.language;
    // Kept outside the loop: emphasis opened on one line continues on the next until another "**",
    // and an unclosed one lasts to the end of the text.
    bool state = false;
    const std::vector<std::string_view> lines = splitLines(source);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const LineSetting setting =
            lineSetting(lines[index], style.size, style.lineHeight, style.emphasisStyle);
        const std::string_view rest = setting.rest;
        const double lineSize = setting.size;
        // Looked up per line because the cap height belongs to the scaled size. Runs take the
        // italic flag of the font found, not the one asked for.
        const FontInfo lineFont =
            font(typesetter, lineSize, style.weight, style.family, style.italic);
        // Must be worked out before the markers below flip `state`. In "a **b\nc" both lines
        // count: the first holds a marker, the second starts emphasised.
        const bool lineHasEmphasis = state || rest.find("**") != std::string_view::npos ||
                                     (lastLineHasMarker && index + 1 == lines.size());

        // Offsets are bytes in the result, end exclusive, and are taken before the text grows. For
        // "a **b** c" the text becomes "a b c" with runs 0–2, 2–3 and 3–5.
        const auto append = [&](std::string_view part) {
            TextRun run{
                .begin = result.text.size(),
                .end = result.text.size() + part.size(),
                .family = lineFont.family,
                .size = lineSize,
                .weight = weightClass(style.weight),
                .italic = lineFont.italic,
                .color = canvasColor(runColor(state, lineHasEmphasis)),
                .kern = lineSize * style.tracking,
                .lineHeight = setting.pitch,
                .alignment = style.alignment,
                .emphasis =
                    style.block.has_value() || state || (stickerWithoutBlock && lineHasEmphasis),
                .capHeight = lineFont.capHeight,
            };
            result.text += part;
            result.runs.push_back(std::move(run));
        };

        const std::vector<std::string_view> parts = splitAtMarkers(rest);
        for (std::size_t part = 0; part < parts.size(); ++part) {
            if (part > 0) {
                // Each boundary between pieces is one marker, so the flip has to happen even when
                // the piece after it is empty and adds no run.
                state = !state;
            }
            if (!parts[part].empty()) {
                append(parts[part]);
            }
        }
        // The newline is a run of its own in this line's size and pitch, so a blank line before
        // the last still carries them. It takes the emphasis state left by the line's last marker.
        if (index + 1 < lines.size()) {
            append("\n");
        }
    }
    return result;
}

}  // namespace kelto
