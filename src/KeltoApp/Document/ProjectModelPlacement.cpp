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
    // A missing optional field counts as finite, because only a number that is there can spoil the
    // file.
    const auto finite = [](const std::optional<double>& value) {
        return !value || std::isfinite(*value);
    };
    return std::isfinite(placement.x) && std::isfinite(placement.y) &&
           std::isfinite(placement.width) && finite(placement.height) &&
           finite(placement.fontScale) && finite(placement.rotation);
}

}  // namespace

// The key under which a placement is stored and looked up. A spread uses the model's current
// target, any other owner the target that belongs to its own id. `currentPlacement` picks its
// target the same way, and the two must stay in step, or a drag would be written under one target
// and read back from another.
std::string ProjectModel::placementTargetID(const ElementOwner& owner) const {
    return owner.kind == ElementOwner::Kind::spread ? targetID_ : target(owner.id).id;
}

// The spread is looked up by id inside the edit, in the project that the edit hands over, so
// `change` works on that project and not on `project_`. With an unknown id `change` is not called.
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

// The common way in for moving, resizing and rotating, so the finiteness check here covers `scale`
// and `rotate` too. No placement at all is a valid argument: it skips the check and is passed on
// as it is.
void ProjectModel::setPlacement(const ElementOwner& owner, const std::string& elementID,
                                const std::optional<Placement>& placement, const std::string& label,
                                const std::optional<std::string>& coalesce) {
    if (placement && !isFinite(*placement)) {
        return;
    }
    const std::string targetID = placementTargetID(owner);
    const std::optional<std::string> key = elementKey(owner, elementID, coalesce);
    // Spreads and boards both keep their overrides in a map of the same type, so one closure
    // serves both branches. The namespace is spelled out because the member function of the same
    // name would hide the free one.
    const auto place = [&](std::map<std::string, SlideOverride>& overrides) {
        kelto::setPlacement(overrides, placement, elementID, targetID);
    };
    if (owner.kind == ElementOwner::Kind::spread) {
        editSpread(owner.id, label, key, [&](Spread& spread) { place(spread.overrides); });
    } else {
        editBoard(owner.id, label, key, [&](Slide& board) { place(board.overrides); });
    }
}

// The stored placement wins over the one in the layout, which serves only when the owner is gone
// or has nothing stored for this target. Callers change a few fields of the result and store the
// whole, so the other fields keep their values.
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

// The factor applies to the placement as it stands now, not as it was when a gesture began: a
// width of 0.5 scaled by 1.2 and then by 1.5 goes to 0.6 and then to 0.9. Position and rotation
// are left as they are.
void ProjectModel::scale(const ElementLayout& layout, double factor,
                         const std::optional<std::string>& coalesce) {
    Placement placement = currentPlacement(layout);
    placement.width = roundedTo(placement.width * factor, 4);
    // Without a height there is nothing to scale, and the field stays empty.
    if (placement.height) {
        placement.height = roundedTo(*placement.height * factor, 4);
    }
    if (layout.kind == ElementLayout::Kind::text) {
        // An absent font scale counts as 1, so a first resize by 1.25 stores 1.25.
        placement.fontScale = roundedTo(placement.fontScale.value_or(1) * factor, 3);
    }
    setPlacement(layout.owner, layout.id, placement, "Resize " + layout.label, coalesce);
}

// The angle is absolute and replaces the old one. Anything less than half a degree from zero
// clears the field: 0.4 and -0.3 store no rotation, while 0.5 is kept. A NaN fails that
// comparison, stays in the placement and is then dropped by `setPlacement`.
void ProjectModel::rotate(const ElementLayout& layout, double degrees) {
    Placement placement = currentPlacement(layout);
    placement.rotation =
        std::abs(degrees) < 0.5 ? std::nullopt : std::optional(roundedTo(degrees, 1));
    setPlacement(layout.owner, layout.id, placement, "Rotate " + layout.label, "rotate");
}

// The result points into `project` and holds only while that project lives and its element list is
// unchanged. It is null when the owner is not found or its list has no element with this id.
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

// Returns a copy, so the caller is not tied to the storage of a project that the next edit may
// replace.
std::optional<SlideElement> ProjectModel::freeElement(const ElementLayout& layout) const {
    const SlideElement* element = findFreeElement(*project_, layout);
    return element == nullptr ? std::nullopt : std::optional(*element);
}

std::optional<ComposedSlide> ProjectModel::selectionLayout() const {
    return selection_ ? layout(*selection_) : std::nullopt;
}

// The uid is looked up in the layout of the selected slide, so nothing happens without a selection
// or a layout. Spreads are handled first because the fixed ids below name parts of a board; in a
// spread such an id is an ordinary free element.
void ProjectModel::deleteElement(const std::string& uid) {
    const std::optional<ComposedSlide> composed = selectionLayout();
    const ElementLayout* found = composed ? composed->element(uid) : nullptr;
    if (found == nullptr) {
        return;
    }
    const ElementLayout element = *found;
    // Every copy goes, on every target: a placement left behind would come
    // back with the next element that gets the id.
    const auto removeFree = [&](std::vector<SlideElement>& elements,
                                std::map<std::string, SlideOverride>& overrides) {
        std::erase_if(elements, [&](const SlideElement& each) { return each.id == element.id; });
        for (auto& [targetID, targetOverride] : overrides) {
            // Overrides without placements are passed over, and an override stays in the map even
            // when its last placement goes.
            if (targetOverride.placements) {
                targetOverride.placements->erase(element.id);
            }
        }
    };
    const std::string label = "Delete " + element.label;
    if (element.owner.kind == ElementOwner::Kind::spread) {
        editSpread(element.owner.id, label, std::nullopt,
                   [&](Spread& spread) { removeFree(spread.elements, spread.overrides); });
    } else if (element.id == "headline") {
        // The headline cannot be deleted, and returning here also leaves it selected.
        return;
    } else if (element.id == "eyebrow") {
        editBoard(element.owner.id, "Remove Eyebrow", std::nullopt,
                  [](Slide& board) { board.eyebrow.reset(); });
    } else if (element.id == "subhead") {
        editBoard(element.owner.id, "Remove Subhead", std::nullopt,
                  [](Slide& board) { board.subhead.reset(); });
    } else if (element.id == "device") {
        editBoard(element.owner.id, "Remove Device", std::nullopt,
                  [](Slide& board) { board.device.reset(); });
    } else {
        editBoard(element.owner.id, label, std::nullopt,
                  [&](Slide& board) { removeFree(board.elements, board.overrides); });
    }
    setSelectedElement(std::nullopt);
}

// Moves an element one step by giving it a z just beyond its neighbour's in the composed order.
// With z values 1, 2 and 3, bringing the first forward gives it 2.01, between the other two;
// sending the last back gives it 1.99.
void ProjectModel::restack(const ElementLayout& layout, bool forward) {
    const std::optional<ComposedSlide> composed = selectionLayout();
    if (!composed) {
        return;
    }
    const std::vector<ElementLayout>& elements = composed->elements;
    const std::string uid = layout.uid();
    const auto found = std::ranges::find_if(
        elements, [&](const ElementLayout& each) { return each.uid() == uid; });
    if (found == elements.end()) {
        return;
    }
    const std::ptrdiff_t index = found - elements.begin();
    // Signed, so that a step back from the first element gives -1 and is caught below instead of
    // wrapping round to a huge index. At either end of the order nothing is edited.
    const std::ptrdiff_t neighbour = forward ? index + 1 : index - 1;
    if (neighbour < 0 || neighbour >= static_cast<std::ptrdiff_t>(elements.size())) {
        return;
    }
    const double z = elements[static_cast<std::size_t>(neighbour)].z + (forward ? 0.01 : -0.01);
    updateElement(layout, ElementEdits::stackOrder(z, forward));
}

}  // namespace kelto::app
