/*
 * Works out, from the project's data alone, what a slide list row says and the shape of the band
 * behind it. The delegate asks for these values again on each paint, so nothing is stored here.
 * Spread functions look up the slide's spread and judge by its place in it; text functions resolve
 * a localized text and return nothing where the row should leave the line out.
 */
#include "KeltoApp/Panels/SlideRowText.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "KeltoKit/Model/MotionTiming.hpp"
#include "KeltoKit/Platform/Drawing/ContinuousRect.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"
#include "KeltoKit/Render/Text/TextMarkup.hpp"

#include "KeltoApp/Document/DisplayNames.hpp"

namespace kelto::app::SlideRowText {
namespace {

// Markup is removed first and line breaks become spaces after, so breaks that come out of the
// markup are caught too.
std::string oneLine(std::string_view markup) {
    std::string text = TextMarkup::plain(markup);
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Strips spaces and tabs only; that is enough after oneLine has turned line breaks into spaces.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::optional<SpreadBand> spreadBand(const Project& project, const std::string& slideID,
                                     const QRectF& row) {
    const std::optional<Spread> spread = project.spreadContaining(slideID);
    if (!spread) {
        return std::nullopt;
    }
    // Relies on the spread containing the slide it was looked up by; otherwise the step past the
    // found place would be invalid.
    const auto found = std::find(spread->slides.begin(), spread->slides.end(), slideID);
    const bool first = found == spread->slides.begin();
    const bool last = found + 1 == spread->slides.end();
    SpreadBand band;
    // Ends are inset only at the outer rows, so bands of neighbouring rows touch and read as one
    // shape. A first row at y 100, 80 high, gets a band from 102 to 180, and the next one starts
    // at 180. A spread of one slide would be inset and rounded at both ends.
    band.rect = row.adjusted(bandSideInset, first ? bandEndInset : 0, -bandSideInset,
                             last ? -bandEndInset : 0);
    band.topRadius = first ? bandCornerRadius : 0;
    band.bottomRadius = last ? bandCornerRadius : 0;
    return band;
}

QPainterPath bandPath(const SpreadBand& band) {
    // The outline rounds its left and right corners apart; drawn with x and y
    // swapped, those become the top and bottom corners.
    const QRectF& rect = band.rect;
    // The swapped rectangle passes y as x and height as width; the point helper below swaps each
    // coordinate back.
    const Path swapped = continuousRect(Rect(rect.y(), rect.x(), rect.height(), rect.width()),
                                        band.topRadius, band.bottomRadius);
    QPainterPath path;
    const auto point = [](const Point& p) { return QPointF(p.y, p.x); };
    for (const PathElement& element : swapped.elements()) {
        // How many points count depends on the kind: one for a move or line, two for a quad and
        // three for a cubic, the end point last.
        const auto& p = element.points;
        switch (element.kind) {
            case PathElement::Kind::move:
                path.moveTo(point(p[0]));
                break;
            case PathElement::Kind::line:
                path.lineTo(point(p[0]));
                break;
            case PathElement::Kind::quad:
                path.quadTo(point(p[0]), point(p[1]));
                break;
            case PathElement::Kind::cubic:
                path.cubicTo(point(p[0]), point(p[1]), point(p[2]));
                break;
            case PathElement::Kind::close:
                path.closeSubpath();
                break;
        }
    }
    return path;
}

std::optional<std::string> spreadLabel(const Project& project, const std::string& slideID) {
    const std::optional<Spread> spread = project.spreadContaining(slideID);
    // Only the spread's first slide carries the label, so a spread is announced once.
    if (!spread || spread->slides.empty() || spread->slides.front() != slideID) {
        return std::nullopt;
    }
    return "Spread · " + std::to_string(spread->slides.size()) + " slides";
}

std::optional<std::string> eyebrow(const Slide& slide, const std::string& locale) {
    if (!slide.eyebrow) {
        return std::nullopt;
    }
    const std::optional<std::string> text = slide.eyebrow->resolve(locale);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return Unicode::uppercased(*text);
}

std::string slideTitle(const Slide& slide, const std::string& locale) {
    return oneLine(slide.headline.resolve(locale).value_or(slide.id));
}

std::optional<std::string> creativeTitle(const Creative& creative, const std::string& locale) {
    // The pointers refer into the caller's creative and are used only during this call. The
    // headline comes first, then the text elements in their order.
    std::vector<const LocalizedText*> candidates{&creative.slide.headline};
    for (const SlideElement& element : creative.slide.elements) {
        if (element.kind == SlideElement::Kind::text && element.text) {
            candidates.push_back(&*element.text);
        }
    }
    for (const LocalizedText* candidate : candidates) {
        if (const std::optional<std::string> text = candidate->resolve(locale)) {
            std::string title = trimmed(oneLine(*text));
            // A text of nothing but spaces or line breaks counts as none, and the next candidate
            // is tried.
            if (!title.empty()) {
                return title;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> motionLength(const Creative& creative) {
    if (!creative.motion) {
        return std::nullopt;
    }
    return secondsText(resolvedDuration(*creative.motion), 0) + " s";
}

std::string canvasName(const Creative& creative) {
    const std::optional<StoreTarget> canvas = StoreTarget::canvas(creative.canvas);
    return Unicode::uppercased(canvas ? shortName(*canvas) : creative.canvas);
}

std::string canvasSymbol(const Creative& creative) {
    const std::optional<StoreTarget> canvas = StoreTarget::canvas(creative.canvas);
    return canvas ? symbol(*canvas) : "questionmark";
}

}  // namespace kelto::app::SlideRowText
