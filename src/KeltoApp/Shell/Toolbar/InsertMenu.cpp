/*
 * Toggles one library popup under the button and keeps the button enabled only while the model has
 * a selected slide. Clicks and the bridge's show and hide requests end in the same openLibrary()
 * and closeLibrary(), so the guards there cover both ways in. Whether it is open is read from the
 * popup itself, not from a flag.
 */
#include "KeltoApp/Shell/Toolbar/InsertMenu.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Panels/LibraryPopup.hpp"
#include "KeltoApp/UIKit/Icons.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/QtRuntime.hpp"

namespace kelto::app {

InsertMenu::InsertMenu(ModelBridge& bridge, QWidget* parent)
    : InsertMenu(bridge, QtRuntime::application(), parent) {}

InsertMenu::InsertMenu(ModelBridge& bridge, Runtime& runtime, QWidget* parent)
    : QToolButton(parent), bridge_(bridge), runtime_(runtime) {
    setText(tr("Insert"));
    setIcon(Icons::icon("plus"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setToolTip(tr("Insert text, a device, an image, or a ready-made component (Ctrl+Shift+L)"));
    connect(this, &QToolButton::clicked, this, [this] {
        if (isLibraryOpen()) {
            closeLibrary();
        } else {
            openLibrary();
        }
    });
    connect(&bridge_, &ModelBridge::showLibraryRequested, this, &InsertMenu::openLibrary);
    connect(&bridge_, &ModelBridge::hideLibraryRequested, this, &InsertMenu::closeLibrary);
    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        if (field == Field::selection || field == Field::project) {
            refresh();
        }
    });
    refresh();
}

// The QPointer turns null when the popup is destroyed; one that is hidden but still exists counts
// as closed too.
QWidget* InsertMenu::library() const {
    return library_ && library_->isVisible() ? library_.data() : nullptr;
}

void InsertMenu::openLibrary() {
    // The bridge can ask at any time, even while the button is disabled, so the selection is
    // tested here as well. An open library is left as it is.
    if (isLibraryOpen() || !bridge_.model().selectedSlide()) {
        return;
    }
    library_ = new LibraryPopup(bridge_, runtime_, this);
    library_->adjustSize();
    // The button's lower left corner in screen coordinates: (0, 30) in its own when it is 30 px
    // tall.
    library_->move(mapToGlobal(QPoint(0, height())));
    library_->show();
}

void InsertMenu::closeLibrary() {
    if (library_) {
        library_->close();
    }
}

void InsertMenu::refresh() {
    setEnabled(bridge_.model().selectedSlide().has_value());
}

}  // namespace kelto::app
