/*
 * Computes and paints the boxes behind text: highlight, marker and block boxes around emphasised
 * words, and sticker strips behind whole lines. Emphasised runs become byte ranges per line, lose
 * the white space at their ends, get horizontal extents from the typesetter and end up as
 * rectangles. Painting and the collision test both take those rectangles from markBoxes, so they
 * judge the same geometry. Text positions are byte offsets into UTF-8, and y grows upwards, so
 * below the baseline means a smaller y.
 */
#include <algorithm>
#include <cmath>

#include "KeltoKit/Platform/Text/Unicode.hpp"
#include "KeltoKit/Render/Fill/CanvasColor.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"

namespace kelto {
namespace {

double radians(double degrees) {
    return degrees * M_PI / 180;
}

double unitInterval(double value) {
    // std::clamp would hand NaN back, because comparisons with NaN are false, so NaN is mapped to
    // 0 first.
    return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
}

bool isContinuationByte(char byte) {
    // UTF-8 continuation bytes have the bit pattern 10xxxxxx: 0xA8 & 0xC0 is 0x80, while the lead
    // byte 0xD8 gives 0xC0.
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Decodes the character that starts at `index`, which must be below `end` and on a lead byte. The
// scan for its remaining bytes stops at `end`, so a range is never read past its own limit.
char32_t codePointAt(const std::string& text, std::size_t index, std::size_t end) {
    std::size_t next = index + 1;
    while (next < end && isContinuationByte(text[next])) {
        ++next;
    }
    return Unicode::codePoints(std::string_view(text).substr(index, next - index)).front();
}

struct ByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The range without the white space (line breaks included) at its ends;
// empty when it is all white space.
ByteRange trimmed(const std::string& text, ByteRange range) {
    while (range.begin < range.end &&
           Unicode::isWhitespace(codePointAt(text, range.begin, range.end))) {
        ++range.begin;
        while (range.begin < range.end && isContinuationByte(text[range.begin])) {
            ++range.begin;
        }
    }
    while (range.end > range.begin) {
        // Steps back from the last byte to the lead byte of its character, so that the end moves
        // by whole characters. For a two-byte letter in bytes 4 and 5, `last` goes from 5 to 4.
        std::size_t last = range.end - 1;
        while (last > range.begin && isContinuationByte(text[last])) {
            --last;
        }
        if (!Unicode::isWhitespace(codePointAt(text, last, range.end))) {
            break;
        }
        range.end = last;
    }
    return range;
}

// The words of a range, the white space between them left out.
std::vector<ByteRange> wordsOf(const std::string& text, ByteRange range) {
    std::vector<ByteRange> words;
    std::size_t index = range.begin;
    while (index < range.end) {
        std::size_t next = index + 1;
        while (next < range.end && isContinuationByte(text[next])) {
            ++next;
        }
        if (!Unicode::isWhitespace(codePointAt(text, index, range.end))) {
            // A character that starts where the last word ends extends that word; after a gap it
            // opens a new one. "ab c" gives the ranges 0–2 and 3–4.
            if (!words.empty() && words.back().end == index) {
                words.back().end = next;
            } else {
                words.push_back({index, next});
            }
        }
        index = next;
    }
    return words;
}

// Where the words of a range are drawn on line `index`, left to right: one
// extent for each part of the range that is contiguous on the line. Only the
// words count: bidirectional reordering can move white space from inside the
// range to the outer edge of a part.
std::vector<LineRange> drawnExtents(const Typesetter& typesetter, const TextFrame& frame,
                                    std::size_t index, const std::string& text, ByteRange range) {
    const std::vector<LineRange> parts =
        typesetter.visualRanges(frame, index, range.begin, range.end);
    // Runs parallel to `parts`: the extent at a position belongs to the part at the same position
    // and stays empty until a word falls into it.
    std::vector<std::optional<LineRange>> extents(parts.size());
    for (const ByteRange& word : wordsOf(text, range)) {
        for (const LineRange& piece : typesetter.visualRanges(frame, index, word.begin, word.end)) {
            const auto part =
                std::find_if(parts.begin(), parts.end(), [&](const LineRange& candidate) {
                    // The comparisons are strict, so a piece that merely touches the edge of a
                    // part isn't counted as lying in it.
                    return piece.left < candidate.right && candidate.left < piece.right;
                });
            if (part == parts.end()) {
                continue;
            }
            std::optional<LineRange>& extent = extents[part - parts.begin()];
            // The extent grows to enclose each further word, so the gaps between words of one part
            // are covered too. Pieces at 10–30 and 38–60 give 10–60.
            extent = extent ? LineRange{std::min(extent->left, piece.left),
                                        std::max(extent->right, piece.right)}
                            : piece;
        }
    }
    std::vector<LineRange> drawn;
    // A part that holds nothing but white space has no extent and is dropped here; the others keep
    // the order of `parts`.
    for (const std::optional<LineRange>& extent : extents) {
        if (extent) {
            drawn.push_back(*extent);
        }
    }
    return drawn;
}

// The maximal stretches of the line's text with emphasis on, in text order.
std::vector<ByteRange> emphasisedRanges(const AttributedText& text, const TextLine& line) {
    std::vector<ByteRange> ranges;
    for (const TextRun& run : text.runs) {
        // Runs may reach over line breaks, so each is cut to the line; a run that lies outside it
        // ends up with begin >= end.
        const std::size_t begin = std::max(run.begin, line.begin);
        const std::size_t end = std::min(run.end, line.end);
        if (begin >= end || !run.emphasis) {
            continue;
        }
        // Emphasised runs that meet are joined, so a change of run inside the emphasis doesn't
        // split the box. Runs 0–4 and 4–9 give one range 0–9, provided the runs come in text
        // order.
        if (!ranges.empty() && ranges.back().end == begin) {
            ranges.back().end = end;
        } else {
            ranges.push_back({begin, end});
        }
    }
    return ranges;
}

bool hasEmphasis(const AttributedText& text, const TextLine& line) {
    return !emphasisedRanges(text, line).empty();
}

// Which boxes a style draws: highlight or marker, or none.
std::optional<EmphasisStyle> markKind(const TextLayout::Style& style) {
    // A block wins over the emphasis style and takes the geometry of a highlight.
    if (style.block) {
        return EmphasisStyle::highlight;
    }
    if (style.emphasisStyle == EmphasisStyle::highlight ||
        style.emphasisStyle == EmphasisStyle::marker) {
        return style.emphasisStyle;
    }
    return std::nullopt;
}

Path roundedBox(const Rect& box, double radius) {
    Path path;
    path.addRoundedRect(box, radius, radius);
    return path;
}

// Turns the canvas with `centre` staying in place. The change outlasts the call, so callers wrap
// it in save and restore.
void rotateAbout(Canvas& canvas, Point centre, double angle) {
    canvas.translate(centre.x, centre.y);
    canvas.rotate(angle);
    canvas.translate(-centre.x, -centre.y);
}

// The bounds of each outline of line `index` that lies wholly below its
// baseline: the dots and marks under letters (ب and ي differ by them alone),
// which a block hides however little of the line it reaches. A descender is
// part of an outline that rises above the baseline, and its letter still
// reads with its foot touched.
std::vector<Rect> marksBelowBaseline(const Typesetter& typesetter, const TextFrame& frame,
                                     std::size_t index, Point origin) {
    std::vector<Rect> marks;
    Path outline;
    // Finishes the outline gathered so far: its bounds are kept if they lie below the baseline,
    // and a fresh outline begins. The null check drops the empty outline met at the very first
    // move.
    const auto keep = [&] {
        const Rect bounds = outline.boundingBox();
        if (!bounds.isNull() && bounds.maxY() < origin.y) {
            marks.push_back(bounds);
        }
        outline = Path();
    };
    const Path outlines = typesetter.linePath(frame, index, origin, 0);
    for (const PathElement& element : outlines.elements()) {
        switch (element.kind) {
            case PathElement::Kind::move:
                keep();
                outline.moveTo(element.points[0]);
                break;
            case PathElement::Kind::line:
                outline.lineTo(element.points[0]);
                break;
            case PathElement::Kind::quad:
                outline.quadTo(element.points[0], element.points[1]);
                break;
            case PathElement::Kind::cubic:
                outline.cubicTo(element.points[0], element.points[1], element.points[2]);
                break;
            case PathElement::Kind::close:
                outline.close();
                break;
        }
    }
    // No further move follows the last outline, so it has to be finished here.
    keep();
    return marks;
}

}  // namespace

// Builds the boxes in the coordinates of `rect`, line by line, with one box for each drawn extent
// of an emphasised range. Each box remembers its line, which marksCollide needs to skip a line's
// own boxes. The result is empty for a style that draws no boxes.
std::vector<TextLayout::MarkBox> TextLayout::markBoxes(const Typesetter& typesetter,
                                                       const Fitted& fitted, const TextFrame& frame,
                                                       const Rect& rect) {
    const Style& style = fitted.style;
    const std::optional<EmphasisStyle> kind = markKind(style);
    if (!kind) {
        return {};
    }
    // A block ignores the mark settings.
    MarkStyle mark;
    if (!style.block && style.mark) {
        mark = *style.mark;
    }
    const bool highlight = *kind == EmphasisStyle::highlight;
    const double tilt = radians(mark.tilt.value_or(0));
    std::vector<MarkBox> boxes;
    for (std::size_t index = 0; index < frame.lines.size(); ++index) {
        const TextLine& line = frame.lines[index];
        const Point origin = lineOrigin(line, rect);
        for (const ByteRange& range : emphasisedRanges(fitted.attributed, line)) {
            const ByteRange words = trimmed(fitted.attributed.text, range);
            if (words.begin >= words.end) {
                continue;
            }
            // The size is read at the first word rather than from the layout as a whole, so a line
            // set larger or smaller gets a box in proportion.
            const FontMetrics metrics = fontSize(fitted.attributed, words.begin, fitted.fontSize);
            const double size = metrics.size;
            const double pad = size * mark.padding.value_or(highlight ? 0.14 : 0.06);
            // With size 100 and cap height 70, a highlight starts 20 below the baseline and is 112
            // high, so it ends 22 above the capitals.
            double bottom = origin.y - 0.2 * size;
            double height = metrics.capHeight + 0.42 * size;
            if (!highlight) {
                // The marker's offset and height count in cap heights, unlike the padding, which
                // counts in font sizes. With size 100, cap height 70 and no settings, it runs from
                // 8 below the baseline to 30.5 above it.
                bottom = mark.offset ? origin.y + *mark.offset * metrics.capHeight
                                     : origin.y - 0.08 * size;
                height = metrics.capHeight * mark.height.value_or(0.55);
            }
            double radius =
                mark.radius ? size * *mark.radius : (highlight ? 0.1 * size : 0.3 * height);
            // Corners can't be rounder than half the height. A marker 38.5 high whose setting asks
            // for a radius of 50 gets 19.25.
            radius = std::min(radius, height / 2);
            // Not from the carets at the ends: in right-to-left or mixed text
            // they need not be the outer edges of the words.
            for (const LineRange& extent :
                 drawnExtents(typesetter, frame, index, fitted.attributed.text, words)) {
                const Rect box(origin.x + extent.left - pad, bottom,
                               extent.right - extent.left + 2 * pad, height);
                // The sign alternates with the number of boxes made so far, across lines, so
                // neighbouring boxes lean opposite ways.
                const double angle = boxes.size() % 2 == 0 ? tilt : -tilt;
                boxes.push_back({index, box, radius, angle});
            }
        }
    }
    return boxes;
}

void TextLayout::drawEmphasisMarks(const Typesetter& typesetter, const Fitted& fitted,
                                   const TextFrame& frame, const Rect& rect, Canvas& canvas) {
    const Style& style = fitted.style;
    const std::optional<EmphasisStyle> kind = markKind(style);
    if (!kind) {
        return;
    }
    Color color;
    if (style.block) {
        color = canvasColor(*style.block);
    } else {
        // The mark's own colour comes before the style's emphasis colour. Without an opacity
        // setting a marker is translucent at 0.42 and a highlight opaque.
        const RGBColor base = style.mark && style.mark->color ? *style.mark->color : style.emphasis;
        const double alpha = style.mark && style.mark->opacity
                                 ? unitInterval(*style.mark->opacity)
                                 : (*kind == EmphasisStyle::marker ? 0.42 : 1.0);
        color = canvasColor(base, alpha);
    }
    for (const MarkBox& box : markBoxes(typesetter, fitted, frame, rect)) {
        canvas.save();
        if (box.angle != 0) {
            // The sign is turned round here, while sticker strips carry it in their tilt already.
            // A tilt setting of 2 thus rotates the first box and the first line's strip alike, by
            // -2 degrees.
            rotateAbout(canvas, {box.box.midX(), box.box.midY()}, -box.angle);
        }
        canvas.fill(roundedBox(box.box, box.radius), color);
        canvas.restore();
    }
}

// Makes one strip for each line that has visible width. Lines without it are left out, so a strip
// finds its line through the stored index and not through its own position in the list.
std::vector<TextLayout::StickerStrip> TextLayout::stickerStrips(const Fitted& fitted,
                                                                const TextFrame& frame,
                                                                const Rect& rect) {
    const Style& style = fitted.style;
    const std::optional<MarkStyle>& mark = style.mark;
    std::vector<StickerStrip> strips;
    for (std::size_t index = 0; index < frame.lines.size(); ++index) {
        const TextLine& line = frame.lines[index];
        const double inkWidth = line.width - line.trailingWhitespaceWidth;
        // Written as a negation so that a NaN width is skipped as well.
        if (!(inkWidth > 0)) {
            continue;
        }
        const FontMetrics metrics = fontSize(fitted.attributed, line.begin, fitted.fontSize);
        const double size = metrics.size;
        const bool emphasised = hasEmphasis(fitted.attributed, line);
        const Point origin = lineOrigin(line, rect);
        const double pad = size * (mark && mark->padding ? *mark->padding : 0.16);
        // The strip reaches equally far below the baseline and above the capitals: with size 100
        // and cap height 70 it runs from 17 below the baseline to 87 above it.
        const Rect box(origin.x - pad, origin.y - 0.17 * size, inkWidth + 2 * pad,
                       metrics.capHeight + 0.34 * size);
        // Counts lines, not strips, so a blank line in between still takes its turn in the
        // alternation.
        const bool even = index % 2 == 0;
        const double tilt =
            mark && mark->tilt ? (even ? -*mark->tilt : *mark->tilt) : (even ? -1.8 : 1.5);
        const double radius =
            std::min(size * (mark && mark->radius ? *mark->radius : 0.05), box.height() / 2);
        // One emphasised stretch is enough to give the whole strip the emphasis colour. Other
        // lines use the mark's paper colour, or white when there is none.
        std::optional<RGBColor> chosen =
            emphasised ? (mark ? mark->color : std::nullopt) : (mark ? mark->paper : std::nullopt);
        const RGBColor base = chosen.value_or(emphasised ? style.emphasis : white);
        const double alpha = mark && mark->opacity ? unitInterval(*mark->opacity) : 1.0;
        strips.push_back({index, box, radius, tilt, emphasised, canvasColor(base, alpha)});
    }
    return strips;
}

// Paints line by line: shadow, strip, then the text on top, all under the same rotation so that
// the letters tilt with their strip. Where strips overlap, the later line covers the earlier one.
void TextLayout::drawStickers(const Typesetter& typesetter, const Fitted& fitted,
                              const TextFrame& frame, const Rect& rect, double slant,
                              Canvas& canvas) {
    const std::optional<TextEffect>& effect = fitted.style.effect;
    for (const StickerStrip& strip : stickerStrips(fitted, frame, rect)) {
        const TextLine& line = frame.lines[strip.line];
        const double size = fontSize(fitted.attributed, line.begin, fitted.fontSize).size;
        canvas.save();
        rotateAbout(canvas, {strip.box.midX(), strip.box.midY()}, radians(strip.tilt));
        if (effect && effect->shadow) {
            // y grows upwards, so the vertical offset is negated to make a positive setting drop
            // the shadow. At size 100 the defaults move it 8 right and 8 down.
            const Rect shadow = strip.box.offsetBy(size * effect->shadowX.value_or(0.08),
                                                   -size * effect->shadowY.value_or(0.08));
            canvas.fill(roundedBox(shadow, strip.radius), canvasColor(*effect->shadow));
        }
        canvas.fill(roundedBox(strip.box, strip.radius), strip.color);
        typesetter.drawLine(canvas, frame, strip.line, lineOrigin(line, rect), slant);
        canvas.restore();
    }
}

// Typesets the text within the given size and tells whether a highlight or block box of one line
// would cover another line's ink, or the separate marks below its baseline. Markers and the
// remaining emphasis styles return false at once.
bool TextLayout::marksCollide(const Typesetter& typesetter, const TextSpec& spec, double width,
                              double height) {
    const Style style = Style::from(typesetter, spec);
    if (!style.block && style.emphasisStyle != EmphasisStyle::highlight) {
        return false;
    }
    BoundedText typeset = typesetWithin(typesetter, spec.text, style, {width, height});
    AttributedText& text = typeset.attributed;
    const TextFrame& frame = typeset.frame;
    // Boxes are compared with other lines only, so a single line can't collide.
    if (frame.lines.size() < 2) {
        return false;
    }
    // Only the attributed text is moved out; `frame` still refers into `typeset`, which therefore
    // has to live until the end.
    const Fitted fitted{.attributed = std::move(text),
                        .size = {width, std::ceil(frame.height())},
                        .fontSize = spec.size,
                        .overflow = false,
                        .lineCount = static_cast<int>(frame.lines.size()),
                        .style = style};
    // Boxes and ink are both placed through this one rect, so what is compared is their position
    // relative to each other.
    const Rect rect(0, 0, width, 100'000);
    const std::vector<MarkBox> boxes = markBoxes(typesetter, fitted, frame, rect);
    // True when the overlap is wider than 1 and higher than `depth`. For ink 50 high the tolerance
    // is 6, so an overlap of 7 collides and one of 6 doesn't.
    const auto covers = [](const Rect& box, const Rect& ink, double depth) {
        const Rect overlap = box.intersection(ink);
        return !overlap.isNull() && overlap.width() > 1 && overlap.height() > depth;
    };
    for (std::size_t other = 0; other < frame.lines.size(); ++other) {
        const TextLine& line = frame.lines[other];
        if (line.ink.isEmpty()) {
            continue;
        }
        const Point origin = lineOrigin(line, rect);
        const Rect ink = line.ink.offsetBy(origin.x, origin.y);
        std::optional<std::vector<Rect>> marks;
        for (const MarkBox& box : boxes) {
            if (box.line == other) {
                continue;
            }
            // A block may graze the line's ink; it may not cover much of it.
            if (covers(box.box, ink, 0.12 * ink.height())) {
                return true;
            }
            if (!box.box.intersects(ink)) {
                continue;
            }
            // Outlines are asked for only where a block reaches the line.
            if (!marks) {
                marks = marksBelowBaseline(typesetter, frame, other, origin);
            }
            for (const Rect& mark : *marks) {
                // A small mark can be hidden while the line as a whole is barely touched, so its
                // limit follows its own height: a dot 8 high allows 2.
                if (covers(box.box, mark, 0.25 * mark.height())) {
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace kelto
