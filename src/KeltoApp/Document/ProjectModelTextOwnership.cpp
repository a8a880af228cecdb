// Which texts a shown look owns. The scope only decides what the next save
// does with an edit (Project::savingLook): a shared text goes into the base,
// an owned one stays in the look's patch.
#include "KeltoKit/Render/Layout/ElementLayout.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

// A creative's board is laid out as a slide under the creative's id, but the
// look texts name it among the creatives, as the project stores it.
std::string ProjectModel::textKey(const ElementLayout& layout) const {
    std::string owner = "spreads";
    if (layout.owner.kind == ElementOwner::Kind::slide) {
        const bool creative =
            !project_->slide(layout.owner.id) && project_->creative(layout.owner.id);
        owner = creative ? "creatives" : "slides";
    }
    if (isBuiltInText(layout)) {
        return Project::textField(owner, layout.owner.id, std::nullopt, layout.id);
    }
    return Project::textField(owner, layout.owner.id, layout.id, "text");
}

std::optional<LookTextScope> ProjectModel::textScope(const ElementLayout& layout) const {
    if (!variantID_) {
        return std::nullopt;
    }
    return baseProject_.textScope(textKey(layout), textOwnership_);
}

void ProjectModel::claimText(const ElementLayout& layout, bool own) {
    TextOwnership ownership = textOwnership_;
    ownership.claims[textKey(layout)] = own;
    setTextOwnership(std::move(ownership));
    scheduleSave();
}

void ProjectModel::makeTextLookOnly(const ElementLayout& layout) {
    if (variantID_) {
        claimText(layout, true);
    }
}

// The step is registered before the claim changes, so that undoing it brings
// back the look's text together with the scope it had.
void ProjectModel::useBaseText(const ElementLayout& layout) {
    if (!variantID_) {
        return;
    }
    const std::optional<LocalizedText> baseText = baseProject_.text(textKey(layout));
    if (!baseText) {
        return;
    }
    if (isBuiltInText(layout)) {
        editBoard(layout.owner.id, "Use Base Text", std::nullopt, [&](Slide& board) {
            if (layout.id == "headline") {
                board.headline = *baseText;
            } else if (layout.id == "eyebrow") {
                board.eyebrow = *baseText;
            } else {
                board.subhead = *baseText;
            }
        });
    } else {
        updateElement(layout, ElementEdits::baseText(baseText));
    }
    claimText(layout, false);
}

}  // namespace kelto::app
