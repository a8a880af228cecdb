#pragma once

#include <QLineEdit>

namespace kelto::app {

// A one-line field of the inspector's forms for a text of the document
// model.
//
// The field keeps no undo history of its own: Ctrl+Z and Ctrl+Shift+Z are
// left to the window's Undo and Redo, and its context menu offers neither,
// so that the model's coalesced steps stay the only history.
class FormLineEdit final : public QLineEdit {
    Q_OBJECT

public:
    explicit FormLineEdit(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace kelto::app
