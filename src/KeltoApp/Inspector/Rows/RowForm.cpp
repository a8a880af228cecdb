/*
 * Wraps a two-column form layout in a widget for label and control rows. The field widget is the
 * key to its row: hiding a row and finding its label both go by it.
 */
#include "KeltoApp/Inspector/Rows/RowForm.hpp"

#include <QFormLayout>
#include <QLabel>

#include "KeltoApp/UIKit/DoubleSlider.hpp"

namespace kelto::app {
namespace {

// The row metrics of FormSection, so that a block sits in a section like the
// section's own rows.
constexpr int formLabelPixels = 12;
constexpr int formRowSpacing = 8;

}  // namespace

RowForm::RowForm(QWidget* parent) : QWidget(parent), form_(new QFormLayout(this)) {
    form_->setContentsMargins(0, 0, 0, 0);
    // Gives 16 between label and field, against 8 between rows.
    form_->setHorizontalSpacing(formRowSpacing * 2);
    form_->setVerticalSpacing(formRowSpacing);
    form_->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form_->setRowWrapPolicy(QFormLayout::DontWrapRows);
}

void RowForm::addRow(const QString& label, QWidget* field, const QString& help) {
    // Made without a parent: the layout hands the label to this widget when the row is added.
    auto* text = new QLabel(label);
    if (!help.isEmpty()) {
        text->setToolTip(help);
        field->setToolTip(help);
    }
    addRow(text, field);
}

void RowForm::addRow(QLabel* label, QWidget* field) {
    QFont small = label->font();
    small.setPixelSize(formLabelPixels);
    label->setFont(small);
    form_->addRow(label, field);
}

void RowForm::addRow(QWidget* wide) {
    form_->addRow(wide);
}

void RowForm::setRowVisible(QWidget* field, bool visible) {
    form_->setRowVisible(field, visible);
}

bool RowForm::isRowVisible(QWidget* field) const {
    // Asks about visibility relative to this form, so a shown row counts as visible even while the
    // form itself is hidden.
    return field != nullptr && field->isVisibleTo(this);
}

QLabel* RowForm::labelFor(QWidget* field) const {
    // Null for a row across the whole width, which has no label, and for a label that is not a
    // QLabel.
    return qobject_cast<QLabel*>(form_->labelForField(field));
}

DoubleSlider* RowForm::slider(double minimum, double maximum, QWidget* parent) {
    auto* slider = new DoubleSlider(parent);
    slider->setDoubleRange(minimum, maximum);
    return slider;
}

}  // namespace kelto::app
