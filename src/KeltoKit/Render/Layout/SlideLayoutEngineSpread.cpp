#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "KeltoKit/Model/SpreadEditing.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutSteps.hpp"

namespace kelto {

namespace {

// The spread's placements held to the same bounds as a slide's, so that no
// position of a spread element reaches the arithmetic below unchecked.
Spread sanitizedSpread(const Spread& spread) {
    Spread result = spread;
    for (auto& [target, slideOverride] : result.overrides) {
        slideOverride = SlideLayoutSteps::sanitized(slideOverride);
    }
    for (SlideElement& element : result.elements) {
        if (element.device) {
            element.device = SlideLayoutSteps::sanitized(*element.device);
        }
    }
    return result;
}

// The member under a position counted in slide widths from the board's left
// edge. The whole part is clamped while it is still a double: a position far
// off the board, or no number at all, must not reach the conversion.
std::size_t memberUnder(double slideWidths, std::size_t count) {
    if (count == 0 || std::isnan(slideWidths)) {
        return 0;
    }
    const double last = static_cast<double>(count - 1);
    return static_cast<std::size_t>(std::clamp(std::trunc(slideWidths), 0.0, last));
}

bool isCheckedText(const ElementLayout& element) {
    return element.kind == ElementLayout::Kind::text && !element.decorative;
}

}  // namespace

ComposedSlide SlideLayoutEngine::layoutSpread(const Spread& original,
                                              const std::vector<Slide>& members,
                                              const std::string& focus, const Project& project,
                                              const std::filesystem::path& root,
                                              const StoreTarget& target,
                                              const std::string& locale) const {
    const Spread spread = sanitizedSpread(original);
    const double W = target.width;
    const double H = target.height;
    const std::size_t count = members.size();

    ComposedSlide composed;
    composed.slideID = focus;
    composed.target = target;
    composed.locale = locale;
    composed.spreadID = spread.id;
    std::vector<Issue>& issues = composed.issues;
    // Findings about the board belong to the member slide they show on.
    const auto sinkFor = [&](std::size_t index) -> IssueSink {
        std::string slideID = index < count ? members[index].id : focus;
        return [&issues, &target, &locale, slideID = std::move(slideID)](
                   Issue::Severity severity, const std::string& code, const std::string& message) {
            issues.emplace_back(severity, code, message, slideID, target.id, locale);
        };
    };

    if (spread.background) {
        composed.spanningBackground = spread.background->resolved(root);
    }

    // Each member on its own, told which slice of the board it is so that
    // its contrast is measured against the spread's background there.
    std::vector<ElementLayout> elements;
    for (std::size_t index = 0; index < count; ++index) {
        const Slide& slide = members[index];
        std::optional<SlideLayoutSteps::Board> board;
        if (composed.spanningBackground) {
            board = SlideLayoutSteps::Board{.fill = *composed.spanningBackground,
                                            .index = static_cast<int>(index),
                                            .count = static_cast<int>(count)};
        }
        SlideLayoutSteps::SlideResult result =
            SlideLayoutSteps::layoutSlide(*this, slide, project, root, target, locale, board);
        composed.slideIDs.push_back(slide.id);
        composed.sliceBackgrounds.push_back(std::move(result.background));
        const double offset = static_cast<double>(index) * W;
        for (ElementLayout& element : result.elements) {
            element.frame.origin.x += offset;
            elements.push_back(std::move(element));
        }
        std::ranges::move(result.issues, std::back_inserter(issues));
        if (slide.id == focus) {
            composed.frameID = std::move(result.frameID);
            composed.headlineFontSize = result.headlineFontSize;
        }
    }

    // The spread's own elements, laid out across the whole board beneath the
    // members' content unless they set a z of their own.
    const auto context =
        SlideLayoutSteps::StyleContext::forBoard(project.theme, target, locale, root);
    const ElementOwner owner = ElementOwner::spread(spread.id);
    for (std::size_t index = 0; index < spread.elements.size(); ++index) {
        const SlideElement& element = spread.elements[index];
        const auto placed = Placement::effective(element.id, target, spread.overrides);
        SlideLayoutSteps::FreeElementRequest request{
            .element = element,
            .placement = placed ? placed->placement : defaultSpreadPlacement(count),
            .manual = placed.has_value(),
            .owner = owner,
            .defaultZ = -1 + 0.001 * static_cast<double>(index),
            .context = context,
            .root = root,
            .target = target,
            .locale = locale,
            .canvasWidth = W,
            .canvasHeight = H,
        };
        const IssueSink issue = sinkFor(memberUnder(request.placement.x, count));
        if (auto laidOut = freeElement(request, issue)) {
            elements.push_back(std::move(*laidOut));
        }
    }

    std::vector<ElementLayout> spreadOwned;
    std::ranges::copy_if(elements, std::back_inserter(spreadOwned),
                         [&](const ElementLayout& element) { return element.owner == owner; });
    SlideLayoutSteps::fontIssues(typesetter(), spreadOwned, root, sinkFor(0));

    // Texts cut by a seam or by the board's edge. Every seam finding comes
    // before any edge finding.
    std::vector<std::pair<const ElementLayout*, Rect>> texts;
    for (const ElementLayout& element : elements) {
        if (isCheckedText(element)) {
            texts.emplace_back(&element, inkBounds(element));
        }
    }
    // Ink may poke across by antialiasing and rounding without anyone
    // seeing it.
    constexpr double tolerance = 2;
    for (const auto& [element, ink] : texts) {
        const IssueSink issue = sinkFor(memberUnder(element->frame.midX() / W, count));
        for (std::size_t seam = 1; seam < count; ++seam) {
            const double x = static_cast<double>(seam) * W;
            if (ink.minX() < x - tolerance && ink.maxX() > x + tolerance) {
                issue(Issue::Severity::warning, "text.seam",
                      element->label + " crosses the seam between slides " + std::to_string(seam) +
                          " and " + std::to_string(seam + 1) + " and will be cut.");
            }
        }
    }
    const Rect board =
        Rect(0, 0, static_cast<double>(count) * W, H).insetBy(-tolerance, -tolerance);
    for (const auto& [element, ink] : texts) {
        if (!board.contains(ink)) {
            sinkFor(memberUnder(element->frame.midX() / W, count))(
                Issue::Severity::warning, "text.offcanvas",
                element->label + " runs past the edge of the spread.");
        }
    }

    composed.elements = SlideLayoutSteps::sorted(std::move(elements));
    return composed;
}

}  // namespace kelto
