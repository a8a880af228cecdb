#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Model/ElementEnums.hpp"
#include "KeltoKit/Model/Fill.hpp"
#include "KeltoKit/Model/RGBColor.hpp"
#include "KeltoKit/Model/TextStyle.hpp"
#include "KeltoKit/Platform/Text/AttributedText.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Drawing/Path.hpp"
#include "KeltoKit/Platform/Text/Typesetter.hpp"
#include "KeltoKit/Render/Text/TextMarkup.hpp"
#include "KeltoKit/Render/Text/TextSpec.hpp"

// The text engine: the headline markup, marked-up text as attributed text,
// fitting by shrinking, ink spans, fonts and where they come from, the
// emphasis marks and stickers, and drawing. Every operation is a function of
// its arguments and of the typesetter's fonts; none takes a lock, and all
// run on many threads at once. Lengths are canvas pixels; drawing happens in
// the Canvas's y-up space. The markup it reads is described in TextMarkup.hpp.
namespace kelto::TextLayout {

// The family names that mean the system font, compared in lower case.
inline constexpr std::array<std::string_view, 6> systemFontNames = {
    "sf pro", "sf pro display", "sf pro text", "san francisco", "system", "system font"};

// The dark one of the two inks of every contrast choice ("#14171D"); the
// other is white.
inline constexpr RGBColor darkInk{0x14 / 255.0, 0x17 / 255.0, 0x1D / 255.0, 1};
inline constexpr RGBColor white{1, 1, 1, 1};

// Everything the typesetter needs.
struct Style {
    double size = 0;
    FontWeight weight = FontWeight::regular;
    std::optional<std::string> family{};  // absent or empty: the system font
    RGBColor color{0, 0, 0, 1};
    RGBColor emphasis{0, 0, 0, 1};
    TextAlignment alignment = TextAlignment::left;
    double lineHeight = 1;  // in font sizes
    double tracking = 0;    // in font sizes
    bool uppercase = false;
    EmphasisStyle emphasisStyle = EmphasisStyle::color;
    std::optional<RGBColor> block{};
    double slant = 0;  // degrees
    std::optional<TextEffect> effect{};
    std::optional<Fill> fill{};
    std::optional<MarkStyle> mark{};
    bool italic = false;
    std::string language{};  // a BCP 47 tag; empty when unknown

    // The text spec's fields. An italic asked for without a slant, in a family
    // without an italic face, becomes a slant of 11°.
    static Style from(const Typesetter& typesetter, const TextSpec& spec);

    bool operator==(const Style&) const = default;
};

// The result of fitting. Values only: a fitted text crosses threads, and
// drawing typesets it again.
struct Fitted {
    AttributedText attributed;  // of the accepted (or last) attempt
    Size size;                  // the width given; the height rounded up to a pixel
    double fontSize = 0;
    bool overflow = false;  // not even the smallest size met the limits
    int lineCount = 0;
    Style style;  // the input style at `fontSize`

    bool operator==(const Fitted&) const = default;
};

enum class FontSource {
    project,  // a font file in the package's fonts/ folder
    system,   // the system font, or one of the distribution's fonts
    local,    // installed on this machine, not in the project
    missing,  // no font of that family exists
};

// A highlight or marker box.
struct MarkBox {
    std::size_t line = 0;  // the frame line it belongs to
    Rect box;
    double radius = 0;
    double angle = 0;  // radians; the box is turned by −angle about its centre

    bool operator==(const MarkBox&) const = default;
};

// The paper strip of one sticker line.
struct StickerStrip {
    std::size_t line = 0;
    Rect box;
    double radius = 0;
    double tilt = 0;  // degrees; the strip and its text turn by it about the box's centre
    bool emphasised = false;
    Color color;

    bool operator==(const StickerStrip&) const = default;
};

// The size and cap height of a font.
struct FontMetrics {
    double size = 0;
    double capHeight = 0;

    bool operator==(const FontMetrics&) const = default;
};

// A closed interval of x values.
struct InkSpan {
    double lower = 0;
    double upper = 0;

    bool operator==(const InkSpan&) const = default;
};

// The distance from the top of one line to the top of the next, for a line
// of type at `size` in a text of that line height and emphasis style.
double linePitch(double size, double lineHeight, EmphasisStyle emphasisStyle);

// The markup.
std::string plain(std::string_view text);
struct LineScale {
    double scale = 1;       // held to 0.2 … 3
    std::string_view rest;  // the line after the prefix
};
// The scale prefix of one line; absent when the line has none.
std::optional<LineScale> lineScale(std::string_view line);
// How one written line of a text set at `size` is set: a line with a scale
// prefix at its share of the size, and every line at the pitch of its own
// size. The board sets its lines so, and the editor's in-place field too.
struct LineSetting {
    double size = 0;
    double pitch = 0;
    std::string_view rest;  // the line after its prefix
};
LineSetting lineSetting(std::string_view line, double size, double lineHeight,
                        EmphasisStyle emphasisStyle);

// Colours and fonts.
// White when its contrast against the colour is at least that of the dark
// ink (a tie gives white), else the dark ink.
RGBColor onColor(const RGBColor& color);
int weightClass(FontWeight weight);
// The family at that weight (its italic face when asked for and there is
// one); the system font when the family is absent, empty or not installed.
FontInfo font(const Typesetter& typesetter, double size, FontWeight weight,
              const std::optional<std::string>& family, bool italic = false);
FontSource fontSource(const Typesetter& typesetter, const std::string& family,
                      const std::filesystem::path& root);

// Typesetting and fitting.
AttributedText attributed(const Typesetter& typesetter, std::string_view text, const Style& style);
// The same for the start of a text cut inside its last line: with
// `lastLineHasMarker`, that line has emphasis as a line holding a "**" has.
AttributedText attributed(const Typesetter& typesetter, std::string_view text, const Style& style,
                          bool lastLineHasMarker);

// A text typeset as far as a box needs. A text that runs far past the box is
// typeset only up to a grapheme cluster boundary where the lines it has set
// pass the box (the rest would add lines after them and change none of
// them). A part grows only as far as a bound on the work: as many
// characters as any box of that size can show, however narrow they are,
// and at most `mostShownClusters` characters (`mostCountedClusters` where
// the box only bounds what is measured, or where its lines run long) and 4
// code points a character. A character of more than 32 code points, which
// no script writes, is cut after 32 and ends the part. The cut splits no
// markup: a scale prefix and a run of "*" stay whole, and the cut line
// keeps the emphasis the rest of it gives.
struct BoundedText {
    AttributedText attributed;  // of the part typeset
    TextFrame frame;
    bool cut = false;       // text follows the part typeset
    bool cutShort = false;  // cut by a bound before its lines passed the box
    int lineCount = 0;      // the whole text's lines; when cut, at least this many
};
// Pango's work grows faster than the text, and with the square of a line's
// length: a part grows past `mostCountedClusters` only while its lines hold
// fewer than 1,024 characters each on average, and to `mostShownClusters`
// at most, more than a board shows at a size anyone reads.
inline constexpr std::size_t mostShownClusters = 65'536;
// Where a box only bounds what is measured (a depth no board shows), a part
// stops at this many.
inline constexpr std::size_t mostCountedClusters = 16'384;
// Wrapped in a column of `box.width`, cut once its lines are taller than
// `box.height` by more than the half pixel fitting allows.
BoundedText typesetWithin(const Typesetter& typesetter, std::string_view text, const Style& style,
                          Size box, std::size_t mostClusters = mostShownClusters);
// Unwrapped, each written line on a line of its own, cut once its lines
// together are wider than `width`; at most `mostCountedClusters` of it.
BoundedText typesetUnwrapped(const Typesetter& typesetter, std::string_view text,
                             const Style& style, double width);
// A box height that bounds nothing.
inline constexpr double unlimitedTextHeight = std::numeric_limits<double>::infinity();

// The largest size from the style's down to size × minScale, in steps of
// 0.95, at which the text's height, widest word and line count fit. Without
// `maxLines`, up to 3 hard lines may wrap into 3 lines and more may not wrap
// at all. A size that is not a finite number above 0 overflows at once. A
// text that does not fit at the smallest size is not tried at the sizes
// between, and overflows at the smallest. Each size typesets the text within
// the box: a text cut there overflows, its attributed text is the part
// typeset and its line count a lower bound.
Fitted fit(const Typesetter& typesetter, std::string_view text, const Style& style, Size maxSize,
           double minScale, std::optional<int> maxLines = std::nullopt);
double widestWordWidth(const Typesetter& typesetter, std::string_view text, const Style& style);
// The horizontal extent of the ink of the text spec's text in a column of
// `width`; absent when nothing has ink. A text that runs far below `height`
// is looked at only as far as `typesetWithin` sets it.
std::optional<InkSpan> inkSpan(const Typesetter& typesetter, const TextSpec& spec, double width,
                               double height = unlimitedTextHeight);

// Where a frame line's origin (on its baseline) lies when the frame is set
// in `rect`, its lines stacked from the rect's top.
Point lineOrigin(const TextLine& line, const Rect& rect);
// The size and cap height of the run at a byte index; (fallback, 0.7 ×
// fallback) past the end of the runs.
FontMetrics fontSize(const AttributedText& text, std::size_t index, double fallback);

// Emphasis marks and stickers.
// One box for each stretch of emphasised words that is contiguous on its
// line, `frame` being the fitted text laid out by `typesetter`.
std::vector<MarkBox> markBoxes(const Typesetter& typesetter, const Fitted& fitted,
                               const TextFrame& frame, const Rect& rect);
void drawEmphasisMarks(const Typesetter& typesetter, const Fitted& fitted, const TextFrame& frame,
                       const Rect& rect, Canvas& canvas);
std::vector<StickerStrip> stickerStrips(const Fitted& fitted, const TextFrame& frame,
                                        const Rect& rect);
void drawStickers(const Typesetter& typesetter, const Fitted& fitted, const TextFrame& frame,
                  const Rect& rect, double slant, Canvas& canvas);
// Whether a highlight box of one line runs into the ink of another line;
// a text that runs far below `height` is looked at as `inkSpan` says.
bool marksCollide(const Typesetter& typesetter, const TextSpec& spec, double width,
                  double height = unlimitedTextHeight);

// Drawing.
// Draws the fitted text with its top-left corner at (x, top), `top` being
// the larger y: marks or stickers, then the hard shadow, the outline and the
// glyphs in their colours or fill. Lines below the fitted height are left
// out, the first line always drawn.
void draw(const Typesetter& typesetter, const Fitted& fitted, Canvas& canvas, double x, double top);
// A copy in one colour; with a stroke percent the glyphs are also stroked.
AttributedText recolored(const AttributedText& text, const RGBColor& color,
                         std::optional<double> strokePercent);
// The outlines of all glyphs of the frame set in `rect`, sheared by `slant`.
Path glyphPath(const Typesetter& typesetter, const TextFrame& frame, const Rect& rect,
               double slant);

}  // namespace kelto::TextLayout
