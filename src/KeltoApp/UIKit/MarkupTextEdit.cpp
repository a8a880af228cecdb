#include "KeltoApp/UIKit/MarkupTextEdit.hpp"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "KeltoKit/Model/Accent.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"

#include "KeltoApp/UIKit/CaretMapping.hpp"
#include "KeltoApp/UIKit/HistoryKeys.hpp"

namespace kelto::app {

namespace {

bool isAccentKey(const QKeyEvent& event) {
    return event.key() == Qt::Key_B &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

// The UTF-16 length of well-formed UTF-8: one unit per character, two for
// those beyond the Basic Multilingual Plane.
int markupUtf16Length(std::string_view text) {
    int units = 0;
    for (const char byte : text) {
        const auto value = static_cast<unsigned char>(byte);
        if ((value & 0xC0) != 0x80) {
            units += value >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

// The user-perceived characters a UTF-16 selection touches, as the first
// one and their number; a selection that ends inside a character takes it
// whole.
std::pair<std::size_t, std::size_t> markupSelectedClusters(std::string_view text, int start,
                                                           int end) {
    std::size_t first = 0;
    std::size_t count = 0;
    int offset = 0;
    const std::vector<std::string_view> clusters = Unicode::graphemes(text);
    for (std::size_t index = 0; index < clusters.size(); ++index) {
        const int next = offset + markupUtf16Length(clusters[index]);
        if (next > start && offset < end) {
            if (count == 0) {
                first = index;
            }
            ++count;
        }
        offset = next;
    }
    return {first, count};
}

// The stretch of `after` that differs from `before`, so that a toggled word
// stays selected: wrapped with its markers, or bare once they are gone.
std::pair<int, int> markupChangedStretch(const QString& before, const QString& after) {
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix]) {
        ++prefix;
    }
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    return {static_cast<int>(prefix), static_cast<int>(after.size() - suffix)};
}

}  // namespace

QString MarkupTextEdit::markupMimeType() {
    return QStringLiteral("application/x-kelto-markup");
}

MarkupTextEdit::MarkupTextEdit(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // The document says it changed once a whole edit is done (a drop's
    // removal and insertion, an input method's commit over a selection), so
    // the change is made again by the rules as the one it was.
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (!loading_ && !mending_) {
            changed();
        }
    });
}

void MarkupTextEdit::setHidesMarkup(bool hides) {
    hidesMarkup_ = hides;
    settled_ = rawText();
}

QString MarkupTextEdit::rawText() const {
    return document()->toRawText();
}

void MarkupTextEdit::changed() {
    if (hidesMarkup_) {
        const QString now = rawText();
        const HiddenMarkup::Edit made = HiddenMarkup::mend(settled_, now);
        if (made.text != now) {
            applyEdit(made);
            return;
        }
        // A star typed into a run of stars shows after the run's markers,
        // whichever star of the run it was: the caret goes after it, where
        // the next key continues.
        QTextCursor cursor = textCursor();
        if (!cursor.hasSelection() && cursor.position() < made.caret &&
            std::all_of(now.begin() + cursor.position(), now.begin() + made.caret,
                        [](QChar character) { return character == QLatin1Char('*'); })) {
            cursor.setPosition(made.caret);
            setTextCursor(cursor);
        }
    }
    settled_ = rawText();
    report();
}

void MarkupTextEdit::applyEdit(const HiddenMarkup::Edit& edit) {
    const QString now = rawText();
    // Only the stretch that differs is written, so that the rest of the
    // document, its formats and an input method's preedit stay.
    const qsizetype shorter = std::min(now.size(), edit.text.size());
    qsizetype prefix = 0;
    while (prefix < shorter && now[prefix] == edit.text[prefix]) {
        ++prefix;
    }
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           now[now.size() - 1 - suffix] == edit.text[edit.text.size() - 1 - suffix]) {
        ++suffix;
    }
    const bool nested = mending_;
    mending_ = true;
    QTextCursor cursor(document());
    cursor.setPosition(static_cast<int>(prefix));
    cursor.setPosition(static_cast<int>(now.size() - suffix), QTextCursor::KeepAnchor);
    cursor.insertText(edit.text.mid(prefix, edit.text.size() - suffix - prefix));
    cursor.setPosition(std::clamp(edit.caret, 0, static_cast<int>(edit.text.size())));
    setTextCursor(cursor);
    mending_ = nested;
    if (!nested) {
        settled_ = rawText();
        report();
    }
}

void MarkupTextEdit::bind(Reader read, Writer write) {
    read_ = std::move(read);
    write_ = std::move(write);
    setTextFromModel(read_ ? read_() : std::string());
}

std::string MarkupTextEdit::markupText() const {
    // `toPlainText` would also turn non-breaking spaces into plain ones and
    // store that change with the next keystroke.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text.toStdString();
}

void MarkupTextEdit::setTextFromModel(const std::string& text) {
    seen_ = text;
    const QString shown = QString::fromStdString(text);
    const std::string current = markupText();
    if (shown.toStdString() == current) {
        return;
    }
    // Held to the words around them: an agent's edit before the caret must
    // not leave the next letter typed inside a word it moved there, nor one
    // next to a selection make that letter replace the agent's words too.
    const QTextCursor cursor = textCursor();
    const TextSelection kept = selectionAfterChange(QString::fromStdString(current), shown,
                                                    {cursor.anchor(), cursor.position()});
    replaceText(shown, kept.anchor, kept.position);
}

void MarkupTextEdit::refresh() {
    if (!read_ || writing_) {
        return;
    }
    if (std::string now = read_(); now != seen_) {
        setTextFromModel(now);
    }
}

void MarkupTextEdit::toggleAccent() {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        return;
    }
    const std::string before = markupText();
    const auto [first, count] =
        markupSelectedClusters(before, cursor.selectionStart(), cursor.selectionEnd());
    const std::string after = Accent::toggle(before, first, count);
    if (after == before) {
        return;
    }
    const QString shown = QString::fromStdString(after);
    const auto [start, end] = markupChangedStretch(QString::fromStdString(before), shown);
    replaceText(shown, start, end);
    report();
}

double MarkupTextEdit::contentHeight() const {
    // The document's size holds its margins.
    return document()->size().height();
}

bool MarkupTextEdit::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        // Unaccepted, the override lets the window's Undo and Redo run;
        // QTextEdit would take them for its own (disabled) history.
        if (isHistoryKey(key)) {
            event->ignore();
            return true;
        }
        // Ctrl+B is the field's own while it has the focus.
        if (isAccentKey(key)) {
            event->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void MarkupTextEdit::keyPressEvent(QKeyEvent* event) {
    if (isAccentKey(*event)) {
        toggleAccent();
        event->accept();
        return;
    }
    if (isHistoryKey(*event)) {
        event->ignore();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

QMimeData* MarkupTextEdit::createMimeDataFromSelection() const {
    if (!hidesMarkup_) {
        return QTextEdit::createMimeDataFromSelection();
    }
    const QTextCursor cursor = textCursor();
    const QString text = rawText();
    auto data = std::make_unique<QMimeData>();
    // Another program gets the words as they show; ours get them with
    // their emphasis made whole, never with one marker of a pair.
    data->setText(HiddenMarkup::shown(text, cursor.selectionStart(), cursor.selectionEnd()));
    data->setData(
        markupMimeType(),
        HiddenMarkup::copied(text, cursor.selectionStart(), cursor.selectionEnd()).toUtf8());
    // Qt takes the data over.
    return data.release();
}

void MarkupTextEdit::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr || !(source->hasText() || source->hasFormat(markupMimeType()))) {
        return;
    }
    // Only the words: styled text from another program brings no fonts or
    // colours, and its Windows line ends become the stored line breaks.
    QString text = source->hasFormat(markupMimeType())
                       ? QString::fromUtf8(source->data(markupMimeType()))
                       : source->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!hidesMarkup_) {
        insertPlainText(text);
        return;
    }
    const QTextCursor cursor = textCursor();
    applyEdit(
        HiddenMarkup::replace(rawText(), cursor.selectionStart(), cursor.selectionEnd(), text));
}

void MarkupTextEdit::dropEvent(QDropEvent* event) {
    if (hidesMarkup_ && event->source() == viewport() && event->dropAction() == Qt::MoveAction &&
        textCursor().hasSelection()) {
        // Qt's drag state and drop caret end as if the drag had left.
        QDragLeaveEvent leave;
        QTextEdit::dragLeaveEvent(&leave);
        moveSelection(cursorForPosition(event->position().toPoint()).position());
        event->acceptProposedAction();
        return;
    }
    QTextEdit::dropEvent(event);
}

void MarkupTextEdit::moveSelection(int position) {
    const QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    if (start <= position && position <= end) {
        return;
    }
    const QString text = rawText();
    const QString moved = HiddenMarkup::copied(text, start, end);
    const HiddenMarkup::Edit erased = HiddenMarkup::erase(text, start, end);
    // What stood after the selection is as far from the end as before.
    const int landing = position < start
                            ? position
                            : static_cast<int>(erased.text.size() - (text.size() - position));
    applyEdit(HiddenMarkup::insert(erased.text, std::max(landing, erased.caret), moved));
}

void MarkupTextEdit::replaceText(const QString& text, int anchor, int position) {
    loading_ = true;
    setPlainText(text);
    loading_ = false;
    settled_ = rawText();
    const int last = static_cast<int>(text.size());
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp(anchor, 0, last));
    cursor.setPosition(std::clamp(position, 0, last), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void MarkupTextEdit::report() {
    if (!write_) {
        return;
    }
    std::string text = markupText();
    if (hidesMarkup_) {
        QString stored = HiddenMarkup::stored(rawText());
        stored.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        text = stored.toStdString();
    }
    if (read_ && text == read_()) {
        seen_ = text;
        return;
    }
    writing_ = true;
    write_(text);
    writing_ = false;
    seen_ = read_ ? read_() : text;
}

}  // namespace kelto::app
