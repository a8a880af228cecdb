#pragma once

#include <QLineEdit>

#include "KeltoApp/UIKit/ModelTextBinding.hpp"

namespace kelto::app {

// A one-line field of the inspector's forms for a text of the document
// model, bound to it through a get/set pair (or left unbound for a view that
// reads and writes it itself).
//
// The field keeps no undo history of its own: Ctrl+Z and Ctrl+Shift+Z are
// left to the window's Undo and Redo, and its context menu offers neither,
// so that the model's coalesced steps stay the only history. What the user
// types is written at once; an undo or an outside edit comes back in with
// `refresh`, also while the user types in the field.
class FormLineEdit final : public QLineEdit {
    Q_OBJECT

public:
    using Reader = ModelTextBinding::Reader;
    using Writer = ModelTextBinding::Writer;

    explicit FormLineEdit(QWidget* parent = nullptr);

    // `read` gives the model's text, `write` stores what the user typed.
    // Loads the model's text.
    void bind(Reader read, Writer write);
    // Loads the model's text when it changed since the field last read or
    // wrote it; the caret and the selection follow the text around them
    // through the change, and a caret at the end stays at the end.
    void refresh();
    // Loads the model's text whatever the field shows.
    void reload();
    // Shows a text that an unbound field's view read from the model,
    // writing nothing; the caret and the selection follow it as in
    // `refresh`.
    void showText(const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ModelTextBinding binding_;
};

}  // namespace kelto::app
