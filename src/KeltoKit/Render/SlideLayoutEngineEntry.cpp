/*
 * Builds the engine and lays out a single slide as a finished ComposedSlide. The project's fonts
 * are registered first, layoutSlide then computes the elements and its own issues, and the edge
 * and safe-area checks run last because they need the final frames.
 */
#include "KeltoKit/Platform/PangoTypesetter.hpp"
#include "KeltoKit/Render/FontRegistry.hpp"
#include "KeltoKit/Render/SlideLayoutEngine.hpp"

namespace kelto {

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

    // With no board given, text contrast is judged against this slide's own background.
    SlideResult result = layoutSlide(slide, project, root, target, locale, std::nullopt);

    std::vector<Issue> issues = std::move(result.issues);
    // Ink may poke out by antialiasing and rounding without anyone seeing it.
    const Rect canvas = Rect(0, 0, target.width, target.height).insetBy(-2, -2);
    const std::string edge = target.isCreative() ? "canvas" : "slide";
    for (const ElementLayout& element : result.elements) {
        if (element.kind != ElementLayout::Kind::text || element.decorative) {
            continue;
        }
        // The negative inset widens the canvas by 2 pixels on each side: on a target 1000 wide,
        // ink from -2 to 1002 passes without a warning.
        if (!canvas.contains(inkBounds(element))) {
            issues.emplace_back(Issue::Severity::warning, "text.offcanvas",
                                element.label + " runs past the edge of the " + edge + ".",
                                slide.id, target.id, locale);
        }
    }
    if (target.safeArea) {
        std::ranges::move(
            safeAreaIssues(result.elements, *target.safeArea, target, slide.id, locale),
            std::back_inserter(issues));
    }

    // From here on result is moved out piece by piece, so a check that reads result.elements has
    // to come before this point.
    ComposedSlide composed;
    composed.slideID = slide.id;
    composed.target = target;
    composed.locale = locale;
    composed.slideIDs = {slide.id};
    composed.sliceBackgrounds = {std::move(result.background)};
    composed.elements = sorted(std::move(result.elements));
    composed.issues = std::move(issues);
    composed.frameID = std::move(result.frameID);
    composed.headlineFontSize = result.headlineFontSize;
    return composed;
}

}  // namespace kelto
