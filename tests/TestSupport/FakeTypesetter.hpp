/*
 * Breaks text into lines, places carets and draws glyph boxes by plain arithmetic, so that a test
 * can work out the expected numbers by hand. layout splits the text at newlines, turns each
 * paragraph into glyphs and the glyphs into lines, and keeps a copy of the text in the frame.
 * drawLine and linePath take that copy back and share glyphBoxes, so they agree on the shapes. The
 * calls that tests ask about later are recorded under a mutex, since the recording methods are
 * const and may run on several threads.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Text/Typesetter.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"

namespace kelto::testing {

// A typesetter with round numbers, so that layout geometry can be asserted
// exactly: every code point advances 0.5 em plus its run's kern; lines break
// after spaces, and a word wider than the column between code points; the
// descent is 0.2 em and the cap height 0.7 em; line heights and placement
// follow the contract of Typesetter. A glyph is drawn as a box of its
// advance from the descent to the cap height, so its ink is that box.
class FakeTypesetter final : public Typesetter {
public:
    // An entry findFont can answer with; layout and drawing do not consult it.
    struct Family {
        std::string name;
        bool hasItalicFace = true;
        std::filesystem::path file;
        bool isSystemFile = false;
    };

    // In ems, so a run of size 20 without kern advances 10 per code point, reaches 4 below the
    // baseline and 14 above it.
    static constexpr double advance = 0.5;
    static constexpr double descent = 0.2;
    static constexpr double capHeight = 0.7;

    FakeTypesetter()
        : families_{{"Inter", true, "/usr/share/fonts/Inter.otf", true},
                    {"Upright Sans", false, "/usr/local/share/fonts/Upright.ttf", false}} {}
    explicit FakeTypesetter(std::vector<Family> families) : families_(std::move(families)) {}

    // Sets one line per paragraph when the width is NaN or at least unlimitedTextWidth; a negative
    // width counts as 0. Empty text gives no lines, and a final newline belongs to the line it
    // ends: "a\n" is one line, "a\n\nb" three.
    TextFrame layout(const AttributedText& text, double width) const override {
        {
            const std::lock_guard guard(lock_);
            longest_ = std::max(longest_, text.text.size());
        }
        TextFrame frame;
        auto native = std::make_shared<Native>();
        native->text = text;
        const bool unlimited = std::isnan(width) || width >= unlimitedTextWidth;
        const double column = unlimited ? 0 : std::max(width, 0.0);
        const std::string& string = text.text;
        double top = 0;
        std::size_t paragraphStart = 0;
        while (paragraphStart < string.size()) {
            std::size_t newline = string.find('\n', paragraphStart);
            const std::size_t contentEnd = newline == std::string::npos ? string.size() : newline;
            const std::size_t paragraphEnd =
                newline == std::string::npos ? string.size() : newline + 1;
            const std::vector<Glyph> glyphs = glyphsOf(text, paragraphStart, contentEnd);
            std::vector<std::pair<std::size_t, std::size_t>> spans;  // glyph ranges
            // A blank paragraph has no glyphs but still needs one empty span, or its line would
            // take no height.
            if (glyphs.empty()) {
                spans.emplace_back(0, 0);
            }
            std::size_t start = 0;
            while (start < glyphs.size()) {
                double x = 0;
                std::size_t i = start;
                std::size_t lastBreak = start;
                for (; i < glyphs.size(); ++i) {
                    const Glyph& glyph = glyphs[i];
                    // Spaces never force a break, so they may hang past the column. The break
                    // point moves only to the glyph after the last space of a group.
                    if (glyph.isSpace) {
                        x += glyph.advance;
                        if (i + 1 < glyphs.size() && !glyphs[i + 1].isSpace) {
                            lastBreak = i + 1;
                        }
                        continue;
                    }
                    // At least one glyph goes on each line, so even a column of 0 makes progress.
                    // The small margin absorbs rounding: at size 10, three glyphs of 5 fill a
                    // column of 15 and the fourth breaks.
                    if (!unlimited && i > start && x + glyph.advance > column + 1e-9) {
                        break;
                    }
                    x += glyph.advance;
                }
                if (i == glyphs.size()) {
                    spans.emplace_back(start, i);
                    break;
                }
                // Goes back to the last word start if there was one, else splits the word. "ab cd"
                // at size 10 in a column of 20 overflows at "d" and becomes "ab " and "cd".
                const std::size_t end = lastBreak > start ? lastBreak : i;
                spans.emplace_back(start, end);
                start = end;
            }
            for (std::size_t s = 0; s < spans.size(); ++s) {
                const auto [first, last] = spans[s];
                TextLine line;
                line.begin = glyphs.empty() ? paragraphStart : glyphs[first].begin;
                const bool lastOfParagraph = s + 1 == spans.size();
                // Inner lines end where the next begins and the last takes in the newline, so the
                // lines together cover every byte of the text.
                line.end = lastOfParagraph ? paragraphEnd : glyphs[last].begin;
                // The run at the line's first byte sets height, baseline and alignment for the
                // whole line. The fallback to the last run needs at least one run in the text.
                const TextRun* run = text.runAt(line.begin);
                if (run == nullptr) {
                    run = &text.runs.back();
                }
                double x = 0;
                // Right edge of the last glyph that is no space; "ab " at size 10 has width 15,
                // visible 10 and trailing whitespace 5.
                double visible = 0;
                for (std::size_t g = first; g < last; ++g) {
                    line.carets.emplace_back(glyphs[g].begin, x);
                    x += glyphs[g].advance;
                    if (!glyphs[g].isSpace) {
                        visible = x;
                    }
                }
                // Closes the line with a caret after its last glyph, which lies before any
                // newline.
                line.carets.emplace_back(last > first ? glyphs[last - 1].end : line.begin, x);
                line.width = x;
                line.trailingWhitespaceWidth = x - visible;
                line.top = top;
                line.height = run->lineHeight;
                // With a line height of 24 and size 10 the baseline lies 22 below the line's top.
                line.baseline = top + line.height - descent * run->size;
                if (visible > 0) {
                    line.ink =
                        Rect(0, -descent * run->size, visible, (descent + capHeight) * run->size);
                }
                // Without a column the room is the visible width, so every alignment gives x = 0.
                // In a column of 20, a visible width of 10 is centred at 5 and right-aligned at
                // 10; trailing spaces do not count.
                const double room = unlimited ? visible : column;
                switch (run->alignment) {
                    case TextAlignment::left:
                        line.x = 0;
                        break;
                    case TextAlignment::center:
                        line.x = (room - visible) / 2;
                        break;
                    case TextAlignment::right:
                        line.x = room - visible;
                        break;
                }
                top += line.height;
                frame.lines.push_back(std::move(line));
            }
            paragraphStart = paragraphEnd;
        }
        frame.native = std::move(native);
        return frame;
    }

    // Accepts only frames made by this class's layout: the cast throws std::bad_cast for another
    // native type, and an index past the last line throws too.
    void drawLine(Canvas& canvas, const TextFrame& frame, std::size_t index, Point origin,
                  double slant) const override {
        const auto& native = dynamic_cast<const Native&>(*frame.native);
        for (const auto& [path, run] :
             glyphBoxes(native.text, frame.lines.at(index), origin, slant)) {
            canvas.fill(path, run->color);
            if (run->strokePercent > 0) {
                canvas.stroke(path, {.width = run->strokePercent / 100 * run->size}, run->color);
            }
        }
    }

    // Joins the same boxes that drawLine fills, without colours or strokes.
    Path linePath(const TextFrame& frame, std::size_t index, Point origin,
                  double slant) const override {
        const auto& native = dynamic_cast<const Native&>(*frame.native);
        Path path;
        for (const auto& [box, run] :
             glyphBoxes(native.text, frame.lines.at(index), origin, slant)) {
            path.addPath(box);
        }
        return path;
    }

    // Left to right only: the bytes' characters lie between their carets.
    std::vector<LineRange> visualRanges(const TextFrame& frame, std::size_t index,
                                        std::size_t begin, std::size_t end) const override {
        const TextLine& line = frame.lines.at(index);
        // Clamping lets a selection span several lines and yield just this line's share; a range
        // left empty or without width gives no result.
        begin = std::max(begin, line.begin);
        end = std::min(end, line.end);
        const double left = line.offset(begin);
        const double right = line.offset(end);
        if (begin >= end || !(right > left)) {
            return {};
        }
        return {{left, right}};
    }

    // Matches names without regard to case and returns the registered spelling. The weight is
    // echoed, but italic holds only if the family has such a face: italic "upright sans" comes
    // back upright with the default families.
    std::optional<FontInfo> findFont(const std::string& family, int weight, bool italic,
                                     double size) const override {
        for (const Family& known : families_) {
            if (Unicode::caseFolded(known.name) == Unicode::caseFolded(family)) {
                return FontInfo{.family = known.name,
                                .file = known.file,
                                .weight = weight,
                                .italic = italic && known.hasItalicFace,
                                .hasItalicFace = known.hasItalicFace,
                                .isSystemFile = known.isSystemFile,
                                .size = size,
                                .capHeight = capHeight * size};
            }
        }
        return std::nullopt;
    }

    // Stays the same even when the constructor is given other families.
    std::string systemFamily() const override { return "Inter"; }

    // Only records the call; findFont does not learn of the files.
    void addFontFiles(const std::vector<std::filesystem::path>& files) const override {
        const std::lock_guard guard(lock_);
        added_.push_back(files);
    }

    // The most bytes of text one layout was asked to set, so that a test can
    // show how far a long text is typeset.
    std::size_t longestLayout() const {
        const std::lock_guard guard(lock_);
        return longest_;
    }

    // Every call of addFontFiles, in order.
    std::vector<std::vector<std::filesystem::path>> addedFontFiles() const {
        const std::lock_guard guard(lock_);
        return added_;
    }

private:
    // Owns its text, so a frame can be drawn after the caller's string is gone.
    struct Native final : TextFrame::Native {
        AttributedText text;
    };

    // Offsets are bytes into the whole text, with end exclusive.
    struct Glyph {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool isSpace = false;
        double advance = 0;
    };

    static std::vector<Glyph> glyphsOf(const AttributedText& text, std::size_t begin,
                                       std::size_t end) {
        std::vector<Glyph> glyphs;
        std::size_t index = begin;
        while (index < end) {
            std::size_t next = index + 1;
            // UTF-8 continuation bytes have the form 10xxxxxx, so the two bytes of "é" make one
            // glyph. The bound keeps the scan inside the range asked for.
            while (next < end && (static_cast<unsigned char>(text.text[next]) & 0xC0) == 0x80) {
                ++next;
            }
            const TextRun* run = text.runAt(index);
            const char32_t codePoint =
                Unicode::codePoints(std::string_view(text.text).substr(index, next - index))[0];
            glyphs.push_back({index, next, Unicode::isWhitespace(codePoint),
                              run == nullptr ? 0 : advance * run->size + run->kern});
            index = next;
        }
        return glyphs;
    }

    static std::vector<std::pair<Path, const TextRun*>> glyphBoxes(const AttributedText& text,
                                                                   const TextLine& line,
                                                                   Point origin, double slant) {
        std::vector<std::pair<Path, const TextRun*>> boxes;
        // The slant shifts x by y times its tangent: at 45 degrees a point 14 above the baseline
        // moves 14 sideways.
        const AffineTransform placement =
            AffineTransform{1, 0, std::tan(slant * M_PI / 180), 1, 0, 0}.concatenating(
                AffineTransform::translation(origin.x, origin.y));
        for (const Glyph& glyph : glyphsOf(text, line.begin, line.end)) {
            const TextRun* run = text.runAt(glyph.begin);
            // The line's bytes may include its newline, which is whitespace and so gets no box.
            if (glyph.isSpace || run == nullptr) {
                continue;
            }
            Path box;
            // The box leaves out the kern, so a positive kern shows as a gap before the next box.
            box.addRect(Rect(line.offset(glyph.begin), -descent * run->size, advance * run->size,
                             (descent + capHeight) * run->size));
            boxes.emplace_back(box.applying(placement), run);
        }
        return boxes;
    }

    std::vector<Family> families_;
    // Guards the two recordings below, which const methods change.
    mutable std::mutex lock_;
    mutable std::vector<std::vector<std::filesystem::path>> added_;
    mutable std::size_t longest_ = 0;
};

}  // namespace kelto::testing
