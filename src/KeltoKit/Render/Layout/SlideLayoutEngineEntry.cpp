#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KeltoKit/Platform/Text/PangoTypesetter.hpp"
#include "KeltoKit/Render/Text/FontRegistry.hpp"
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
                return layoutSpread(*spread, *members, slide.id, project, root, target, locale);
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
    return composed;
}

}  // namespace kelto
