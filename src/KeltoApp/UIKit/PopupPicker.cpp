#include "KeltoApp/UIKit/PopupPicker.hpp"

#include <QPointer>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QWheelEvent>

namespace kelto::app {
namespace {

// Enough for a short entry ("Bold", "Base") to show whole.
constexpr int pickerMinimumLetters = 6;

}  // namespace

PopupPicker::PopupPicker(QWidget* parent) : QComboBox(parent) {
    // Sized to its entries, a font picker would be as wide as the longest
    // family installed and push its form past the inspector's pane.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(pickerMinimumLetters);
    // A combo box takes the focus from the wheel by default; a wheel turned
    // to scroll a form passes over pickers instead.
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QComboBox::activated, this, &PopupPicker::entryActivated);
}

void PopupPicker::addChoice(const QString& text, const QString& value, const QIcon& icon) {
    addItem(icon, text, value);
}

void PopupPicker::addHeader(const QString& text) {
    addItem(text);
    const int index = count() - 1;
    QFont bold = font();
    bold.setBold(true);
    setItemData(index, bold, Qt::FontRole);
    // QComboBox's own model is a QStandardItemModel.
    if (auto* items = qobject_cast<QStandardItemModel*>(model())) {
        items->item(index)->setFlags(Qt::NoItemFlags);
    }
}

void PopupPicker::addDivider() {
    insertSeparator(count());
}

void PopupPicker::addActionEntry(const QString& text, const QString& reservedValue, Action action) {
    addItem(text, reservedValue);
    actions_[reservedValue] = std::move(action);
}

void PopupPicker::paintEvent(QPaintEvent*) {
    // As QComboBox paints itself, with the shown entry cut to its field.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    int room = field.width();
    if (!option.currentIcon.isNull()) {
        room -= option.iconSize.width() + 4;  // the gap Qt's styles leave after the icon
    }
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, room);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void PopupPicker::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore();  // to the scroll area below
        return;
    }
    QComboBox::wheelEvent(event);
}

int PopupPicker::indexOfValue(const QString& value) const {
    for (int index = 0; index < count(); ++index) {
        const QVariant data = itemData(index);
        if (data.isValid() && data.toString() == value) {
            return index;
        }
    }
    return -1;
}

void PopupPicker::setModelValue(const QString& value) {
    modelValue_ = value;
    showModelValue();
}

void PopupPicker::showModelValue() {
    const int index = actions_.contains(modelValue_) ? -1 : indexOfValue(modelValue_);
    if (index != currentIndex()) {
        const QSignalBlocker quiet(this);
        setCurrentIndex(index);
    }
}

void PopupPicker::entryActivated(int index) {
    const QVariant data = itemData(index);
    if (!data.isValid()) {
        return;
    }
    const QString value = data.toString();
    const auto action = actions_.find(value);
    if (action == actions_.end()) {
        emit chosen(value);
        return;
    }
    // The entry is never a value: the model's shows at once. The action runs
    // once the combo box has finished reporting the click, because it may
    // ask in a dialog or rebuild the panel, this picker with it; the queued
    // call is dropped when the picker is gone by then.
    showModelValue();
    QMetaObject::invokeMethod(
        this,
        [this, run = action->second] {
            const QPointer<PopupPicker> alive(this);
            if (run) {
                run();
            }
            if (alive) {
                showModelValue();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace kelto::app
