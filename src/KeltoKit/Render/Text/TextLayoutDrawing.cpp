/*
 * Paints a fitted text onto a canvas in layers, back to front. The text is typeset again from its
 * attributed form, and if the lines run past the fitted height it is first cut and the drawing
 * starts over with the shorter text. Shadow and outline are recoloured copies with a layout of
 * their own, while marks, stickers, fill and plain glyphs share the one frame. All layers place
 * their lines in the same rect, so they stay in register.
 */
#include <algorithm>
#include <optional>

#include "KeltoKit/Render/Fill/CanvasColor.hpp"
#include "KeltoKit/Render/Fill/FillPainter.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"

namespace kelto {
namespace {

// The outline of an outline effect, in percent of the font size: twice the
// halo that shows outside the glyphs.
double outlineStrokePercent(const TextEffect& effect) {
    if (!effect.outline) {
        return 0;
    }
    // The width is a share of the font size: 0.05 gives a stroke of 10 percent, and without a
    // width the stroke is 20 percent.
    return effect.outlineWidth ? *effect.outlineWidth * 200 : 20;
}

void drawFrame(const Typesetter& typesetter, const AttributedText& text, double width,
               const Rect& rect, double slant, Canvas& canvas) {
    // The frame is laid out from the text given, so a recoloured copy is drawn in its own colours
    // and not in those of the caller's frame.
    const TextFrame frame = typesetter.layout(text, width);
    for (std::size_t index = 0; index < frame.lines.size(); ++index) {
        typesetter.drawLine(canvas, frame, index, TextLayout::lineOrigin(frame.lines[index], rect),
                            slant);
    }
}

// A fitted text whose lines run below its height (one that overflowed its
// box) is drawn down to the last line that fits, the first line always:
// the text is cut after that line, so that marks, stickers and effects stop
// there too. Absent when every line fits.
std::optional<TextLayout::Fitted> shownPart(const TextLayout::Fitted& fitted,
                                            const TextFrame& frame) {
    std::size_t shown = 0;
    double height = 0;
    for (const TextLine& line : frame.lines) {
        height += line.height;
        // With a fitted height of 100 and three lines of 40, the sums are 40, 80 and 120; 120
        // passes 100.5, so two lines are shown. The half pixel is the one fitting allows. Written
        // as a negation, the test also stops at a height that is NaN.
        if (shown > 0 && !(height <= fitted.size.height + 0.5)) {
            break;
        }
        ++shown;
    }
    // An empty frame leaves here as well, so `shown` is at least 1 below.
    if (shown >= frame.lines.size()) {
        return std::nullopt;
    }
    TextLayout::Fitted part = fitted;
    const std::size_t end = frame.lines[shown - 1].end;
    AttributedText& text = part.attributed;
    text.text.resize(std::min(end, text.text.size()));
    // Runs wholly past the cut go and one that straddles it is shortened, so no run reaches beyond
    // the text.
    std::erase_if(text.runs, [end](const TextRun& run) { return run.begin >= end; });
    for (TextRun& run : text.runs) {
        run.end = std::min(run.end, end);
    }
    part.lineCount = static_cast<int>(shown);
    return part;
}

}  // namespace

AttributedText TextLayout::recolored(const AttributedText& text, const RGBColor& color,
                                     std::optional<double> strokePercent) {
    AttributedText copy = text;
    for (TextRun& run : copy.runs) {
        run.color = canvasColor(color);
        // Without a percent each run keeps the stroke it had.
        if (strokePercent) {
            run.strokePercent = *strokePercent;
        }
    }
    return copy;
}

Path TextLayout::glyphPath(const Typesetter& typesetter, const TextFrame& frame, const Rect& rect,
                           double slant) {
    Path path;
    for (std::size_t index = 0; index < frame.lines.size(); ++index) {
        // Same origins and slant as for drawing the lines, so a clip to this path falls where the
        // glyphs would.
        path.addPath(
            typesetter.linePath(frame, index, lineOrigin(frame.lines[index], rect), slant));
    }
    return path;
}

void TextLayout::draw(const Typesetter& typesetter, const Fitted& fitted, Canvas& canvas, double x,
                      double top) {
    const Style& style = fitted.style;
    const double width = fitted.size.width;
    const double height = fitted.size.height;
    // Lines hang from the rect's upper edge, so the extra room moves none of them. With top 500,
    // height 100 and font size 40, it spans y 360 to 500.
    const double fontSize = fitted.fontSize;
    // One font size of room below the text.
    const Rect rect(x, top - height - fontSize, width, height + fontSize);
    const TextFrame frame = typesetter.layout(fitted.attributed, width);
    if (const auto part = shownPart(fitted, frame)) {
        // The part keeps the fitted height and width, so the second pass uses the same rect.
        draw(typesetter, *part, canvas, x, top);
        return;
    }
    const double slant = style.slant;

    canvas.save();
    // A block takes precedence over stickers. Stickers end the drawing here, so the effect and
    // fill below don't apply to them.
    if (style.emphasisStyle == EmphasisStyle::sticker && !style.block) {
        drawStickers(typesetter, fitted, frame, rect, slant, canvas);
        canvas.restore();
        return;
    }
    if (style.emphasisStyle != EmphasisStyle::color || style.block) {
        drawEmphasisMarks(typesetter, fitted, frame, rect, canvas);
    }
    if (const auto& effect = style.effect) {
        const double percent = outlineStrokePercent(*effect);
        if (effect->shadow) {
            canvas.save();
            // y points up, so the shadow falls by a negative offset: at size 40 the defaults move
            // it 2.8 right and 2.8 down. The inner save keeps this shift from the layers that
            // follow.
            canvas.translate(fontSize * effect->shadowX.value_or(0.07),
                             -fontSize * effect->shadowY.value_or(0.07));
            // With an outline the shadow is stroked as wide, so it matches the outlined shape.
            drawFrame(typesetter,
                      recolored(fitted.attributed, *effect->shadow,
                                effect->outline ? std::optional(percent) : std::nullopt),
                      width, rect, slant, canvas);
            canvas.restore();
        }
        if (effect->outline) {
            // Drawn before the glyphs, which then cover the inner half of the stroke.
            drawFrame(typesetter, recolored(fitted.attributed, *effect->outline, percent), width,
                      rect, slant, canvas);
        }
    }
    if (style.fill) {
        const Path glyphs = glyphPath(typesetter, frame, rect, slant);
        if (!glyphs.isEmpty()) {
            // The clip stays in force until the outer restore, so nothing but the fill may be
            // drawn after it.
            canvas.clip(glyphs);
            // Down to 0.3 font sizes below the text, so descenders are filled.
            FillPainter::paint(
                *style.fill, canvas,
                Rect(x, top - height - 0.3 * fontSize, width, height + 0.3 * fontSize));
        }
    } else {
        for (std::size_t index = 0; index < frame.lines.size(); ++index) {
            typesetter.drawLine(canvas, frame, index, lineOrigin(frame.lines[index], rect), slant);
        }
    }
    canvas.restore();
}

}  // namespace kelto
