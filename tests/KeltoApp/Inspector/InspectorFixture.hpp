#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <memory>
#include <string>

#include "KeltoApp/Inspector/InspectorView.hpp"
#include "KeltoApp/Inspector/SlidePanel.hpp"
#include "KeltoApp/Support/EditorFixture.hpp"

namespace kelto::testing {

// The editor design with the design changed by `change` first.
template <typename Change>
Project editorDesignWith(Change&& change) {
    Project project = EditorDesign::project();
    std::forward<Change>(change)(project);
    return project;
}

// A slide panel or a whole inspector on the fixture's model, torn down
// before the model goes.
class InspectorFixture : public EditorFixture {
protected:
    using EditorFixture::EditorFixture;

    app::SlidePanel& panelFor(const std::string& boardID) {
        inspector_.reset();
        panel_ = std::make_unique<app::SlidePanel>(*bridge, runtime, boardID);
        return *panel_;
    }

    app::InspectorView& inspector() {
        panel_.reset();
        inspector_ = std::make_unique<app::InspectorView>(*bridge, runtime);
        return *inspector_;
    }

    // Lets panels the inspector replaced go, as the event loop does.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Lays out an element of the board as the canvas records it.
    void recordElement(const std::string& boardID, const std::string& id,
                       const std::string& label) {
        ComposedSlide layout{.slideID = boardID,
                             .target = model->target(boardID),
                             .locale = model->locale(),
                             .slideIDs = {boardID}};
        layout.elements.push_back(ElementLayout{.id = id,
                                                .owner = ElementOwner::slide(boardID),
                                                .kind = ElementLayout::Kind::text,
                                                .label = label});
        model->record(layout);
    }

    std::unique_ptr<app::SlidePanel> panel_;
    std::unique_ptr<app::InspectorView> inspector_;
};

}  // namespace kelto::testing
