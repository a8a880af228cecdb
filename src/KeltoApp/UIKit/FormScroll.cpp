#include "KeltoApp/UIKit/FormScroll.hpp"

#include <QVBoxLayout>

namespace kelto::app {
namespace {

constexpr int columnMargin = 12;
constexpr int spacingBetweenSections = 16;

}  // namespace

FormScroll::FormScroll(QWidget* parent)
    : QScrollArea(parent), column_(new QWidget), sections_(new QVBoxLayout(column_)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    sections_->setContentsMargins(columnMargin, columnMargin, columnMargin, columnMargin);
    sections_->setSpacing(spacingBetweenSections);
    sections_->addStretch();
    setWidget(column_);
}

void FormScroll::addSection(QWidget* section) {
    // Before the stretch that keeps the sections at the top.
    sections_->insertWidget(sections_->count() - 1, section);
}

}  // namespace kelto::app
