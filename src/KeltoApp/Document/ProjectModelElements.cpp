// The one way a free element's properties change.
#include <algorithm>

#include "KeltoKit/Render/Layout/ElementLayout.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

namespace {

// Only the first element with the id changes: the one the canvas and the
// inspector show.
void changeFirst(std::vector<SlideElement>& elements, const std::string& id,
                 const std::function<void(SlideElement&)>& change) {
    const auto element = std::ranges::find(elements, id, &SlideElement::id);
    if (element != elements.end()) {
        change(*element);
    }
}

}  // namespace

// One element's property, so that a drag of it merges into one step and a
// drag of its neighbour does not.
std::optional<std::string> ProjectModel::elementKey(const ElementOwner& owner,
                                                    const std::string& elementID,
                                                    const std::optional<std::string>& coalesce) {
    return coalesce ? std::optional(owner.key() + "/" + elementID + "." + *coalesce) : std::nullopt;
}

void ProjectModel::updateElement(const ElementLayout& layout, const std::string& label,
                                 const std::optional<std::string>& coalesce,
                                 const std::function<void(SlideElement&)>& change) {
    const std::optional<std::string> key = elementKey(layout.owner, layout.id, coalesce);
    if (layout.owner.kind == ElementOwner::Kind::spread) {
        editSpread(layout.owner.id, label, key,
                   [&](Spread& spread) { changeFirst(spread.elements, layout.id, change); });
    } else {
        editBoard(layout.owner.id, label, key,
                  [&](Slide& board) { changeFirst(board.elements, layout.id, change); });
    }
}

void ProjectModel::updateElement(const ElementLayout& layout, const ElementEdit& edit) {
    updateElement(layout, edit.label, edit.coalesce, edit.change);
}

void ProjectModel::replaceImage(const ElementLayout& layout) {
    if (const std::optional<std::string> path =
            pickImageAsset("Choose an image. It's copied into the project's assets folder.")) {
        updateElement(layout, ElementEdits::image(*path));
    }
}

}  // namespace kelto::app
