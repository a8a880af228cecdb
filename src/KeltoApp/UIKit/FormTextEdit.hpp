#pragma once

#include <QPlainTextEdit>
#include <string>

#include "KeltoApp/UIKit/ModelTextBinding.hpp"

namespace kelto::app {

// A multi-line field of the inspector's forms for a plain text of the
// document model, bound to it through a get/set pair; Tab moves on to the
// next field.
//
// The field keeps no undo history of its own: Ctrl+Z and Ctrl+Shift+Z are
// left to the window's Undo and Redo, so that the model's coalesced steps
// stay the only history. Every edit is written at once; an undo or an
// outside edit comes back in with `refresh`, also while the user types in
// the field.
class FormTextEdit final : public QPlainTextEdit {
    Q_OBJECT

public:
    using Reader = ModelTextBinding::Reader;
    using Writer = ModelTextBinding::Writer;

    explicit FormTextEdit(QWidget* parent = nullptr);

    // `read` gives the model's text, `write` stores the field's. Loads the
    // model's text.
    void bind(Reader read, Writer write);
    // Loads the model's text when it changed since the field last read or
    // wrote it; the caret and the selection follow the text around them
    // through the change, and a caret at the end stays at the end.
    void refresh();

    // The field's text as it would be stored: non-breaking spaces and the
    // like stay what they are.
    std::string fieldText() const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void load(const std::string& text);

    ModelTextBinding binding_;
    bool loading_ = false;
};

}  // namespace kelto::app
