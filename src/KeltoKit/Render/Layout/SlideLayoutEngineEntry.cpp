#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KeltoKit/Platform/Text/PangoTypesetter.hpp"
#include "KeltoKit/Render/Text/FontRegistry.hpp"
#include "KeltoKit/Render/Layout/PictureCheck.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutSteps.hpp"

namespace kelto {

namespace {

// The slides of a spread in board order, the first slide of each id; nothing
// when an id names no slide, so that a broken spread is never drawn as a
// board with a hole in it.
std::optional<std::vector<Slide>> membersOf(const Spread& spread, const Project& project) {
    std::vector<Slide> members;
    for (const std::string& id : spread.slides) {
        std::optional<Slide> slide = project.slide(id);
        if (!slide) {
            return std::nullopt;
        }
        members.push_back(std::move(*slide));
    }
    return members;
}

// The board's backgrounds and the fills of its elements that show a drawing
// refused from drawing or a file that cannot be read, one error each, so
// that the slide that fails to paint says why beforehand (image elements and
// components say it as they are laid out).
void reportFailingFills(ComposedSlide& composed) {
    std::vector<const Fill*> fills;
    for (const Fill& fill : composed.sliceBackgrounds) {
        fills.push_back(&fill);
    }
    if (composed.spanningBackground) {
        fills.push_back(&*composed.spanningBackground);
    }
    for (const ElementLayout& element : composed.elements) {
        if (const auto* text = std::get_if<TextSpec>(&element.content); text && text->fill) {
            fills.push_back(&*text->fill);
        } else if (const auto* shape = std::get_if<ShapeSpec>(&element.content);
                   shape && shape->fill) {
            fills.push_back(&*shape->fill);
        }
    }
    std::set<std::string> reported;
    for (const Fill* fill : fills) {
        const auto* picture = std::get_if<Fill::Image>(&fill->value);
        if (picture == nullptr || !reported.insert(picture->path).second) {
            continue;
        }
        if (std::optional<PictureCheck::Finding> found = PictureCheck::finding(picture->path)) {
            composed.issues.emplace_back(Issue::Severity::error, std::move(found->code),
                                         std::move(found->message), composed.slideID,
                                         composed.target.id, composed.locale);
        }
    }
}

}  // namespace

SlideLayoutEngine::SlideLayoutEngine(DeviceCatalog catalog)
    : SlideLayoutEngine(std::move(catalog), PangoTypesetter::shared(), FontRegistry::shared()) {}

SlideLayoutEngine::SlideLayoutEngine(DeviceCatalog catalog, const Typesetter& typesetter,
                                     FontRegistry& fonts)
    : catalog_(std::move(catalog)), typesetter_(typesetter), fonts_(fonts) {}

ComposedSlide SlideLayoutEngine::layout(const Project& project, const std::filesystem::path& root,
                                        const Slide& slide, const StoreTarget& target,
                                        const std::string& locale) const {
    // Project fonts first: nothing may be measured in a fallback font.
    fonts_.get().registerFonts(root);

    // Creative canvases never stand on a board.
    if (target.kind == StoreTarget::Kind::screenshot) {
        if (const auto spread = project.spreadContaining(slide.id)) {
            if (const auto members = membersOf(*spread, project); members && members->size() >= 2) {
                ComposedSlide composed =
                    layoutSpread(*spread, *members, slide.id, project, root, target, locale);
                reportFailingFills(composed);
                return composed;
            }
        }
    }

    SlideLayoutSteps::SlideResult result =
        SlideLayoutSteps::layoutSlide(*this, slide, project, root, target, locale, std::nullopt);

    std::vector<Issue> issues = std::move(result.issues);
    // Ink may poke out by antialiasing and rounding without anyone seeing it.
    const Rect canvas = Rect(0, 0, target.width, target.height).insetBy(-2, -2);
    const std::string edge = target.isCreative() ? "canvas" : "slide";
    for (const ElementLayout& element : result.elements) {
        if (element.kind != ElementLayout::Kind::text || element.decorative) {
            continue;
        }
        if (!canvas.contains(inkBounds(element))) {
            issues.emplace_back(Issue::Severity::warning, "text.offcanvas",
                                element.label + " runs past the edge of the " + edge + ".",
                                slide.id, target.id, locale);
        }
    }
    if (target.safeArea) {
        std::ranges::move(
            SlideLayoutSteps::safeAreaIssues(typesetter(), result.elements, *target.safeArea,
                                             target, slide.id, locale),
            std::back_inserter(issues));
    }

    ComposedSlide composed;
    composed.slideID = slide.id;
    composed.target = target;
    composed.locale = locale;
    composed.slideIDs = {slide.id};
    composed.sliceBackgrounds = {std::move(result.background)};
    composed.elements = SlideLayoutSteps::sorted(std::move(result.elements));
    composed.issues = std::move(issues);
    composed.frameID = std::move(result.frameID);
    composed.headlineFontSize = result.headlineFontSize;
    reportFailingFills(composed);
    return composed;
}

}  // namespace kelto
