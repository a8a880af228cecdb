#include "KeltoApp/Inspector/AddField.hpp"

#include <unicode/uchar.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <string>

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
    connect(field_, &QLineEdit::textChanged, this, &AddField::updateButton);
    connect(field_, &QLineEdit::returnPressed, this, &AddField::submit);
    connect(button_, &QPushButton::clicked, this, &AddField::submit);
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
    if (add_(entry.toStdString()) && alive) {
        field_->clear();
    }
}

QString AddField::trimmedEntry(const QString& text) {
    std::u32string codePoints;
    for (const uint codePoint : text.toUcs4()) {
        codePoints.push_back(static_cast<char32_t>(codePoint));
    }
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

void AddField::updateButton() {
    button_->setEnabled(!trimmedEntry(field_->text()).isEmpty());
}

}  // namespace kelto::app
