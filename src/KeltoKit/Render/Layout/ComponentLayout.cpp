/*
 * Turns a component spec into a list of positioned drawing parts in a unit space that does not
 * depend on the final pixel size. ComponentLayout::make runs a Builder once: its constructor
 * settles the style, the palette and the localised texts, and its make picks the layout for the
 * kind. The layouts measure their texts through naturalWidth and fitted and derive the component's
 * size from the results. Parts are painted in list order, so the card has to come first although
 * its size is often known last; addCard therefore inserts it at the front. The spec that is
 * measured is also the one put into the part, which keeps drawing in step with measuring.
 */
#include "KeltoKit/Render/Layout/ComponentLayout.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KeltoKit/Platform/Format.hpp"

namespace kelto {
namespace {

using Kind = ComponentSpec::Kind;
using Style = ComponentSpec::Style;
using Part = ComponentDrawing::Part;

constexpr RGBColor white{1, 1, 1, 1};

// Lines past this depth of a column are not counted or drawn, however long
// the text, and a line is measured no wider.
constexpr double countedDepth = 100000;

// The colours of one component, chosen from its style, the theme's accent and the surrounding text
// colours. A layout treats a missing card as the sign to leave out the background and the
// callout's tail.
struct Palette {
    std::optional<RGBColor> card;  // none: the clear style
    RGBColor text;
    RGBColor muted;
    // Emphasised words, badge symbols and the discs of check marks.
    RGBColor highlight;
    RGBColor onHighlight;
    RGBColor onAccent;  // the ink that reads on the accent colour
};

// Chooses inks by what they stand on. An accent with a luminance of 0.7 takes dark ink and one of
// 0.3 takes white, with exactly 0.55 still on the white side. For the light and dark styles the
// highlight is the accent adjusted against the card's colour, or the accent itself when no
// adjusted colour comes back.
Palette palette(Style style, const RGBColor& accent, const RGBColor& fg, const RGBColor& muted) {
    const RGBColor onAccent = accent.luminance() > 0.55 ? TextLayout::darkInk : white;
    switch (style) {
        case Style::light:
            return {white,
                    TextLayout::darkInk,
                    TextLayout::darkInk.withAlpha(0.58),
                    accent.adjusted(3, white).value_or(accent),
                    onAccent,
                    onAccent};
        case Style::dark:
            return {TextLayout::darkInk,
                    white,
                    white.withAlpha(0.66),
                    accent.adjusted(3, TextLayout::darkInk).value_or(accent),
                    onAccent,
                    onAccent};
        case Style::accent:
            // The card is the accent here, so the roles swap: the highlight is the ink that reads
            // on the accent, and what stands on the highlight is the accent.
            return {accent, onAccent, onAccent.withAlpha(0.78), onAccent, accent, onAccent};
        case Style::clear:
            break;
    }
    // The clear style has no card, so its texts take the caller's foreground and muted colours,
    // made for whatever lies behind the component.
    return {std::nullopt, fg, muted, accent, onAccent, onAccent};
}

// A missing text and one without a value for the locale both become empty, so the layouts have a
// single case to test for.
std::string resolved(const std::optional<LocalizedText>& text, std::string_view locale) {
    if (!text) {
        return "";
    }
    return text->resolve(locale).value_or("");
}

// One pass of `make`: the inputs every kind's layout reads.
class Builder {
public:
    // A clear notification becomes a light one, since it needs a card to sit on; other kinds keep
    // their resolved style. Arguments are held by reference or as a view and must outlive the
    // Builder.
    Builder(const Typesetter& typesetter, const ComponentSpec& spec, const Theme& theme,
            const RGBColor& fg, const RGBColor& muted, std::string_view locale,
            const std::filesystem::path& root)
        : typesetter_(typesetter),
          spec_(spec),
          theme_(theme),
          locale_(locale),
          root_(root),
          style_(spec.type == Kind::notification && spec.resolvedStyle() == Style::clear
                     ? Style::light
                     : spec.resolvedStyle()),
          palette_(palette(style_, theme.accent, fg, muted)),
          title_(resolved(spec.title, locale)),
          subtitle_(resolved(spec.subtitle, locale)) {}

    ComponentDrawing make() {
        switch (spec_.type) {
            case Kind::rating:
                return rating();
            case Kind::badge:
                return pill(false);
            case Kind::callout:
                return pill(true);
            case Kind::award:
                return award();
            case Kind::review:
                return review();
            case Kind::stat:
                return stat();
            case Kind::checklist:
                return checklist();
            case Kind::notification:
                return notification();
        }
        // Only a value outside the named kinds gets here, and it yields a drawing without parts.
        return {};
    }

private:
    bool clear() const { return style_ == Style::clear; }
    // Padding inside the card; content without a card sits at the edges.
    double pad(double padding) const { return clear() ? 0 : padding; }

    // Fills in what the texts share, the theme's family, the highlight for emphasis and the locale
    // as language, so that a layout gives only what differs.
    TextSpec text(std::string string, double size, FontWeight weight, const RGBColor& color,
                  TextAlign alignment, double lineHeight, double tracking = 0,
                  bool uppercase = false) const {
        return TextSpec{
            .text = std::move(string),
            .size = size,
            .weight = weight,
            .family = theme_.fontFamily,
            .color = color,
            .emphasis = palette_.highlight,
            .alignment = alignment,
            .lineHeight = lineHeight,
            .tracking = tracking,
            .uppercase = uppercase,
            .language = std::string(locale_),
        };
    }

    double width(const TextSpec& spec) const {
        return ComponentLayout::naturalWidth(typesetter_, spec);
    }
    // The height of the text wrapped at `width`. Pass the width of the rect the text will be drawn
    // in, or the lines may break differently from what was measured.
    double height(const TextSpec& spec, double width) const {
        return ComponentLayout::fitted(typesetter_, spec, width).size.height;
    }

    // The card as the first part, unless the style has none.
    void addCard(std::vector<Part>& parts, const Rect& rect, double radius) const {
        if (palette_.card) {
            parts.insert(parts.begin(), ComponentDrawing::Card{rect, radius, *palette_.card});
        }
    }

    // A text on one line, its rect 4 wider than the text and centred on `midY`;
    // returns the text's natural width.
    double addLine(std::vector<Part>& parts, TextSpec spec, double x, double midY) const {
        const double natural = width(spec);
        // Measured at the widened rect's width, the one the text is drawn in. The returned width
        // leaves out the extra 4, so callers place what follows by the text itself.
        const double h = height(spec, natural + 4);
        parts.push_back(
            ComponentDrawing::Text{std::move(spec), Rect(x, midY - h / 2, natural + 4, h)});
        return natural;
    }

    // Runs left to right: stars, then the value, then the title, with x at the right end of what
    // is placed so far. On a card the stars span 95 to 611. A value 150 wide starts at 661 and
    // ends at 811; a title 300 wide then starts at 853, which makes the component 1248 wide.
    ComponentDrawing rating() const {
        constexpr double S = 100;
        constexpr double H = 2.3 * S;
        const double padding = pad(95);
        // Without a value all five stars are full, and no number is written beside them.
        const double value = spec_.value.value_or(5);
        std::vector<Part> parts;
        parts.push_back(ComponentDrawing::Stars{
            Rect(padding, (H - 0.92 * S) / 2, 5 * 0.92 * S + 4 * 0.14 * S, 0.92 * S), value,
            ComponentLayout::gold, ComponentLayout::gold.withAlpha(0.28)});
        double x = padding + 5 * 0.92 * S + 4 * 0.14 * S;
        if (spec_.value) {
            const double natural = addLine(
                parts,
                text(fixed(value, 1), 100, FontWeight::heavy, palette_.text, TextAlign::left, 1.18),
                x + 50, H / 2);
            x += 50 + natural;
        }
        double W = x + padding;
        if (!title_.empty()) {
            // Next to a number the title is secondary and muted; alone it is the main text.
            const RGBColor& colour = spec_.value ? palette_.muted : palette_.text;
            const double natural = addLine(
                parts, text(title_, 100, FontWeight::semibold, colour, TextAlign::left, 1.18),
                x + 42, H / 2);
            W = x + 42 + natural + padding;
        }
        // A radius of half the height makes the ends full half circles.
        addCard(parts, Rect(0, 0, W, H), H / 2);
        return {Size{W, H}, std::move(parts)};
    }

    // A badge, or with a tail a callout.
    ComponentDrawing pill(bool callout) const {
        constexpr double S = 100;
        constexpr double H = 2.3 * S;
        const double padding = pad(95);
        std::vector<Part> parts;
        double x = padding;
        if (spec_.symbol && !spec_.symbol->empty()) {
            // The symbol is 115 square and centred in the height of 230. The text starts 157 after
            // the symbol's left edge, which leaves a gap of 42.
            parts.push_back(ComponentDrawing::Symbol{
                *spec_.symbol, Rect(padding, (H - 1.15 * S) / 2, 1.15 * S, 1.15 * S),
                callout ? palette_.text : palette_.highlight});
            x = padding + 157;
        }
        // An empty title is laid out as a single space, so there is still a line to measure and
        // place.
        const double natural = addLine(parts,
                                       text(title_.empty() ? std::string(" ") : title_, 100,
                                            callout ? FontWeight::bold : FontWeight::semibold,
                                            palette_.text, TextAlign::left, 1.18),
                                       x, H / 2);
        const double W = x + natural + padding;
        double height = H;
        if (callout && palette_.card) {
            // The tail sits at 140 from the left, but on a pill narrower than 264 it moves in to
            // end 31 short of the right edge: a width of 250 puts it at 126 to 219. Its top at 228
            // lies 2 inside the card, which closes the joint, and its bottom at 292 gives the
            // callout's height. It goes to the front before addCard does, so the card ends up
            // below it.
            parts.insert(parts.begin(),
                         ComponentDrawing::Tail{Rect(std::min(W - 124, 140.0), 2.28 * S, 93, 64),
                                                *palette_.card});
            height = 292;
        }
        addCard(parts, Rect(0, 0, W, H), H / 2);
        return {Size{W, height}, std::move(parts)};
    }

    ComponentDrawing award() const {
        const double padding = pad(80);
        const TextSpec title =
            text(title_, 86, FontWeight::heavy, palette_.text, TextAlign::center, 1.08, 0.06, true);
        const TextSpec subtitle =
            text(subtitle_, 74, FontWeight::medium, palette_.muted, TextAlign::center, 1.18);
        // The text column is as wide as the longer of the two texts but at least 200, which keeps
        // the laurels apart around a short title.
        double T = std::max(200.0, width(title));
        if (!subtitle_.empty()) {
            T = std::max(T, width(subtitle));
        }
        // Two laurels of 125 and a gap of 30 on each side of the text. With padding 80 and a
        // column of 400 the width is 870: the text runs from 235 to 635 and the right laurel
        // starts at 665.
        const double W = 2 * padding + 250 + 60 + T;
        const double H = 2 * padding + 310;
        const RGBColor laurel =
            style_ == Style::accent ? palette_.text : palette_.text.withAlpha(0.9);
        std::vector<Part> parts;
        parts.push_back(ComponentDrawing::Laurel{Rect(padding, padding, 125, 310), laurel, false});
        parts.push_back(
            ComponentDrawing::Laurel{Rect(W - padding - 125, padding, 125, 310), laurel, true});
        const double x = padding + 125 + 30;
        const double h1 = height(title, T);
        const double h2 = subtitle_.empty() ? 0 : height(subtitle, T);
        // Title and subtitle are centred as one block between the laurels. In a height of 470,
        // texts 100 and 90 high with the 12 between them make 202, so the title starts at 134 and
        // the subtitle at 246.
        const double block = h1 + (subtitle_.empty() ? 0 : h2 + 12);
        const double top = H / 2 - block / 2;
        parts.push_back(ComponentDrawing::Text{title, Rect(x, top, T, h1)});
        if (!subtitle_.empty()) {
            parts.push_back(ComponentDrawing::Text{subtitle, Rect(x, top + h1 + 12, T, h2)});
        }
        addCard(parts, Rect(0, 0, W, H), 70);
        return {Size{W, H}, std::move(parts)};
    }

    // The width is fixed at 1000 and the height follows from the text, with y moving down past
    // each block. On a card with stars, a title 132 high and a subtitle 45 high, y goes from 140
    // to 272 to 341, and the card is 405 high.
    ComponentDrawing review() const {
        constexpr double W = 1000;
        const double padding = pad(64);
        std::vector<Part> parts;
        double y = padding;
        if (spec_.value) {
            parts.push_back(ComponentDrawing::Stars{Rect(padding, padding, 262, 46), *spec_.value,
                                                    ComponentLayout::gold,
                                                    ComponentLayout::gold.withAlpha(0.28)});
            // The stars are 46 high, so this leaves 30 before the title; without a value the title
            // moves up to the padding.
            y = padding + 76;
        }
        const double column = W - 2 * padding;
        TextSpec title =
            text(title_, 54, FontWeight::semibold, palette_.text, TextAlign::left, 1.22);
        const double h1 = height(title, column);
        // The title is moved into its part here, so its height has to be measured before.
        parts.push_back(ComponentDrawing::Text{std::move(title), Rect(padding, y, column, h1)});
        y += h1;
        if (!subtitle_.empty()) {
            TextSpec subtitle =
                text(subtitle_, 38, FontWeight::medium, palette_.muted, TextAlign::left, 1.18);
            const double h2 = height(subtitle, column);
            parts.push_back(
                ComponentDrawing::Text{std::move(subtitle), Rect(padding, y + 24, column, h2)});
            y += 24 + h2;
        }
        addCard(parts, Rect(0, 0, W, y + padding), 56);
        return {Size{W, y + padding}, std::move(parts)};
    }

    ComponentDrawing stat() const {
        const double padding = pad(1.1 * 100);
        // Without a card the large figure takes the highlight colour; on a card it takes the
        // card's text colour.
        TextSpec title =
            text(title_, 320, FontWeight::black, clear() ? palette_.highlight : palette_.text,
                 TextAlign::center, 1, -0.03);
        TextSpec subtitle =
            text(subtitle_, 90, FontWeight::semibold, palette_.muted, TextAlign::center, 1.18);
        // The wider of the two texts sets the column, and both are centred in it. With C at 500
        // and heights of 320 and 107 on a card, the component is 720 wide and 220 + 320 + 20 + 107
        // = 667 high.
        double C = width(title);
        if (!subtitle_.empty()) {
            C = std::max(C, width(subtitle));
        }
        const double h1 = height(title, C);
        const double h2 = subtitle_.empty() ? 0 : height(subtitle, C);
        const double W = 2 * padding + C;
        const double H = 2 * padding + h1 + (subtitle_.empty() ? 0 : h2 + 20);
        std::vector<Part> parts;
        parts.push_back(ComponentDrawing::Text{std::move(title), Rect(padding, padding, C, h1)});
        if (!subtitle_.empty()) {
            parts.push_back(ComponentDrawing::Text{std::move(subtitle),
                                                   Rect(padding, padding + h1 + 20, C, h2)});
        }
        addCard(parts, Rect(0, 0, W, H), 80);
        return {Size{W, H}, std::move(parts)};
    }

    // Stacks one row per item, a check mark at the left and the text beside it. On a card the text
    // column is 1000 - 120 - 96 = 784 wide, the 96 being the mark's 66 and a gap of 30.
    ComponentDrawing checklist() const {
        constexpr double W = 1000;
        constexpr double box = 66;
        // The part of an item's height that mark and text are aligned in, so that a long item
        // keeps its mark beside its first line.
        constexpr double firstLine = 67.5;
        constexpr double gap = 34;
        const double padding = pad(60);
        const double column = W - 2 * padding - 96;
        // In the accent style the disc is drawn in the ink colour, so the mark on it takes the
        // accent.
        const RGBColor mark = style_ == Style::accent ? palette_.onHighlight : white;

        std::vector<std::string> items;
        for (const LocalizedText& item : spec_.items.value_or(std::vector<LocalizedText>{})) {
            // Items without text in this locale are dropped before any row is placed. They leave
            // no lone check mark, and the loop below can tell which row is really last.
            if (auto string = item.resolve(locale_); string && !string->empty()) {
                items.push_back(std::move(*string));
            }
        }
        std::vector<Part> parts;
        double y = padding;
        for (std::size_t index = 0; index < items.size(); ++index) {
            TextSpec item =
                text(items[index], 54, FontWeight::semibold, palette_.text, TextAlign::left, 1.18);
            const double h = height(item, column);
            // A row is at least as high as its mark. An item 64 high gets a row of 66, with the
            // mark at the top and the text 1 lower; one 128 high gets a row of 128, with the mark
            // 0.75 down and the text at the top.
            const double row = std::max(h, box);
            parts.push_back(ComponentDrawing::Check{
                Rect(padding, y + std::max(0.0, (std::min(h, firstLine) - box) / 2), box, box),
                palette_.highlight, mark});
            parts.push_back(ComponentDrawing::Text{
                std::move(item),
                Rect(padding + 96,
                     y + std::max(0.0, (std::min(row, firstLine) - std::min(h, firstLine)) / 2),
                     column, h)});
            y += row;
            // The gap goes between rows only, so the space below the last one equals the padding
            // above the first.
            if (index + 1 < items.size()) {
                y += gap;
            }
        }
        addCard(parts, Rect(0, 0, W, y + padding), 52);
        // With no items and no card the height would be 0; the floor of 10 keeps the drawing from
        // collapsing to nothing.
        return {Size{W, std::max(y + padding, 10.0)}, std::move(parts)};
    }

    // An icon at the left, the title with the time label at its right, and the subtitle below
    // across the full column. The column starts 30 after the icon, which ends at 142, and ends at
    // 962, which leaves the same 38 at the right as before the icon.
    ComponentDrawing notification() const {
        constexpr double W = 1000;
        constexpr double icon = 104;
        constexpr double iconRadius = 0.225 * 104;
        constexpr double columnX = 172;
        constexpr double column = 790;
        const RGBColor& accent = theme_.accent;

        TextSpec now = text("now", 32, FontWeight::regular, palette_.muted, TextAlign::right, 1.18);
        const double nw = width(now);
        // The title gives up the label's width and a gap of 20. A label 66 wide leaves it 704, so
        // it ends at 876 and the label starts at 896.
        const double titleWidth = column - nw - 20;
        TextSpec title =
            text(title_, 40, FontWeight::semibold, palette_.text, TextAlign::left, 1.18);
        TextSpec subtitle =
            text(subtitle_, 38, FontWeight::regular, palette_.text, TextAlign::left, 1.22);
        const double h1 = height(title, titleWidth);
        const double h2 = subtitle_.empty() ? 0 : height(subtitle, column);
        const double B = h1 + (subtitle_.empty() ? 0 : h2 + 6);
        // The taller of text block and icon sets the height, with 38 above and below it, and both
        // are centred on c. Texts 48 and 47 high make a block of 101, so the icon's 104 counts:
        // the card is 180 high, c is 90, the icon starts at 38 and the title at 39.5.
        const double K = std::max(B, icon);
        const double c = (K + 76) / 2;
        const double top = c - B / 2;

        std::vector<Part> parts;
        // The height is known before any part exists, so the card is simply added first. The
        // constructor has replaced the clear style, so the palette holds a card colour.
        parts.push_back(
            ComponentDrawing::Card{Rect(0, 0, W, K + 76), 58, palette_.card.value_or(white)});
        const Rect iconRect(38, c - 52, icon, icon);
        if (spec_.image && !spec_.image->empty()) {
            parts.push_back(
                ComponentDrawing::Image{packagePath(*spec_.image), iconRect, iconRadius});
        } else {
            // Without an image a tinted tile with a symbol stands in. On an accent card an accent
            // tile would vanish, so tile and symbol swap colours: the tile takes the ink and the
            // symbol the accent.
            const bool accentStyle = style_ == Style::accent;
            parts.push_back(
                ComponentDrawing::Card{iconRect, iconRadius, accentStyle ? palette_.text : accent});
            parts.push_back(ComponentDrawing::Symbol{spec_.symbol.value_or("bell.fill"),
                                                     iconRect.insetBy(0.24 * 104, 0.24 * 104),
                                                     accentStyle ? accent : palette_.onAccent});
        }
        parts.push_back(
            ComponentDrawing::Text{std::move(title), Rect(columnX, top, titleWidth, h1)});
        // Measured in a statement of its own, because the next one moves the spec into its part.
        const double nowHeight = height(now, nw);
        parts.push_back(
            ComponentDrawing::Text{std::move(now), Rect(962 - nw, top + 4, nw, nowHeight)});
        if (!subtitle_.empty()) {
            parts.push_back(ComponentDrawing::Text{std::move(subtitle),
                                                   Rect(columnX, top + h1 + 6, column, h2)});
        }
        return {Size{W, K + 76}, std::move(parts)};
    }

    // The image's path is always inside the package folder, also when it
    // starts with "/".
    std::string packagePath(const std::string& image) const {
        const auto relative = image.find_first_not_of('/');
        return (root_ / image.substr(relative == std::string::npos ? image.size() : relative))
            .string();
    }

    const Typesetter& typesetter_;
    const ComponentSpec& spec_;
    const Theme& theme_;
    std::string_view locale_;
    const std::filesystem::path& root_;
    // Must stay declared before palette_, which is built from it: members are initialised in the
    // order of declaration.
    Style style_;
    Palette palette_;
    std::string title_;
    std::string subtitle_;
};

}  // namespace

// The width the text takes when nothing wraps, rounded up with 2 to spare, so that a line laid out
// at this width does not break over a fraction. Lines of 120.3 and 80.1 add up to 200.4 and give
// 203. The cap comes before the rounding, so the result is at most 100002.
double ComponentLayout::naturalWidth(const Typesetter& typesetter, const TextSpec& spec) {
    const TextLayout::Style style = TextLayout::Style::from(typesetter, spec);
    const TextFrame frame =
        TextLayout::typesetUnwrapped(typesetter, spec.text, style, countedDepth).frame;
    // The whole text on one line: hard line breaks do not shorten it.
    double width = 0;
    for (const TextLine& line : frame.lines) {
        width += line.width;
    }
    return std::ceil(std::min(width, countedDepth)) + 2;
}

// Wraps the text at `width` without shrinking it: the font size is the style's own and overflow is
// not reported. The size returned carries the given width, not that of the longest line, and a
// height rounded up and capped at countedDepth.
TextLayout::Fitted ComponentLayout::fitted(const Typesetter& typesetter, const TextSpec& spec,
                                           double width) {
    const TextLayout::Style style = TextLayout::Style::from(typesetter, spec);
    TextLayout::BoundedText typeset =
        TextLayout::typesetWithin(typesetter, spec.text, style, {width, countedDepth},
                                  TextLayout::mostCountedClusters);
    const TextFrame& frame = typeset.frame;
    // Judged by a line's top, so a line that begins above the limit counts even when it reaches
    // past it.
    const auto lineCount =
        std::count_if(frame.lines.begin(), frame.lines.end(),
                      [](const TextLine& line) { return line.top < countedDepth; });
    // frame refers into typeset, and only the attributed text is moved out of it, so the frame can
    // still be read for the height.
    return TextLayout::Fitted{
        .attributed = std::move(typeset.attributed),
        .size = {width, std::min(std::ceil(frame.height()), countedDepth)},
        .fontSize = style.size,
        .overflow = false,
        .lineCount = static_cast<int>(lineCount),
        .style = style,
    };
}

ComponentDrawing ComponentLayout::make(const Typesetter& typesetter, const ComponentSpec& spec,
                                       const Theme& theme, const RGBColor& fg,
                                       const RGBColor& muted, std::string_view locale,
                                       const std::filesystem::path& root) {
    // The Builder lives only for this expression, so the references it keeps do not outlast the
    // caller's arguments.
    return Builder(typesetter, spec, theme, fg, muted, locale, root).make();
}

}  // namespace kelto
