#pragma once

#include <memory>
#include <string>

#include "InspectorFixture.hpp"
#include "KeltoApp/Inspector/ElementPanel.hpp"

namespace kelto::testing {

// An element panel over a board whose recorded layout holds the one element
// it edits, as the canvas would have recorded it.
class ElementPanelFixture : public InspectorFixture {
protected:
    using InspectorFixture::InspectorFixture;

    static ElementLayout laidOut(const std::string& boardID, const std::string& id,
                                 ElementLayout::Kind kind, const std::string& label,
                                 Rect frame = Rect(100, 100, 200, 100)) {
        return ElementLayout{.id = id,
                             .owner = ElementOwner::slide(boardID),
                             .kind = kind,
                             .label = label,
                             .frame = frame};
    }

    app::ElementPanel& elementPanel(const std::string& boardID, const ElementLayout& element) {
        elementPanel_.reset();
        model->setSelection(boardID);
        ComposedSlide layout{.slideID = boardID,
                             .target = model->target(boardID),
                             .locale = model->locale(),
                             .slideIDs = {boardID}};
        layout.elements.push_back(element);
        model->record(layout);
        model->setSelectedElement(element.uid());
        elementPanel_ =
            std::make_unique<app::ElementPanel>(*bridge, runtime, boardID, element.uid());
        return *elementPanel_;
    }

    // The free element `id` of the board, as the project holds it now.
    SlideElement freeElement(const std::string& boardID, const std::string& id) const {
        const Slide board = *model->project().board(boardID);
        for (const SlideElement& element : board.elements) {
            if (element.id == id) {
                return element;
            }
        }
        ADD_FAILURE() << "no element " << id;
        return {};
    }

    void TearDown() override { elementPanel_.reset(); }

    std::unique_ptr<app::ElementPanel> elementPanel_;
};

}  // namespace kelto::testing
