/*
 * Collects one typed entry and hands it to the callback given at construction. Return and the
 * button both lead to submit, which trims the text, calls the callback and empties the field if
 * the entry was accepted. The same trimming decides after a text change whether the button is
 * enabled, so the button and submit agree on what counts as empty.
 */
#include "KeltoApp/Inspector/AddField.hpp"

#include <unicode/uchar.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <string>

#include "KeltoApp/UIKit/HistoryKeys.hpp"

namespace kelto::app {
namespace {

constexpr int addFieldSpacing = 6;

bool isBlank(char32_t codePoint) {
    return u_isblank(static_cast<UChar32>(codePoint)) != 0;
}

}  // namespace

AddField::AddField(const QString& placeholder, AddAction add, QWidget* parent)
    : QWidget(parent), add_(std::move(add)), field_(new QLineEdit), button_(new QPushButton) {
    field_->setPlaceholderText(placeholder);
    field_->setAccessibleName(placeholder);
    button_->setText(tr("Add"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(addFieldSpacing);
    layout->addWidget(field_, 1);
    layout->addWidget(button_);
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textChanged, this, &AddField::updateButton);
    connect(field_, &QLineEdit::returnPressed, this, &AddField::submit);
    connect(button_, &QPushButton::clicked, this, &AddField::submit);
    // The empty field has emitted no textChanged yet, so this call is what disables the button at
    // first.
    updateButton();
}

void AddField::submit() {
    const QString entry = trimmedEntry(field_->text());
    if (entry.isEmpty() || !add_) {
        return;
    }
    // Adding publishes a new project; a view that rebuilds on it may take
    // this field with it.
    const QPointer<AddField> alive(this);
    // The callback runs first and the pointer is tested after it, since the call itself may delete
    // this widget. Clearing emits textChanged, which disables the button again.
    if (add_(entry.toStdString()) && alive) {
        field_->clear();
    }
}

QString AddField::trimmedEntry(const QString& text) {
    std::u32string codePoints;
    for (const uint codePoint : text.toUcs4()) {
        codePoints.push_back(static_cast<char32_t>(codePoint));
    }
    // Closes in from both ends, so blanks inside the entry stay. With blanks alone, begin reaches
    // end and the result is empty.
    std::size_t begin = 0;
    std::size_t end = codePoints.size();
    while (begin < end && isBlank(codePoints[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(codePoints[end - 1])) {
        --end;
    }
    return QString::fromUcs4(codePoints.data() + begin, static_cast<qsizetype>(end - begin));
}

bool AddField::eventFilter(QObject* watched, QEvent* event) {
    // Unaccepted, the override lets the window's Undo and Redo run; the
    // line edit would take them for its own history of the typed entry.
    const bool key = event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress;
    if (watched == field_ && key && isHistoryKey(static_cast<const QKeyEvent&>(*event))) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AddField::updateButton() {
    button_->setEnabled(!trimmedEntry(field_->text()).isEmpty());
}

}  // namespace kelto::app
