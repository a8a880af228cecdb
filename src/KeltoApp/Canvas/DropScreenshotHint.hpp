#pragma once

#include <QGraphicsItem>
#include <functional>

namespace kelto::app {

// The invitation over a device without a screenshot: drop an image on the
// device or click here to choose one. While a file is dragged over the
// device it says the drop will be used. Its sizes are points at any zoom;
// it is centred on its parent, so it turns with the device.
class DropScreenshotHint final : public QGraphicsItem {
public:
    explicit DropScreenshotHint(std::function<void()> choose, QGraphicsItem* parent = nullptr);

    void setTargeted(bool targeted);
    bool targeted() const { return targeted_; }
    // The words shown: two lines at rest, one while targeted.
    QString text() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    std::function<void()> choose_;
    bool targeted_ = false;
};

}  // namespace kelto::app
