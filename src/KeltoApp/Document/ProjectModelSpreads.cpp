// Per-target layouts, spreads, moving elements between a slide and its
// spread, and backgrounds with the text inversion their brightness asks for.
#include <algorithm>
#include <cmath>

#include "KeltoKit/Model/SpreadEditing.hpp"
#include "KeltoKit/Render/Fill/FillSampling.hpp"
#include "KeltoKit/Render/Layout/ElementLayout.hpp"

#include "KeltoApp/Document/DisplayNames.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

namespace {

// Texts read best in the theme's inverted colours on a background darker
// than this.
constexpr double darkLuminance = 0.4;

// Where on a slide the background decides its texts' colours: the middle of
// the band where the headline usually sits.
constexpr double sampledHeight = 0.15;

// The member of `count` slides under board x `slides` (in slide widths): its
// whole part, within the members. Decided in double, so that no NaN or
// out-of-range value reaches the cast.
std::size_t memberUnder(double slides, std::size_t count) {
    if (!std::isfinite(slides) || slides < 0) {
        return 0;
    }
    return static_cast<std::size_t>(std::min(std::floor(slides), static_cast<double>(count - 1)));
}

}  // namespace

bool ProjectModel::hasOverride(const Slide& slide) const {
    return slide.overrides.contains(target(slide.id).id);
}

void ProjectModel::clearOverride(const std::string& id) {
    const StoreTarget shown = target(id);
    editBoard(id, "Reset " + shortName(shown) + " Layout", std::nullopt,
              [&](Slide& board) { board.overrides.erase(shown.id); });
}

void ProjectModel::joinWithNext(const std::string& slideID) {
    edit("Join Slides", std::nullopt,
         [&](Project& project) { kelto::joinWithNext(project, slideID); });
}

void ProjectModel::leaveSpread(const std::string& slideID) {
    edit("Leave Spread", std::nullopt,
         [&](Project& project) { kelto::leaveSpread(project, slideID); });
}

// The engine names the board an element lands on, not the element; a moved
// element is appended to its new owner's elements, so its id, renamed or
// not, is the last one there.
void ProjectModel::toggleSpan(const ElementLayout& layout) {
    if (layout.owner.kind == ElementOwner::Kind::spread) {
        const std::optional<Spread> spread = project_->spread(layout.owner.id);
        if (!spread || spread->slides.empty()) {
            return;
        }
        const double width = target().width;
        const double centre = layout.frame.midX();
        const std::size_t index =
            memberUnder(width > 0 ? centre / width : 0, spread->slides.size());
        const std::string& slideID = spread->slides[index];
        edit("Keep on Slide", std::nullopt, [&](Project& project) {
            kelto::moveElementToSlide(project, layout.id, spread->id, index);
        });
        std::string movedID = layout.id;
        if (const std::optional<Slide> slide = project_->slide(slideID);
            slide && !slide->elements.empty() && !findFreeElement(*project_, layout)) {
            movedID = slide->elements.back().id;
        }
        setSelectedElement("slide:" + slideID + "/" + movedID);
        return;
    }
    const std::optional<Spread> spread = project_->spreadContaining(layout.owner.id);
    if (!spread) {
        return;
    }
    edit("Span the Spread", std::nullopt, [&](Project& project) {
        kelto::moveElementToSpread(project, layout.id, layout.owner.id);
    });
    std::string movedID = layout.id;
    if (const std::optional<Spread> grown = project_->spread(spread->id);
        grown && !grown->elements.empty() && !findFreeElement(*project_, layout)) {
        movedID = grown->elements.back().id;
    }
    setSelectedElement("spread:" + spread->id + "/" + movedID);
}

bool ProjectModel::isDark(const Fill& fill, double x, double y, Size size) const {
    return FillSampling::sample(fill.resolved(store_.root()), x, y, size).luminance() <
           darkLuminance;
}

// Each spread's changes merge only with its own: two spreads recoloured in
// quick succession stay two steps.
void ProjectModel::setSpreadBackground(const std::string& spreadID,
                                       const std::optional<Fill>& fill) {
    const std::optional<Spread> spread = project_->spread(spreadID);
    if (!spread || spread->slides.empty()) {
        return;
    }
    const StoreTarget shown = target();
    const double count = static_cast<double>(spread->slides.size());
    const Size board{shown.width * count, static_cast<double>(shown.height)};
    edit("Change Spread Background", spreadID + ".spread-bg", [&](Project& project) {
        const auto edited = std::ranges::find(project.spreads, spreadID, &Spread::id);
        edited->background = fill;
        if (!fill) {
            return;
        }
        for (std::size_t index = 0; index < spread->slides.size(); ++index) {
            const auto slide = std::ranges::find(project.slides, spread->slides[index], &Slide::id);
            if (slide != project.slides.end()) {
                slide->inverted =
                    isDark(*fill, (static_cast<double>(index) + 0.5) / count, sampledHeight, board);
            }
        }
    });
}

void ProjectModel::setSlideBackground(const std::string& id, const std::optional<Fill>& fill,
                                      bool dark) {
    const StoreTarget shown = target();
    const bool inverted =
        fill ? isDark(*fill, 0.5, sampledHeight,
                      Size{static_cast<double>(shown.width), static_cast<double>(shown.height)})
             : dark;
    const std::string label = fill   ? "Change Background"
                              : dark ? "Dark Background"
                                     : "Light Background";
    editBoard(id, label, "background", [&](Slide& board) {
        board.background = fill;
        board.inverted = inverted;
    });
}

}  // namespace kelto::app
