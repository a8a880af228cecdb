#pragma once

#include <QTextEdit>
#include <functional>
#include <string>

#include "KeltoApp/UIKit/HiddenMarkup.hpp"

class QMimeData;

namespace kelto::app {

// A field for a stored text with its markup ("**", "{0.7}", line breaks),
// shown and edited exactly as stored, bound to the document model through a
// get/set pair.
//
// The field keeps no undo history of its own: Ctrl+Z and Ctrl+Shift+Z are
// left to the window's Undo and Redo, so that the model's coalesced steps
// stay the only history. Every edit that makes the field's text differ from
// the model's is written at once; the model's text comes back in with
// `setTextFromModel` or `refresh`.
//
// Ctrl+B toggles the emphasis markers around the selected characters. Keys
// are the field's only while it has the focus.
//
// It takes only plain text, but is a rich-text field underneath: a plain
// one lays every line out at its font's own spacing, and a text drawn with
// tighter lines must be shown at their height.
class MarkupTextEdit final : public QTextEdit {
    Q_OBJECT

public:
    using Reader = std::function<std::string()>;
    using Writer = std::function<void(const std::string&)>;

    explicit MarkupTextEdit(QWidget* parent = nullptr);

    // `read` gives the model's text, `write` stores the field's. Loads the
    // model's text.
    void bind(Reader read, Writer write);

    // The field's text as it would be stored. Non-breaking spaces and the
    // like stay what they are.
    std::string markupText() const;

    // Shows a text of the model in place of the field's, writing nothing:
    // the caret and the selection follow the text around them through the
    // change, and a caret at the end stays at the end.
    void setTextFromModel(const std::string& text);
    // Loads the model's text when it changed since the field last read or
    // wrote it: an outside edit, an undo or a reload. A text the field
    // itself wrote is left alone, also when the model shows another one for
    // it (a removed translation falls back to another language's).
    void refresh();

    // Toggles the emphasis markers around the selection and writes the
    // result; nothing for a bare caret.
    void toggleAccent();

    // The height the field needs to show all of its lines at its width.
    double contentHeight() const;

    // For a field that draws its markup as nothing (the in-place editor):
    // every change of its text, whatever makes it (keys, paste, a drop, a
    // drag away, an input method), is made by the rules of `HiddenMarkup`
    // before it is written, what is written is `HiddenMarkup::stored`, and a
    // copy or a drag carries the letters shown.
    void setHidesMarkup(bool hides);
    // Makes the change in the field, its caret at the edit's, and writes it.
    void applyEdit(const HiddenMarkup::Edit& edit);
    // A drag of the selection dropped at `position` of the same field: the
    // selection goes as an erase takes it and its letters land with their
    // emphasis. Qt's own move would cut the markers as characters.
    void moveSelection(int position);

    // The type under which a copy carries the text with its markup, which
    // our fields prefer to the plain letters.
    static QString markupMimeType();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dropEvent(QDropEvent* event) override;

private:
    void replaceText(const QString& text, int anchor, int position);
    // Every change of the text comes here before it is written.
    void changed();
    void report();
    QString rawText() const;

    Reader read_;
    Writer write_;
    // The model's text when the field last read or wrote it.
    std::string seen_;
    bool loading_ = false;
    bool writing_ = false;
    bool hidesMarkup_ = false;
    // The text as it stood after the last change was made, and whether a
    // change of the field's own is being made.
    QString settled_;
    bool mending_ = false;
};

}  // namespace kelto::app
