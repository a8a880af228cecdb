/*
 * Works out how each text role looks for a theme, slide and target, then measures and checks
 * elements once they are laid out. A StyleContext carries the inputs of one pass: forBoard fills
 * it from the project's theme, and forSlide starts there and lays the slide's own choices over it.
 * From that context, spec builds the text spec of a role. Finished elements are measured by
 * inkBounds and drawnInkBounds, and safeAreaIssues judges texts by the latter.
 */
#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <numbers>
#include <set>

#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Render/Text/FontRegistry.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutSteps.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"

namespace kelto {

namespace {

// Stickers belong to headlines; the smaller roles show their emphasis as a
// highlight instead, and an eyebrow is too small for any mark.
EmphasisStyle emphasisFor(TextRole role, EmphasisStyle source) {
    switch (role) {
        case TextRole::eyebrow:
            return EmphasisStyle::color;
        case TextRole::headline:
            return source;
        case TextRole::subhead:
        case TextRole::caption:
            return source == EmphasisStyle::sticker ? EmphasisStyle::highlight : source;
    }
    // Reached only by a role value outside the enumerators; without it such a value would run off
    // the end of the function.
    return source;
}

}  // namespace

namespace SlideLayoutSteps {

StyleContext StyleContext::forSlide(const Theme& theme, const Slide& slide,
                                    const StoreTarget& target, const std::string& locale,
                                    double headlineScale, const std::filesystem::path& root) {
    StyleContext context = forBoard(theme, target, locale, root);
    if (slide.accent) {
        // The accent goes into the context's own copy of the theme, so spec picks it up for the
        // eyebrow's colour and for emphasis alike, while the caller's theme stays as it is.
        context.theme.accent = *slide.accent;
    }
    if (slide.inverted) {
        // Both text colours become the same inverted foreground; only the alpha set below, 0.72
        // whatever the theme's own alpha was, tells muted text from full text.
        context.fg = theme.invertedForeground;
        context.muted = theme.invertedForeground;
        context.muted.a = 0.72;
    }
    context.headlineScale = headlineScale;
    // May be empty, in which case spec keeps the emphasis that the theme gives.
    context.slideEmphasis = slide.emphasisStyle;
    return context;
}

StyleContext StyleContext::forBoard(const Theme& theme, const StoreTarget& target,
                                    const std::string& locale, const std::filesystem::path& root) {
    StyleContext context;
    context.theme = theme;
    context.fg = theme.foreground;
    context.muted = theme.muted;
    context.unit = target.textUnit();
    context.headlineScale = 1;
    context.root = root;
    // A target with no minimum gives 0, so the std::max calls in spec leave any positive size
    // alone.
    context.minText = target.minReadableText().value_or(0);
    context.language = locale;
    return context;
}

// Builds the spec in layers, each written over the one before: the role's defaults, the theme's
// emphasis, the theme's style for the role, the slide's emphasis and last the caller's style.
// Moving a layer changes which setting wins.
TextSpec StyleContext::spec(TextRole role, std::string text, const std::optional<RGBColor>& color,
                            TextAlign align, const std::optional<TextStyle>& style) const {
    TextSpec spec;
    spec.text = std::move(text);
    spec.family = theme.fontFamily;
    spec.emphasis = theme.accent;
    spec.alignment = align;
    spec.language = language;
    switch (role) {
        case TextRole::eyebrow:
            // The floor lifts small type on small targets: with a unit of 1000 and a floor of 36,
            // the eyebrow's 34 becomes 36 while the subhead's 40 stays. It covers the base size
            // only; a placement's font scale is multiplied in later and can take the text below it
            // again.
            spec.size = std::max(0.034 * unit, minText);
            spec.weight = FontWeight::bold;
            spec.uppercase = true;
            spec.tracking = 0.14;
            spec.lineHeight = 1.06;
            spec.color = color.value_or(theme.accent);
            break;
        case TextRole::headline:
            // The one role that headlineScale touches, and the one without a floor: a unit of 1000
            // at scale 1.45 gives 133.4 pixels.
            spec.size = 0.092 * unit * headlineScale;
            spec.weight = theme.headlineWeight;
            spec.tracking = -0.012;
            spec.lineHeight = 1.06;
            spec.color = color.value_or(fg);
            break;
        case TextRole::subhead:
            spec.size = std::max(0.04 * unit, minText);
            spec.weight = FontWeight::medium;
            spec.lineHeight = 1.25;
            spec.color = color.value_or(muted);
            break;
        case TextRole::caption:
            spec.size = std::max(0.03 * unit, minText);
            spec.weight = FontWeight::semibold;
            spec.tracking = 0.02;
            spec.lineHeight = 1.2;
            spec.color = color.value_or(muted);
            break;
    }
    // The theme has one emphasis for all roles, so it is narrowed per role: a sticker theme gives
    // a sticker headline, a highlighted subhead and a coloured eyebrow.
    spec.emphasisStyle = emphasisFor(role, theme.emphasisStyle.value_or(EmphasisStyle::color));

    // Kept beyond the lookup because the tracking rule at the end must know whether the theme set
    // a tracking itself.
    std::optional<TextStyle> themeStyle;
    if (theme.textStyles) {
        if (const auto found = theme.textStyles->find(std::string(enumName(role)));
            found != theme.textStyles->end()) {
            themeStyle = found->second;
        }
    }
    spec.apply(themeStyle, root);
    // Replaces whatever emphasis the theme left, and is narrowed for the role in the same way.
    if (slideEmphasis) {
        spec.emphasisStyle = emphasisFor(role, *slideEmphasis);
    }
    spec.apply(style, root);

    // Capitals need air between them; the headline's tight default tracking
    // is meant for mixed case.
    const bool trackingGiven = (themeStyle && themeStyle->tracking) || (style && style->tracking);
    // Tested after all the styles, since it needs the final capitals setting. It asks whether a
    // tracking was given rather than comparing values, so a style that asks for exactly -0.012
    // keeps it.
    if (role == TextRole::headline && spec.uppercase && !trackingGiven) {
        spec.tracking = 0.005;
    }
    return spec;
}

std::vector<ElementLayout> sorted(std::vector<ElementLayout> elements) {
    // A weak order keeps the sort well defined for every double.
    std::ranges::stable_sort(elements, [](const ElementLayout& a, const ElementLayout& b) {
        // A plain less-than treats NaN as equal to everything, which breaks the ordering that the
        // sort requires. The weak order gives NaN a place of its own beyond the infinities, and
        // still holds -0 and 0 equal, so those two keep their input order.
        return std::is_lt(std::weak_order(a.z, b.z));
    });
    return elements;
}

void fontIssues(const Typesetter& typesetter, const std::vector<ElementLayout>& elements,
                const std::filesystem::path& root, const IssueSink& issue) {
    std::vector<std::string> families;
    for (const ElementLayout& element : elements) {
        const auto* spec = std::get_if<TextSpec>(&element.content);
        if (spec == nullptr || !spec->family || spec->family->empty()) {
            continue;
        }
        // A list rather than a set, so that findings come out in the order in which the families
        // first appear among the elements.
        if (std::ranges::find(families, *spec->family) == families.end()) {
            families.push_back(*spec->family);
        }
    }
    for (const std::string& family : families) {
        switch (TextLayout::fontSource(typesetter, family, root)) {
            case TextLayout::FontSource::project:
            case TextLayout::FontSource::system:
                break;
            case TextLayout::FontSource::local:
                issue(Issue::Severity::info, "font.local",
                      "Font " + echoed(family) +
                          " comes from this computer, not the project's fonts/: renders on "
                          "another computer will use the system font. Add the font file with "
                          "asset_add.");
                break;
            case TextLayout::FontSource::missing:
                issue(Issue::Severity::warning, "font.missing",
                      "Font " + echoed(family) +
                          " isn't in the project's fonts/ or installed on this computer, so the "
                          "system font is used. Add the .ttf or .otf with asset_add, or pick "
                          "another family.");
                break;
        }
    }
}

std::vector<Issue> safeAreaIssues(const Typesetter& typesetter,
                                  const std::vector<ElementLayout>& elements, const Rect& safe,
                                  const StoreTarget& target, const std::string& slide,
                                  const std::string& locale) {
    std::vector<Issue> issues;
    const auto raise = [&](Issue::Severity severity, const char* code, std::string message,
                           const ElementLayout& element) {
        issues.emplace_back(severity, code, std::move(message), slide, target.id, locale,
                            element.uid());
    };
    const std::optional<double> minimum = target.minReadableText();
    // A negative inset grows the rectangle: a safe area from 100 to 900 tolerates words from 96 to
    // 904. Devices and images are tested against the exact area instead.
    const Rect tolerated = safe.insetBy(-4, -4);
    for (const ElementLayout& element : elements) {
        // A fade of exactly 0.5 is already skipped, and such an element gets no small-text finding
        // either.
        if (element.decorative || element.fade <= 0.5) {
            continue;
        }
        switch (element.kind) {
            case ElementLayout::Kind::device:
            case ElementLayout::Kind::image:
                // Hanging over the edge is fine for pictures; only one with no overlap at all is
                // reported.
                if (!element.drawnFrame().intersects(safe)) {
                    raise(Issue::Severity::info, "creative.outside",
                          element.label +
                              " sits entirely outside the safe area, so some devices never show "
                              "it. Fine for atmosphere; move anything that matters inside.",
                          element);
                }
                break;
            case ElementLayout::Kind::text:
            case ElementLayout::Kind::component: {
                // A text's frame is as wide as its placement, often wider than its lines, so
                // judging the frame would flag empty margins. A component is judged by its whole
                // drawn frame.
                const Rect measured = element.kind == ElementLayout::Kind::text
                                          ? drawnInkBounds(typesetter, element)
                                          : element.drawnFrame();
                if (!tolerated.contains(measured)) {
                    raise(Issue::Severity::warning, "creative.safe-area",
                          element.label +
                              " reaches outside the safe area, where some devices crop or cover "
                              "it. Keep every word inside the safe area.",
                          element);
                }
                break;
            }
            case ElementLayout::Kind::symbol:
            case ElementLayout::Kind::shape:
                break;
        }
        const auto* spec = std::get_if<TextSpec>(&element.content);
        // Independent of the check above, so one text can raise both findings.
        if (minimum && element.kind == ElementLayout::Kind::text && spec != nullptr) {
            // What counts is the size after drawing: a spec of 40 drawn at scale 0.5 is 20 pixels
            // and fails a minimum of 24. A size equal to the minimum passes.
            const double drawn = spec->size * element.drawScale;
            if (drawn < *minimum) {
                raise(Issue::Severity::info, "creative.text-small",
                      element.label + " is " + wholeNumber(drawn) +
                          "px; in search results that's under " + wholeNumber(*minimum) +
                          "px, too small to read on iPhone. Make it bigger or drop it.",
                      element);
            }
        }
    }
    return issues;
}

Rect inkBounds(const Typesetter& typesetter, const ElementLayout& element) {
    const Rect& frame = element.frame;
    // Stays the answer for anything that isn't text, and for a text that yields no ink span.
    Rect ink = frame;
    if (const auto* spec = std::get_if<TextSpec>(&element.content)) {
        if (const auto span =
                TextLayout::inkSpan(typesetter, *spec, frame.width(), frame.height())) {
            // The span counts from the frame's left edge, and only the width is narrowed: a frame
            // at x 100 with a span of 30 to 250 gives ink from 130 to 350 at the full frame
            // height.
            ink = Rect(frame.minX() + span->lower, frame.minY(), span->upper - span->lower,
                       frame.height());
        }
    }
    // An infinite or NaN angle has no usable sine or cosine, so the element is measured as if
    // unturned.
    if (element.rotation == 0 || !std::isfinite(element.rotation)) {
        return ink;
    }
    // Clockwise on the y-down canvas, about the frame's centre: the frame is
    // what turns, and the ink with it.
    const double radians = element.rotation * std::numbers::pi / 180;
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    const Point centre{frame.midX(), frame.midY()};
    // Starting from the infinities lets the first corner set all four limits.
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
    for (const Point corner : {Point{ink.minX(), ink.minY()}, Point{ink.maxX(), ink.minY()},
                               Point{ink.minX(), ink.maxY()}, Point{ink.maxX(), ink.maxY()}}) {
        const double dx = corner.x - centre.x;
        const double dy = corner.y - centre.y;
        // At 90 degrees a corner 10 to the right of the centre lands 10 below it, which is
        // clockwise with y pointing down.
        const double x = centre.x + dx * cosine - dy * sine;
        const double y = centre.y + dx * sine + dy * cosine;
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    // The upright box around the turned corners, so it can be larger than the ink: centred ink of
    // 200 by 100 measures 100 by 200 at 90 degrees, but about 212 by 212 at 45.
    const Rect bounds(minX, minY, maxX - minX, maxY - minY);
    return bounds;
}

Rect drawnInkBounds(const Typesetter& typesetter, const ElementLayout& element) {
    const Rect ink = inkBounds(typesetter, element);
    if (element.drawScale == 1) {
        return ink;
    }
    // The scale is taken about the frame's centre, not the ink's, which matters when the ink sits
    // to one side. The rotation used the same centre, so the two steps agree.
    return scaledAbout(ink, element.drawScale, {element.frame.midX(), element.frame.midY()});
}

}  // namespace SlideLayoutSteps

Rect SlideLayoutEngine::inkBounds(const ElementLayout& element) const {
    // The namespace must be spelled out: inside the member, the bare name would find the member
    // itself, which takes no typesetter.
    return SlideLayoutSteps::inkBounds(typesetter(), element);
}

Rect SlideLayoutEngine::drawnInkBounds(const ElementLayout& element) const {
    return SlideLayoutSteps::drawnInkBounds(typesetter(), element);
}

}  // namespace kelto
