#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KeltoKit/Platform/Text/AttributedText.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Drawing/Path.hpp"

// What text layout asks of a typesetter. Layout code talks only to this
// interface; the Pango implementation sits behind it, and a fake one with
// fixed advances makes layout geometry testable to the pixel.
//
// The contract (the model of line layout the layout formulas assume):
// - Lines are broken at word boundaries; a word wider than the column is
//   broken between characters rather than left to overflow. A "\n" ends a
//   paragraph; an empty paragraph inside the text is a line of its own, but a
//   "\n" at the very end (and an empty text) makes no line.
// - Each line's height L is its paragraph's fixed line height (the
//   `lineHeight` of the run at its start). Lines stack from the top of the
//   text, and each baseline lies at the line's top + L − descent, the descent
//   being that of the line's fonts: extra leading goes above the glyphs, and a
//   small L lets ascenders rise above the line. The text's height is ΣL.
// - Alignment is absolute, also for right-to-left lines: the visible part of
//   a line (without its trailing white space, which may hang past the edge)
//   starts at 0, at (W − w) ÷ 2 or at W − w, where w is its width.
// - A run's kern is added to every character (between clusters in Pango;
//   small width differences from per-glyph kerning are accepted).
// - Metrics do not depend on the scale of what is drawn into: sizes are
//   absolute pixels, glyph positions are not rounded or hinted, and a text
//   drawn into a layer at 0.25 breaks exactly as it was laid out at 1.
// - Widths of 1 000 000 px or more, and NaN, mean an unlimited column;
//   sizes are held to 0.01 … 20 000 px before anything is converted.
// - Positions inside the text are byte offsets of its UTF-8; text that is
//   not well-formed UTF-8 lays out no lines.
// - Fonts are never synthesised: a family without an italic face is set
//   upright (the caller shears it), and no bold is made up.
namespace kelto {

// The widest column a typesetter takes; anything wider is unlimited.
inline constexpr double unlimitedTextWidth = 1'000'000;

// One laid-out line. Vertical positions are distances below the top of the
// text; horizontal ones are from the column's left edge.
struct TextLine {
    std::size_t begin = 0;  // bytes of the text, a closing "\n" included
    std::size_t end = 0;
    double top = 0;
    double height = 0;
    double baseline = 0;
    double x = 0;      // the line's origin, alignment applied
    double width = 0;  // typographic width, trailing white space included
    double trailingWhitespaceWidth = 0;
    // The glyphs' ink around the origin on the baseline, y up; null when the
    // line draws nothing.
    Rect ink = Rect::null();
    // (byte offset, x from the origin) of each character boundary in text
    // order, the line's end included.
    std::vector<std::pair<std::size_t, double>> carets;

    // The x offset from the origin of the character boundary at or before
    // `index` (the primary edge of that character).
    double offset(std::size_t index) const {
        double x = 0;
        for (const auto& [caret, position] : carets) {
            if (caret > index) {
                break;
            }
            x = position;
        }
        return x;
    }
};

// A stretch of a line, in x offsets from its origin.
struct LineRange {
    double left = 0;
    double right = 0;

    bool operator==(const LineRange&) const = default;
};

// A text laid out in a column. Values only, apart from the typesetter's own
// record of the layout that `drawLine` and `linePath` use: a frame is drawn
// by the typesetter that made it, on the thread that made it.
struct TextFrame {
    struct Native {
        virtual ~Native() = default;
    };

    std::vector<TextLine> lines;
    std::shared_ptr<const Native> native;

    // The height the text needs: the sum of its line heights.
    double height() const {
        double sum = 0;
        for (const TextLine& line : lines) {
            sum += line.height;
        }
        return sum;
    }
};

// A font the typesetter found for a family, weight and style.
struct FontInfo {
    std::string family;          // the family's own spelling
    std::filesystem::path file;  // empty when the font has no file
    int weight = 400;
    bool italic = false;         // the face found is italic
    bool hasItalicFace = false;  // the family has an italic or oblique face
    bool isSystemFile = false;   // the file is one of the system's own fonts
    double size = 0;
    double capHeight = 0;  // at `size`

    bool operator==(const FontInfo&) const = default;
};

class Typesetter {
public:
    virtual ~Typesetter() = default;

    // Breaks and places the lines of the text in a column of `width`.
    virtual TextFrame layout(const AttributedText& text, double width) const = 0;

    // Draws line `index` of the frame with its origin (on the baseline) at
    // `origin` of the canvas's y-up space, its glyphs sheared by `slant`
    // degrees about that origin, in the runs' colours (and strokes).
    virtual void drawLine(Canvas& canvas, const TextFrame& frame, std::size_t index, Point origin,
                          double slant) const = 0;
    // The outlines of the glyphs of line `index`, placed as `drawLine` draws
    // them, in the canvas's y-up space.
    virtual Path linePath(const TextFrame& frame, std::size_t index, Point origin,
                          double slant) const = 0;
    // Where the characters of bytes [begin, end) of line `index` lie, from
    // left to right, touching stretches joined: one range for each part that
    // is contiguous on the line, so more than one only where bidirectional
    // text reorders the characters. Empty when the bytes hold none of the
    // line's characters.
    virtual std::vector<LineRange> visualRanges(const TextFrame& frame, std::size_t index,
                                                std::size_t begin, std::size_t end) const = 0;

    // The font of `family` nearest to the weight and style; absent when no
    // font of that family exists.
    virtual std::optional<FontInfo> findFont(const std::string& family, int weight, bool italic,
                                             double size) const = 0;
    // The family that stands for the system font.
    virtual std::string systemFamily() const = 0;

    // Makes the fonts of these files (new ones, or new versions of files
    // given before) available to every later layout on every thread. Files
    // stay available for the typesetter's life. Unreadable files are skipped.
    virtual void addFontFiles(const std::vector<std::filesystem::path>& files) const = 0;
};

}  // namespace kelto
