#pragma once

#include <QPointer>
#include <QToolButton>

namespace kelto::app {

class LibraryPopup;
class ModelBridge;
class Runtime;

// The toolbar's Insert button: opens the insert library below itself, and
// closes it on a second click. It is disabled while nothing is selected.
// The window's bridge opens and closes the library too, for the menu
// command and the demo script; a request to open it while nothing is
// selected changes nothing.
class InsertMenu final : public QToolButton {
    Q_OBJECT

public:
    // The library draws its thumbnails on `runtime`, which must outlive the
    // button.
    InsertMenu(ModelBridge& bridge, Runtime& runtime, QWidget* parent = nullptr);
    // On the application's runtime.
    explicit InsertMenu(ModelBridge& bridge, QWidget* parent = nullptr);

    // The library while it is open; none when closed.
    QWidget* library() const;
    bool isLibraryOpen() const { return library() != nullptr; }

    void openLibrary();
    void closeLibrary();

    // Takes the model's state, enabled or not with it. A toolbar enables a
    // control whenever its action changes, so the window calls this again
    // once the control is in the toolbar.
    void refresh();

private:
    ModelBridge& bridge_;
    Runtime& runtime_;
    // Made afresh at each opening, so it shows the selection of the moment.
    QPointer<LibraryPopup> library_;
};

}  // namespace kelto::app
