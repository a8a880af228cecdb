#pragma once

#include <QWidget>
#include <vector>

#include "KeltoApp/Canvas/StageGeometry.hpp"

namespace kelto::app {

class ModelBridge;

// The numbers under a spread's board, one centred under each of its
// slides: the slide's position in the whole set, the shown one in magenta.
// A click selects that slide.
class NumberRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr double cellWidth = 22;

    explicit NumberRow(ModelBridge& bridge, QWidget* parent = nullptr);

    void setCells(std::vector<StageGeometry::NumberCell> cells);
    const std::vector<StageGeometry::NumberCell>& cells() const { return cells_; }
    // The centre of a cell's capsule.
    QPointF cellCentre(std::size_t index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF capsule(std::size_t index) const;

    ModelBridge& bridge_;
    std::vector<StageGeometry::NumberCell> cells_;
};

}  // namespace kelto::app
