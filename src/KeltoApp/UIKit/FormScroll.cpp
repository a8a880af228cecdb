#include "KeltoApp/UIKit/FormScroll.hpp"

#include <QApplication>
#include <QResizeEvent>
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
    // A click on a spot of the column that takes no focus (a label, the
    // space between rows, a colour well) leaves the keys with the field the
    // user types in, as it does outside a scroll area; Tab still reaches
    // the column, for scrolling it by keys.
    setFocusPolicy(Qt::TabFocus);
    sections_->setContentsMargins(columnMargin, columnMargin, columnMargin, columnMargin);
    sections_->setSpacing(spacingBetweenSections);
    sections_->addStretch();
    // The scroll area watches the events of its widget already.
    setWidget(column_);
}

bool FormScroll::eventFilter(QObject* watched, QEvent* event) {
    // The scroll bars follow the new height first.
    const bool result = QScrollArea::eventFilter(watched, event);
    if (watched == column_ && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<const QResizeEvent*>(event);
        QWidget* focused = QApplication::focusWidget();
        // The column's layout has placed the sections by now: it takes the
        // resize before any filter.
        if (resize->size().height() != resize->oldSize().height() && focused != nullptr &&
            column_->isAncestorOf(focused)) {
            ensureWidgetVisible(focused, 0, columnMargin);
        }
    }
    return result;
}

void FormScroll::addSection(QWidget* section) {
    // Before the stretch that keeps the sections at the top.
    sections_->insertWidget(sections_->count() - 1, section);
}

}  // namespace kelto::app
