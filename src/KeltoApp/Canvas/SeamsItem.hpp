#pragma once

#include <QGraphicsItem>
#include <QSizeF>
#include <vector>

namespace kelto::app {

// Dashed white lines where the slides of a spread meet.
class SeamsItem final : public QGraphicsItem {
public:
    explicit SeamsItem(QGraphicsItem* parent = nullptr);

    // The board's size and the seams' x positions, in canvas points.
    void setSeams(QSizeF board, std::vector<double> xs);
    const std::vector<double>& seams() const { return xs_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QSizeF board_;
    std::vector<double> xs_;
};

}  // namespace kelto::app
