/*
 * Draws a row of slide numbers in equal slots and turns a left click on one into a selection in
 * the model. Painting and hit testing both go through capsule, so what is drawn is what can be
 * clicked. The highlight comes from the isShown flag of the cells, so it moves only when setCells
 * brings new ones.
 */
#include "KeltoApp/Canvas/NumberRow.hpp"

#include <QFont>
#include <QMouseEvent>
#include <QPainter>

#include "KeltoApp/Canvas/BoardItem.hpp"
#include "KeltoApp/Canvas/CanvasFont.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {

NumberRow::NumberRow(ModelBridge& bridge, QWidget* parent) : QWidget(parent), bridge_(bridge) {
    setObjectName(QStringLiteral("numberRow"));
    setCursor(Qt::PointingHandCursor);
}

void NumberRow::setCells(std::vector<StageGeometry::NumberCell> cells) {
    cells_ = std::move(cells);
    update();
}

// Slots share the width evenly: three cells in 300 give slots of 100, so the capsule at index 1 is
// centred at 150 and spans 139 to 161.
QRectF NumberRow::capsule(std::size_t index) const {
    const double slot = cells_.empty() ? 0 : width() / static_cast<double>(cells_.size());
    const double centre = slot * (static_cast<double>(index) + 0.5);
    return {centre - cellWidth / 2, 0, cellWidth, StageGeometry::rowHeight};
}

QPointF NumberRow::cellCentre(std::size_t index) const {
    return capsule(index).center();
}

void NumberRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(canvasFont(11, QFont::DemiBold));
    for (std::size_t index = 0; index < cells_.size(); ++index) {
        const QRectF cell = capsule(index);
        if (cells_[index].isShown) {
            painter.fillPath(continuousOutline(cell, cell.height() / 2),
                             Brand::magenta().resolved(palette()));
            painter.setPen(Qt::white);
        } else {
            painter.setPen(Brand::ink2().resolved(palette()));
        }
        painter.drawText(cell, Qt::AlignCenter, QString::number(cells_[index].number));
    }
}

void NumberRow::mouseReleaseEvent(QMouseEvent* event) {
    const double slot = cells_.empty() ? 0 : width() / static_cast<double>(cells_.size());
    // No cells or no width leaves a slot of 0, which must not reach the division below.
    if (slot <= 0 || event->button() != Qt::LeftButton) {
        return;
    }
    // A release can land left of the widget after a drag; the negative value is raised to 0 before
    // the unsigned cast.
    const auto index = static_cast<std::size_t>(std::max(0.0, event->position().x() / slot));
    // The slot only names the candidate: a release between two capsules, or above or below them,
    // selects nothing.
    if (index < cells_.size() && capsule(index).contains(event->position())) {
        bridge_.model().setSelection(cells_[index].slideID);
    }
}

}  // namespace kelto::app
