#pragma once

#include <QWidget>

class QAction;
class QProgressBar;
class QToolButton;

namespace kelto::app {

class ModelBridge;

// The toolbar's export control: a click exports at once in Kelto's own
// folder layout; its menu offers the fastlane layout and, while the base
// design has looks, every look besides the base. While an export runs it
// shows a busy bar instead and starts nothing.
class ExportButton final : public QWidget {
    Q_OBJECT

public:
    explicit ExportButton(ModelBridge& bridge, QWidget* parent = nullptr);

    QToolButton& button() const { return *button_; }
    bool isBusy() const;
    QAction& exportToFolders() const { return *exportToFolders_; }
    QAction& exportForFastlane() const { return *exportForFastlane_; }
    // Shown only while the base design has looks.
    QAction& exportAllLooks() const { return *exportAllLooks_; }

    // Takes the model's state, enabled or not with it. A toolbar enables a
    // control whenever its action changes, so the window calls this again
    // once the control is in the toolbar.
    void refresh();

private:
    ModelBridge& bridge_;
    QToolButton* button_;
    QProgressBar* busy_;
    QAction* exportToFolders_;
    QAction* exportForFastlane_;
    QAction* looksDivider_;
    QAction* exportAllLooks_;
};

}  // namespace kelto::app
