#pragma once

#include <QPlainTextEdit>

namespace kelto::app {

// A multi-line field of the inspector's forms for a plain text of the
// document model; Tab moves on to the next field.
//
// The field keeps no undo history of its own: Ctrl+Z and Ctrl+Shift+Z are
// left to the window's Undo and Redo, so that the model's coalesced steps
// stay the only history.
class FormTextEdit final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit FormTextEdit(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kelto::app
