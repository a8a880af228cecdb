#pragma once

#include <QFrame>
#include <QPointer>
#include <QToolButton>
#include <functional>

#include "KeltoKit/Model/ComponentSpec.hpp"

namespace kelto::app {

class LibraryStandIn;
class ModelBridge;
class ProjectModel;

// The toolbar's Insert button: opens the insert library below itself, and
// closes it on a second click. It is disabled while nothing is selected.
// The window's bridge opens and closes the library too, for the menu
// command and the demo script; a request to open it while nothing is
// selected changes nothing.
class InsertMenu final : public QToolButton {
    Q_OBJECT

public:
    explicit InsertMenu(ModelBridge& bridge, QWidget* parent = nullptr);

    // The library while it is open; none when closed.
    QWidget* library() const;
    bool isLibraryOpen() const { return library() != nullptr; }

    void openLibrary();
    void closeLibrary();

private:
    void refresh();

    ModelBridge& bridge_;
    // Made afresh at each opening, so it shows the selection of the moment.
    QPointer<LibraryStandIn> library_;
};

// Stands in for the insert library until the real one comes: a popup with
// one button per insert operation of the model, each inserting into the
// selection and closing the popup.
class LibraryStandIn final : public QFrame {
    Q_OBJECT

public:
    explicit LibraryStandIn(ModelBridge& bridge, QWidget* parent = nullptr);

    // Gives the component's button the focus, so that it shows.
    void reveal(ComponentSpec::Kind kind);

private:
    void addOperation(const QString& title, std::function<void(ProjectModel&)> insert);

    ModelBridge& bridge_;
};

}  // namespace kelto::app
