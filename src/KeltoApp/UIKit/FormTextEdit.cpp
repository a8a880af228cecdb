#include "KeltoApp/UIKit/FormTextEdit.hpp"

#include <QKeyEvent>
#include <QTextCursor>

#include "KeltoApp/UIKit/CaretMapping.hpp"
#include "KeltoApp/UIKit/HistoryKeys.hpp"

namespace kelto::app {

FormTextEdit::FormTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setUndoRedoEnabled(false);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!loading_) {
            binding_.write(fieldText());
        }
    });
}

void FormTextEdit::bind(Reader read, Writer write) {
    binding_ = ModelTextBinding(std::move(read), std::move(write));
    load(binding_.read());
}

void FormTextEdit::refresh() {
    if (std::optional<std::string> text = binding_.changed()) {
        load(*text);
    }
}

std::string FormTextEdit::fieldText() const {
    // `toPlainText` would turn non-breaking spaces into plain ones and store
    // that change with the next keystroke.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text.toStdString();
}

void FormTextEdit::load(const std::string& text) {
    if (text == fieldText()) {
        return;
    }
    // Positions, not the cursor: a cursor would follow the text being
    // replaced.
    const int anchor = textCursor().anchor();
    const int position = textCursor().position();
    const QString before = QString::fromStdString(fieldText());
    const QString shown = QString::fromStdString(text);
    loading_ = true;
    setPlainText(shown);
    loading_ = false;
    const TextSelection kept = selectionAfterChange(before, shown, {anchor, position});
    QTextCursor cursor(document());
    cursor.setPosition(kept.anchor);
    cursor.setPosition(kept.position, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

bool FormTextEdit::event(QEvent* event) {
    // Unaccepted, the override lets the window's Undo and Redo run;
    // QPlainTextEdit would take them for its own (disabled) history.
    if (event->type() == QEvent::ShortcutOverride &&
        isHistoryKey(static_cast<const QKeyEvent&>(*event))) {
        event->ignore();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void FormTextEdit::keyPressEvent(QKeyEvent* event) {
    if (isHistoryKey(*event)) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

}  // namespace kelto::app
