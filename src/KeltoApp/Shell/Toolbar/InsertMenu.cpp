#include "KeltoApp/Shell/Toolbar/InsertMenu.hpp"

#include <QPushButton>
#include <QVBoxLayout>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Shell/ModelBridge.hpp"
#include "KeltoApp/UIKit/Icons.hpp"

namespace kelto::app {
namespace {

constexpr ComponentSpec::Kind componentKinds[] = {
    ComponentSpec::Kind::rating,       ComponentSpec::Kind::badge,   ComponentSpec::Kind::award,
    ComponentSpec::Kind::review,       ComponentSpec::Kind::stat,    ComponentSpec::Kind::checklist,
    ComponentSpec::Kind::notification, ComponentSpec::Kind::callout,
};

struct ShapeChoice {
    ShapeKind kind;
    const char* title;
};

constexpr ShapeChoice shapeChoices[] = {
    {ShapeKind::rectangle, "Rectangle"}, {ShapeKind::roundedRectangle, "Rounded Rectangle"},
    {ShapeKind::capsule, "Capsule"},     {ShapeKind::circle, "Circle"},
    {ShapeKind::arrow, "Arrow"},
};

const char* componentProperty = "componentKind";

}  // namespace

InsertMenu::InsertMenu(ModelBridge& bridge, QWidget* parent)
    : QToolButton(parent), bridge_(bridge) {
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
    connect(&bridge_, &ModelBridge::revealComponent, this, [this](ComponentSpec::Kind kind) {
        if (isLibraryOpen()) {
            library_->reveal(kind);
        }
    });
    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        if (field == Field::selection || field == Field::project) {
            refresh();
        }
    });
    refresh();
}

QWidget* InsertMenu::library() const {
    return library_ && library_->isVisible() ? library_.data() : nullptr;
}

void InsertMenu::openLibrary() {
    if (isLibraryOpen() || !bridge_.model().selectedSlide()) {
        return;
    }
    library_ = new LibraryStandIn(bridge_, this);
    library_->adjustSize();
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

LibraryStandIn::LibraryStandIn(ModelBridge& bridge, QWidget* parent)
    : QFrame(parent, Qt::Popup), bridge_(bridge) {
    setAttribute(Qt::WA_DeleteOnClose);
    // A click on the Insert button that closes the popup is not replayed
    // there, which would open the library again at once.
    setAttribute(Qt::WA_NoMouseReplay);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(2);
    addOperation(tr("Text"), [](ProjectModel& model) { model.insertText(); });
    addOperation(tr("Device"), [](ProjectModel& model) { model.insertDevice(); });
    for (const ShapeChoice& shape : shapeChoices) {
        addOperation(tr(shape.title),
                     [kind = shape.kind](ProjectModel& model) { model.insertShape(kind); });
    }
    for (const ComponentSpec::Kind kind : componentKinds) {
        addOperation(
            QString::fromUtf8(ComponentSpec::label(kind).data(),
                              static_cast<qsizetype>(ComponentSpec::label(kind).size())),
            [kind](ProjectModel& model) { model.insertComponent(ComponentSpec{.type = kind}); });
        layout->itemAt(layout->count() - 1)
            ->widget()
            ->setProperty(componentProperty, static_cast<int>(kind));
    }
}

void LibraryStandIn::addOperation(const QString& title, std::function<void(ProjectModel&)> insert) {
    auto* button = new QPushButton(title, this);
    button->setFlat(true);
    layout()->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, insert = std::move(insert)] {
        // Closing deletes the popup later, so the model is still reached.
        close();
        insert(bridge_.model());
    });
}

void LibraryStandIn::reveal(ComponentSpec::Kind kind) {
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->property(componentProperty) == QVariant(static_cast<int>(kind))) {
            button->setFocus();
            return;
        }
    }
}

}  // namespace kelto::app
