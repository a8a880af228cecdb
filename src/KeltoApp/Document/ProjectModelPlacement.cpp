// Hand placements per target, resizing, rotating, and the free elements
// behind laid-out ones.
#include <algorithm>
#include <cmath>

#include "KeltoKit/Render/Layout/ElementLayout.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Document/Rounding.hpp"

namespace kelto::app {

namespace {

// A placement with a NaN or an infinity would be written to project.json as
// null and make the file unreadable; such a drag is dropped.
bool isFinite(const Placement& placement) {
    const auto finite = [](const std::optional<double>& value) {
        return !value || std::isfinite(*value);
    };
    return std::isfinite(placement.x) && std::isfinite(placement.y) &&
           std::isfinite(placement.width) && finite(placement.height) &&
           finite(placement.fontScale) && finite(placement.rotation);
}

}  // namespace

std::string ProjectModel::placementTargetID(const ElementOwner& owner) const {
    return owner.kind == ElementOwner::Kind::spread ? targetID_ : target(owner.id).id;
}

void ProjectModel::editSpread(const std::string& spreadID, const std::string& label,
                              const std::optional<std::string>& key,
                              const std::function<void(Spread&)>& change) {
    edit(label, key, [&](Project& project) {
        const auto spread = std::ranges::find(project.spreads, spreadID, &Spread::id);
        if (spread != project.spreads.end()) {
            change(*spread);
        }
    });
}

void ProjectModel::setPlacement(const ElementOwner& owner, const std::string& elementID,
                                const std::optional<Placement>& placement, const std::string& label,
                                const std::optional<std::string>& coalesce) {
    if (placement && !isFinite(*placement)) {
        return;
    }
    const std::string targetID = placementTargetID(owner);
    const std::optional<std::string> key =
        coalesce ? std::optional(owner.key() + "/" + elementID + "." + *coalesce) : std::nullopt;
    const auto place = [&](std::map<std::string, SlideOverride>& overrides) {
        kelto::setPlacement(overrides, placement, elementID, targetID);
    };
    if (owner.kind == ElementOwner::Kind::spread) {
        editSpread(owner.id, label, key, [&](Spread& spread) { place(spread.overrides); });
    } else {
        editBoard(owner.id, label, key, [&](Slide& board) { place(board.overrides); });
    }
}

Placement ProjectModel::currentPlacement(const ElementLayout& layout) const {
    std::optional<Placement> stored;
    if (layout.owner.kind == ElementOwner::Kind::spread) {
        if (const std::optional<Spread> spread = project_->spread(layout.owner.id)) {
            stored = spread->placement(layout.id, targetID_);
        }
    } else if (const std::optional<Slide> board = project_->board(layout.owner.id)) {
        stored = board->placement(layout.id, target(layout.owner.id).id);
    }
    return stored.value_or(layout.placement);
}

void ProjectModel::scale(const ElementLayout& layout, double factor,
                         const std::optional<std::string>& coalesce) {
    Placement placement = currentPlacement(layout);
    placement.width = roundedTo(placement.width * factor, 4);
    if (placement.height) {
        placement.height = roundedTo(*placement.height * factor, 4);
    }
    if (layout.kind == ElementLayout::Kind::text) {
        placement.fontScale = roundedTo(placement.fontScale.value_or(1) * factor, 3);
    }
    setPlacement(layout.owner, layout.id, placement, "Resize " + layout.label, coalesce);
}

void ProjectModel::rotate(const ElementLayout& layout, double degrees) {
    Placement placement = currentPlacement(layout);
    placement.rotation =
        std::abs(degrees) < 0.5 ? std::nullopt : std::optional(roundedTo(degrees, 1));
    setPlacement(layout.owner, layout.id, placement, "Rotate " + layout.label, "rotate");
}

const SlideElement* ProjectModel::findFreeElement(const Project& project,
                                                  const ElementLayout& layout) {
    const std::vector<SlideElement>* elements = nullptr;
    if (layout.owner.kind == ElementOwner::Kind::spread) {
        const auto spread = std::ranges::find(project.spreads, layout.owner.id, &Spread::id);
        elements = spread == project.spreads.end() ? nullptr : &spread->elements;
    } else if (const auto slide = std::ranges::find(project.slides, layout.owner.id, &Slide::id);
               slide != project.slides.end()) {
        elements = &slide->elements;
    } else if (const auto creative =
                   std::ranges::find(project.creatives, layout.owner.id, &Creative::id);
               creative != project.creatives.end()) {
        elements = &creative->slide.elements;
    }
    if (elements == nullptr) {
        return nullptr;
    }
    const auto element = std::ranges::find(*elements, layout.id, &SlideElement::id);
    return element == elements->end() ? nullptr : &*element;
}

std::optional<SlideElement> ProjectModel::freeElement(const ElementLayout& layout) const {
    const SlideElement* element = findFreeElement(*project_, layout);
    return element == nullptr ? std::nullopt : std::optional(*element);
}

}  // namespace kelto::app
