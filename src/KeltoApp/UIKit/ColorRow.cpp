/*
 * Lays out a reset button and a colour well side by side and turns their signals into calls of one
 * callback. The row changes nothing of its own on a pick or a reset: the owner's callback has to
 * lead to setValues, which refreshes the widgets and the copy that later picks are compared with.
 */
#include "KeltoApp/UIKit/ColorRow.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ColorWell.hpp"
#include "KeltoApp/UIKit/Icons.hpp"

namespace kelto::app {
namespace {

constexpr int controlSpacing = 8;

}  // namespace

ColorRow::ColorRow(ColorTarget target, SetAction set, QWidget* parent)
    : QWidget(parent),
      set_(std::move(set)),
      label_(new QLabel),
      well_(new ColorWell(std::move(target), this)),
      reset_(new QToolButton(this)) {
    reset_->setAutoRaise(true);
    reset_->setIcon(Icons::icon("arrow.uturn.backward"));
    reset_->setFocusPolicy(Qt::TabFocus);
    // Hidden while the colour is inherited, yet holding its place, so the
    // well does not jump when the colour becomes the object's own.
    QSizePolicy policy = reset_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    reset_->setSizePolicy(policy);
    reset_->setVisible(false);
    reset_->setEnabled(false);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(controlSpacing);
    layout->addStretch();
    layout->addWidget(reset_, 0, Qt::AlignVCenter);
    layout->addWidget(well_, 0, Qt::AlignVCenter);

    well_->setColor(qColor(values_.shown));
    connect(well_, &ColorWell::picked, this, &ColorRow::wellPicked);
    connect(reset_, &QToolButton::clicked, this, [this] {
        if (set_) {
            set_(std::nullopt);
        }
    });
}

// label_ is a QPointer: when the form was destroyed first and took the title along, it is null and
// the delete does nothing.
ColorRow::~ColorRow() {
    // The title lives in the form's label column, outside this widget.
    delete label_.data();
}

void ColorRow::setValues(const Values& values) {
    if (values.title != values_.title) {
        label_->setText(values.title);
    }
    if (values.shown != values_.shown) {
        well_->setColor(qColor(values.shown));
    }
    if (values.resetHelp != values_.resetHelp) {
        reset_->setToolTip(values.resetHelp);
    }
    reset_->setVisible(values.isCustom);
    reset_->setEnabled(values.isCustom);
    // Stored last, as the checks above compare with the values shown so far.
    values_ = values;
}

void ColorRow::wellPicked(const QColor& color) {
    const RGBColor picked = rgbColor(color);
    // values_.shown is still the colour from before the pick, as only setValues changes it; with
    // an empty callback the pick is dropped.
    if (picked.hex() == values_.shown.hex() || !set_) {
        return;
    }
    set_(picked);
}

}  // namespace kelto::app
