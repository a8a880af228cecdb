#include "KeltoKit/Platform/Text/PangoTypesetter.hpp"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "KeltoKit/Platform/Drawing/CairoSurface.hpp"
#include "KeltoKit/Platform/Drawing/CanvasCairo.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Text/PangoHandles.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"

namespace kelto {
namespace {

constexpr const char* systemFontFamily = "Inter";
constexpr double smallestSize = 0.01;
constexpr double largestSize = 20'000;
// The cap height of a font that does not tell its own, in font sizes.
constexpr double usualCapHeight = 0.7;

// Pango counts in 1/1024 px in an int: sizes and lengths are held to a
// range whose units fit before they are converted.
double heldSize(double size) {
    return std::isnan(size) ? smallestSize : std::clamp(size, smallestSize, largestSize);
}

int pangoUnits(double pixels) {
    return static_cast<int>(std::lround(pixels * PANGO_SCALE));
}

double pixels(int units) {
    return double(units) / PANGO_SCALE;
}

// The layout width in Pango units; −1 for an unlimited column.
int pangoWidth(double width) {
    if (std::isnan(width) || width >= unlimitedTextWidth) {
        return -1;
    }
    return pangoUnits(std::max(width, 0.0));
}

guint16 colorComponent(double value) {
    const double held = std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
    return static_cast<guint16>(std::lround(held * 65535));
}

int heldWeight(int weight) {
    return std::clamp(weight, 100, 1000);
}

FontDescription fontDescription(const std::string& family, int weight, bool italic, double size) {
    FontDescription description(pango_font_description_new());
    pango_font_description_set_family(description.get(),
                                      family.empty() ? systemFontFamily : family.c_str());
    pango_font_description_set_weight(description.get(), PangoWeight(heldWeight(weight)));
    pango_font_description_set_style(description.get(),
                                     italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // Absolute: a size in points would be read at Pango's resolution.
    pango_font_description_set_absolute_size(description.get(), double(pangoUnits(heldSize(size))));
    return description;
}

bool isASCIILetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isASCIIDigit(char c) {
    return c >= '0' && c <= '9';
}

// The run's family, then the Han face of the text's language.
std::string families(const std::string& family, const PangoLanguage& language) {
    std::string list = family.empty() ? systemFontFamily : family;
    if (!language.hanFamily.empty()) {
        list += ',';
        list += language.hanFamily;
    }
    return list;
}

void insert(PangoAttrList* list, PangoAttribute* attribute, const TextRun& run) {
    attribute->start_index = static_cast<guint>(run.begin);
    attribute->end_index = static_cast<guint>(run.end);
    pango_attr_list_insert(list, attribute);
}

AttrList attributes(const AttributedText& text, const PangoLanguage& language) {
    AttrList list(pango_attr_list_new());
    // A word broken because it is wider than the column gets no hyphen that
    // the text does not have; the carets and widths of its lines stay those
    // of its own characters.
    pango_attr_list_insert(list.get(), pango_attr_insert_hyphens_new(FALSE));
    if (!language.tag.empty()) {
        pango_attr_list_insert(
            list.get(), pango_attr_language_new(pango_language_from_string(language.tag.c_str())));
    }
    for (const TextRun& run : text.runs) {
        if (run.begin >= run.end || run.end > text.text.size()) {
            continue;
        }
        const FontDescription font =
            fontDescription(families(run.family, language), run.weight, run.italic, run.size);
        insert(list.get(), pango_attr_font_desc_new(font.get()), run);
        insert(list.get(),
               pango_attr_foreground_new(colorComponent(run.color.r), colorComponent(run.color.g),
                                         colorComponent(run.color.b)),
               run);
        // Pango reads an alpha of 0 as "not set", which would draw opaque.
        insert(list.get(),
               pango_attr_foreground_alpha_new(std::max<guint16>(1, colorComponent(run.color.a))),
               run);
        if (run.kern != 0 && std::isfinite(run.kern)) {
            const double kern = std::clamp(run.kern, -largestSize, largestSize);
            insert(list.get(), pango_attr_letter_spacing_new(pangoUnits(kern)), run);
        }
    }
    return list;
}

// Pango breaks a tracked line as though it still ended in one letter spacing,
// which the width it reports for the line leaves out. Widening the column it
// breaks by the largest spacing makes a line measured to fit stay whole.
double breakingSlack(const AttributedText& text) {
    double slack = 0;
    for (const TextRun& run : text.runs) {
        if (std::isfinite(run.kern) && run.kern > 0) {
            slack = std::max(slack, std::min(run.kern, largestSize));
        }
    }
    return slack;
}

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Where the white space at the end of [begin, end) starts.
std::size_t trailingWhitespaceStart(const std::string& text, std::size_t begin, std::size_t end) {
    std::size_t start = end;
    while (start > begin) {
        std::size_t previous = start - 1;
        while (previous > begin && isContinuationByte(text[previous])) {
            --previous;
        }
        const std::u32string codePoint =
            Unicode::codePoints(std::string_view(text).substr(previous, start - previous));
        if (codePoint.empty() || !Unicode::isWhitespace(codePoint.front())) {
            break;
        }
        start = previous;
    }
    return start;
}

// The visual ranges of bytes [begin, end) of the line, from left to right,
// in Pango units from the layout's left edge; touching ranges are not joined.
std::vector<std::pair<int, int>> xRanges(PangoLayoutLine* line, std::size_t begin,
                                         std::size_t end) {
    if (begin >= end) {
        return {};
    }
    int* ranges = nullptr;
    int count = 0;
    pango_layout_line_get_x_ranges(line, static_cast<int>(begin), static_cast<int>(end), &ranges,
                                   &count);
    const std::unique_ptr<int, GFree> owned(ranges);
    std::vector<std::pair<int, int>> result;
    for (int i = 0; i < count; ++i) {
        result.emplace_back(ranges[2 * i], ranges[2 * i + 1]);
    }
    return result;
}

double xRangesWidth(PangoLayoutLine* line, std::size_t begin, std::size_t end) {
    double width = 0;
    for (const auto& [left, right] : xRanges(line, begin, end)) {
        width += pixels(right - left);
    }
    return width;
}

// Where each character boundary of bytes [begin, end] of the line lies, as
// pango_layout_line_index_to_x gives its leading edge. That function counts
// the characters from the start of the whole text on every call, so asking
// it for every character took time in the square of the text's length; this
// asks each run's glyphs the same, carrying the count along the line.
// `attributes` are the layout's, one per character and one past the end;
// `offset` is the character offset of `begin`.
std::vector<std::pair<std::size_t, double>> carets(PangoLayoutLine* line, const std::string& text,
                                                   std::size_t begin, std::size_t end,
                                                   std::span<const PangoLogAttr> attributes,
                                                   int offset) {
    // The character offset of each byte of the line that starts a character.
    std::vector<int> offsets(end - begin + 1, 0);
    for (std::size_t index = begin; index <= end; ++index) {
        if (index == end || !isContinuationByte(text[index])) {
            offsets[index - begin] = offset++;
        }
    }
    if (offset > static_cast<int>(attributes.size())) {
        return {};
    }
    const auto previousCharacter = [&](std::size_t index) {
        do {
            --index;
        } while (index > begin && isContinuationByte(text[index]));
        return index;
    };
    std::vector<std::pair<std::size_t, double>> result;
    for (std::size_t index = begin; index <= end; ++index) {
        if (index < end && isContinuationByte(text[index])) {
            continue;
        }
        int width = 0;
        std::optional<int> x;
        for (const GSList* item = line->runs; item != nullptr && !x; item = item->next) {
            auto* run = static_cast<PangoGlyphItem*>(item->data);
            const auto start = static_cast<std::size_t>(run->item->offset);
            if (index < start || index >= start + static_cast<std::size_t>(run->item->length)) {
                width += pango_glyph_string_get_width(run->glyphs);
                continue;
            }
            // Inside a cluster, its first cursor position.
            std::size_t at = index;
            while (at > begin && !attributes[offsets[at - begin]].is_cursor_position) {
                at = previousCharacter(at);
            }
            int inRun = 0;
            pango_glyph_string_index_to_x_full(
                run->glyphs, text.data() + start, run->item->length, &run->item->analysis,
                const_cast<PangoLogAttr*>(attributes.data() + offsets[start - begin]),
                static_cast<int>(at) - static_cast<int>(start), FALSE, &inRun);
            x = width + inRun;
        }
        result.emplace_back(index, pixels(x.value_or(width)));
    }
    return result;
}

struct PangoFrame final : TextFrame::Native {
    GObjectPtr<PangoLayout> layout;
    // The Pango line of each frame line, owned by `layout`.
    std::vector<PangoLayoutLine*> pangoLines;
    std::vector<TextRun> runs;  // for the strokes, which Pango does not draw
};

PangoLayoutLine* pangoLine(const TextFrame& frame, std::size_t index) {
    const auto* native = dynamic_cast<const PangoFrame*>(frame.native.get());
    if (native == nullptr || index >= native->pangoLines.size()) {
        return nullptr;
    }
    return native->pangoLines[index];
}

const TextRun* firstStrokedRun(const std::vector<TextRun>& runs, const TextLine& line) {
    for (const TextRun& run : runs) {
        if (run.end > line.begin && run.begin < line.end && run.strokePercent > 0) {
            return &run;
        }
    }
    return nullptr;
}

// Places the line's glyphs at `origin` of a y-up space, sheared about the
// origin, with the flip that Pango's y-down glyphs need.
void placeLine(cairo_t* cairo, Point origin, double slant) {
    cairo_translate(cairo, origin.x, origin.y);
    const double shear = std::tan(slant * M_PI / 180);
    if (std::isfinite(shear) && shear != 0) {
        cairo_matrix_t matrix;
        cairo_matrix_init(&matrix, 1, 0, shear, 1, 0, 0);
        cairo_transform(cairo, &matrix);
    }
    cairo_scale(cairo, 1, -1);
    cairo_move_to(cairo, 0, 0);
}

struct CairoPathDelete {
    void operator()(cairo_path_t* path) const { cairo_path_destroy(path); }
};

Path pathFromCairo(const cairo_path_t& path) {
    Path result;
    for (int i = 0; i < path.num_data; i += path.data[i].header.length) {
        const cairo_path_data_t* data = &path.data[i];
        switch (data->header.type) {
            case CAIRO_PATH_MOVE_TO:
                result.moveTo({data[1].point.x, data[1].point.y});
                break;
            case CAIRO_PATH_LINE_TO:
                result.lineTo({data[1].point.x, data[1].point.y});
                break;
            case CAIRO_PATH_CURVE_TO:
                result.cubicTo({data[1].point.x, data[1].point.y},
                               {data[2].point.x, data[2].point.y},
                               {data[3].point.x, data[3].point.y});
                break;
            case CAIRO_PATH_CLOSE_PATH:
                result.close();
                break;
        }
    }
    return result;
}

std::string familyOf(FcPattern* pattern, int index) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, FC_FAMILY, index, &value) != FcResultMatch) {
        return {};
    }
    return reinterpret_cast<const char*>(value);
}

struct FcPatternDelete {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using FcPatternPtr = std::unique_ptr<FcPattern, FcPatternDelete>;

struct FcFontSetDelete {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
struct FcObjectSetDelete {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};

bool hasFaceWithSlant(FcConfig* config, const std::string& family, int slant) {
    const FcPatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern.get(), FC_SLANT, slant);
    const std::unique_ptr<FcObjectSet, FcObjectSetDelete> objects(
        FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr)));
    const std::unique_ptr<FcFontSet, FcFontSetDelete> fonts(
        FcFontList(config, pattern.get(), objects.get()));
    return fonts && fonts->nfont > 0;
}

// A font as fontconfig finds it, with its cap height in font sizes.
std::optional<FontInfo> matchFont(const FontConfig& fonts, const std::string& family, int weight,
                                  bool italic) {
    const std::shared_ptr<FcConfig> config = fonts.configuration();
    const FcPatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddDouble(pattern.get(), FC_WEIGHT, FcWeightFromOpenTypeDouble(heldWeight(weight)));
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const FcPatternPtr match(FcFontMatch(config.get(), pattern.get(), &result));
    if (!match) {
        return std::nullopt;
    }
    // fontconfig always answers with some font; it is this family's only
    // when one of the match's family names is the one asked for.
    const std::string wanted = Unicode::caseFolded(family);
    std::string found;
    for (int i = 0;; ++i) {
        const std::string name = familyOf(match.get(), i);
        if (name.empty()) {
            break;
        }
        if (Unicode::caseFolded(name) == wanted) {
            found = name;
            break;
        }
    }
    if (found.empty()) {
        return std::nullopt;
    }
    FontInfo info;
    info.family = found;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) == FcResultMatch) {
        info.file = reinterpret_cast<const char*>(file);
        info.isSystemFile = fonts.isSystemFile(info.file);
    }
    double matchedWeight = 0;
    info.weight = FcPatternGetDouble(match.get(), FC_WEIGHT, 0, &matchedWeight) == FcResultMatch
                      ? static_cast<int>(std::lround(FcWeightToOpenTypeDouble(matchedWeight)))
                      : heldWeight(weight);
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match.get(), FC_SLANT, 0, &slant);
    info.italic = slant != FC_SLANT_ROMAN;
    info.hasItalicFace = hasFaceWithSlant(config.get(), found, FC_SLANT_ITALIC) ||
                         hasFaceWithSlant(config.get(), found, FC_SLANT_OBLIQUE);
    return info;
}

// The cap height of the font Pango loads for the description, in font
// sizes; Pango's metrics have none, so it is read from the font's OS/2 table.
double capHeightRatio(PangoContext* context, const FontInfo& info) {
    constexpr double referenceSize = 100;
    const FontDescription description =
        fontDescription(info.family, info.weight, info.italic, referenceSize);
    const GObjectPtr<PangoFont> font(pango_context_load_font(context, description.get()));
    if (!font) {
        return usualCapHeight;
    }
    hb_font_t* hbFont = pango_font_get_hb_font(font.get());
    hb_position_t capHeight = 0;
    int xScale = 0;
    int yScale = 0;
    if (hbFont == nullptr ||
        !hb_ot_metrics_get_position(hbFont, HB_OT_METRICS_TAG_CAP_HEIGHT, &capHeight)) {
        return usualCapHeight;
    }
    hb_font_get_scale(hbFont, &xScale, &yScale);
    if (yScale == 0 || capHeight <= 0) {
        return usualCapHeight;
    }
    return double(capHeight) / std::abs(yScale);
}

}  // namespace

PangoLanguage PangoLanguage::of(std::string_view locale) {
    std::vector<std::string> subtags(1);
    for (const char c : locale) {
        if (c == '-' || c == '_') {
            subtags.emplace_back();
        } else if (isASCIILetter(c) || isASCIIDigit(c)) {
            subtags.back() += static_cast<char>(c | 0x20);
        } else {
            return {};
        }
    }
    if (std::ranges::any_of(subtags, &std::string::empty)) {
        return {};
    }
    const std::string& language = subtags.front();
    std::string script;
    std::string region;
    std::string tag = language;
    for (auto subtag = subtags.begin() + 1; subtag != subtags.end(); ++subtag) {
        const bool letters = std::ranges::all_of(*subtag, isASCIILetter);
        if (script.empty() && region.empty() && subtag->size() == 4 && letters) {
            script = *subtag;
        } else if (region.empty() &&
                   ((subtag->size() == 2 && letters) ||
                    (subtag->size() == 3 && std::ranges::all_of(*subtag, isASCIIDigit)))) {
            region = *subtag;
        }
        tag += '-';
        tag += *subtag;
    }
    // The faces of the Noto CJK collections, which differ only in the forms
    // they give shared ideographs by default.
    if (language == "zh") {
        const bool hongKong = region == "hk" || region == "mo";
        const bool traditional =
            script == "hant" || (script.empty() && (hongKong || region == "tw"));
        if (!traditional) {
            return {region == "sg" ? "zh-sg" : "zh-cn", "Noto Sans CJK SC"};
        }
        if (hongKong) {
            return {"zh-" + region, "Noto Sans CJK HK"};
        }
        return {"zh-tw", "Noto Sans CJK TC"};
    }
    if (language == "ja") {
        return {tag, "Noto Sans CJK JP"};
    }
    if (language == "ko") {
        return {tag, "Noto Sans CJK KR"};
    }
    return {tag, {}};
}

PangoTypesetter::PangoTypesetter(std::shared_ptr<FontConfig> fonts) : fonts_(std::move(fonts)) {}

const PangoTypesetter& PangoTypesetter::shared() {
    static const PangoTypesetter typesetter(FontConfig::shared());
    return typesetter;
}

TextFrame PangoTypesetter::layout(const AttributedText& text, double width) const {
    TextFrame frame;
    const std::string& string = text.text;
    if (string.empty() || text.runs.empty() || !Unicode::isValidUTF8(string)) {
        return frame;
    }
    if (string.size() > INT_MAX / 2) {
        throw KeltoError::invalid("The text is too long to be typeset.");
    }
    PangoContext* context = fonts_->threadContext();
    auto native = std::make_shared<PangoFrame>();
    native->layout.reset(pango_layout_new(context));
    PangoLayout* layout = native->layout.get();
    pango_layout_set_text(layout, string.data(), static_cast<int>(string.size()));
    const PangoLanguage language = PangoLanguage::of(text.language);
    const TextRun& first = text.runs.front();
    const FontDescription base =
        fontDescription(families(first.family, language), first.weight, first.italic, first.size);
    pango_layout_set_font_description(layout, base.get());
    const AttrList list = attributes(text, language);
    pango_layout_set_attributes(layout, list.get());
    // A word wider than the column breaks between characters.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    const int columnWidth = pangoWidth(width);
    pango_layout_set_width(layout, columnWidth < 0 ? columnWidth
                                                   : pangoWidth(pixels(columnWidth) +
                                                                breakingSlack(text)));

    int attributeCount = 0;
    const PangoLogAttr* attributes = pango_layout_get_log_attrs_readonly(layout, &attributeCount);
    const std::span<const PangoLogAttr> characterAttributes(
        attributes, attributes == nullptr ? 0 : static_cast<std::size_t>(attributeCount));
    // Lines are walked in their list: asking for line i walks it from the start.
    double top = 0;
    std::size_t counted = 0;  // bytes whose characters are in `offset`
    int offset = 0;
    for (GSList* item = pango_layout_get_lines_readonly(layout); item != nullptr;
         item = item->next) {
        auto* line = static_cast<PangoLayoutLine*>(item->data);
        const auto begin = static_cast<std::size_t>(line->start_index);
        const auto contentEnd = begin + static_cast<std::size_t>(line->length);
        // The empty line Pango makes after a final "\n" is no line.
        if (line->length == 0 && begin >= string.size()) {
            continue;
        }
        std::size_t end = string.size();
        if (item->next != nullptr) {
            end = static_cast<std::size_t>(
                static_cast<PangoLayoutLine*>(item->next->data)->start_index);
        }
        for (; counted < begin; ++counted) {
            if (!isContinuationByte(string[counted])) {
                ++offset;
            }
        }
        const TextRun* run = text.runAt(begin);
        if (run == nullptr) {
            run = &text.runs.back();
        }

        PangoRectangle ink;
        PangoRectangle logical;
        pango_layout_line_get_extents(line, &ink, &logical);
        TextLine placed;
        placed.begin = begin;
        placed.end = std::max(end, contentEnd);
        placed.top = top;
        placed.height = run->lineHeight;
        const double descent = pixels(logical.y + logical.height);
        placed.baseline = top + placed.height - descent;
        placed.width = pixels(logical.width);
        const std::size_t trailing = trailingWhitespaceStart(string, begin, contentEnd);
        placed.trailingWhitespaceWidth = xRangesWidth(line, trailing, contentEnd);
        if (ink.width > 0 && ink.height > 0) {
            placed.ink = Rect(pixels(ink.x), -pixels(ink.y + ink.height), pixels(ink.width),
                              pixels(ink.height));
        }
        placed.carets = carets(line, string, begin, contentEnd, characterAttributes, offset);

        const double visibleWidth = placed.width - placed.trailingWhitespaceWidth;
        // Right-to-left lines show their trailing white space on the left.
        const double visibleStart =
            line->resolved_dir == PANGO_DIRECTION_RTL ? placed.trailingWhitespaceWidth : 0;
        const double column = columnWidth < 0 ? visibleWidth : pixels(columnWidth);
        switch (run->alignment) {
            case TextAlignment::left:
                placed.x = -visibleStart;
                break;
            case TextAlignment::center:
                placed.x = (column - visibleWidth) / 2 - visibleStart;
                break;
            case TextAlignment::right:
                placed.x = column - visibleWidth - visibleStart;
                break;
        }
        frame.lines.push_back(std::move(placed));
        native->pangoLines.push_back(line);
        top += run->lineHeight;
    }
    native->runs = text.runs;
    frame.native = std::move(native);
    return frame;
}

void PangoTypesetter::drawLine(Canvas& canvas, const TextFrame& frame, std::size_t index,
                               Point origin, double slant) const {
    PangoLayoutLine* line = pangoLine(frame, index);
    if (line == nullptr) {
        return;
    }
    const auto& native = dynamic_cast<const PangoFrame&>(*frame.native);
    const TextRun* stroked = firstStrokedRun(native.runs, frame.lines.at(index));
    drawWithCairo(canvas, [&](cairo_t* cairo) {
        placeLine(cairo, origin, slant);
        pango_cairo_show_layout_line(cairo, line);
        if (stroked == nullptr) {
            return;
        }
        cairo_new_path(cairo);
        cairo_move_to(cairo, 0, 0);
        pango_cairo_layout_line_path(cairo, line);
        cairo_set_line_width(cairo, stroked->strokePercent / 100 * heldSize(stroked->size));
        cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
        const Color& color = stroked->color;
        cairo_set_source_rgba(cairo, colorComponent(color.r) / 65535.0,
                              colorComponent(color.g) / 65535.0, colorComponent(color.b) / 65535.0,
                              colorComponent(color.a) / 65535.0);
        cairo_stroke(cairo);
    });
}

Path PangoTypesetter::linePath(const TextFrame& frame, std::size_t index, Point origin,
                               double slant) const {
    PangoLayoutLine* line = pangoLine(frame, index);
    if (line == nullptr) {
        return {};
    }
    // Unbounded: cairo leaves out the glyphs that lie outside a surface's
    // extents, which for any bounded surface loses most of a canvas.
    const CairoSurface surface(cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr));
    const CairoContext cairo(cairo_create(surface.get()));
    placeLine(cairo.get(), origin, slant);
    pango_cairo_layout_line_path(cairo.get(), line);
    // Back in the y-up space the transforms above were built in.
    cairo_identity_matrix(cairo.get());
    const std::unique_ptr<cairo_path_t, CairoPathDelete> path(cairo_copy_path(cairo.get()));
    if (!path || path->status != CAIRO_STATUS_SUCCESS) {
        return {};
    }
    return pathFromCairo(*path);
}

std::vector<LineRange> PangoTypesetter::visualRanges(const TextFrame& frame, std::size_t index,
                                                     std::size_t begin, std::size_t end) const {
    PangoLayoutLine* line = pangoLine(frame, index);
    if (line == nullptr) {
        return {};
    }
    // Beyond its ends Pango stretches a range to the layout's edge.
    const auto lineBegin = static_cast<std::size_t>(line->start_index);
    begin = std::max(begin, lineBegin);
    end = std::min(end, lineBegin + static_cast<std::size_t>(line->length));
    if (begin >= end) {
        return {};
    }
    // Pango counts x-ranges from the layout's left edge, where its own
    // alignment has moved the line (right-to-left lines to the right); the
    // frame counts from the line's origin.
    const auto& native = dynamic_cast<const PangoFrame&>(*frame.native);
    PangoRectangle start;
    pango_layout_index_to_pos(native.layout.get(), line->start_index, &start);
    int startInLine = 0;
    pango_layout_line_index_to_x(line, line->start_index, FALSE, &startInLine);
    const int shift = start.x - startInLine;

    std::vector<LineRange> ranges;
    for (const auto& [left, right] : xRanges(line, begin, end)) {
        if (right <= left) {
            continue;
        }
        if (!ranges.empty() && pixels(left - shift) <= ranges.back().right) {
            ranges.back().right = std::max(ranges.back().right, pixels(right - shift));
        } else {
            ranges.push_back({pixels(left - shift), pixels(right - shift)});
        }
    }
    return ranges;
}

std::optional<FontInfo> PangoTypesetter::findFont(const std::string& family, int weight,
                                                  bool italic, double size) const {
    if (family.empty()) {
        return std::nullopt;
    }
    // Matching and listing cost far more than a layout; answers hold until
    // the next generation.
    using Key = std::tuple<std::uint64_t, std::uint64_t, std::string, int, bool>;
    thread_local std::map<Key, std::optional<FontInfo>> found;
    const Key key{fonts_->identity(), fonts_->generation(), family, weight, italic};
    auto entry = found.find(key);
    if (entry == found.end()) {
        std::optional<FontInfo> info = matchFont(*fonts_, family, weight, italic);
        if (info) {
            info->size = 1;
            info->capHeight = capHeightRatio(fonts_->threadContext(), *info);
        }
        entry = found.emplace(key, std::move(info)).first;
    }
    if (!entry->second) {
        return std::nullopt;
    }
    FontInfo info = *entry->second;
    info.size = size;
    info.capHeight *= size;
    return info;
}

std::string PangoTypesetter::systemFamily() const {
    return systemFontFamily;
}

void PangoTypesetter::addFontFiles(const std::vector<std::filesystem::path>& files) const {
    fonts_->addFiles(files);
}

std::size_t PangoTypesetter::missingGlyphCount(const TextFrame& frame) const {
    const auto* native = dynamic_cast<const PangoFrame*>(frame.native.get());
    if (native == nullptr) {
        return 0;
    }
    std::size_t count = 0;
    for (PangoLayoutLine* line : native->pangoLines) {
        for (const GSList* item = line->runs; item != nullptr; item = item->next) {
            const PangoGlyphString* glyphs = static_cast<const PangoGlyphItem*>(item->data)->glyphs;
            for (int i = 0; i < glyphs->num_glyphs; ++i) {
                if ((glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0) {
                    ++count;
                }
            }
        }
    }
    return count;
}

}  // namespace kelto
