#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QPainterPath>
#include <QRectF>
#include <functional>
#include <optional>
#include <string>

#include "KeltoApp/Canvas/BoardLoader.hpp"
#include "KeltoApp/Canvas/CanvasInteraction.hpp"

namespace kelto::app {

// The outline of a rounded board with continuous corners, as Qt draws it.
QPainterPath continuousOutline(const QRectF& rect, double radius);

// Draws a whole board (its background and every layer, each with its
// transform, fade and blend mode) in one paint, clipped to the board's
// rounded outline. The layers blend against the board alone, as in an
// export: they are composed in a buffer of their own first.
//
// The live board applies the gestures' live transforms and leaves out the
// element open in the inline editor; a still board (the outgoing board of a
// dissolve, the board held while the frame does not fit) draws the layout as
// it is, fitted into the item's rect.
class BoardItem final : public QGraphicsItem {
public:
    using Live = std::function<LiveTransform(const std::string& uid)>;

    BoardItem();

    // The board's place in the scene, in points.
    void setRect(const QRectF& rect);
    const QRectF& rect() const { return rect_; }
    void setCorner(double radius);
    void setBoard(std::optional<Board> board);
    const std::optional<Board>& board() const { return board_; }
    // Makes the board live: transforms from `live`, `editing` left out and
    // the placeholder where there is no background. Without it the board is
    // still.
    void setLive(Live live);
    void setEditing(std::optional<std::string> uid);
    // What a live board shows where its background cannot be drawn; none:
    // the placeholder, as while there is no board yet.
    void setStandIn(std::optional<QColor> color);
    // The opacity of the board's picture; its shadows stay.
    void setContentOpacity(double opacity);
    void setShadows(bool shadows);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void paintShadows(QPainter& painter, const QPainterPath& outline) const;
    void paintPicture(QPainter& painter, const QRectF& area, const QPalette& palette) const;

    QRectF rect_;
    double corner_ = 0;
    std::optional<Board> board_;
    Live live_;
    std::optional<std::string> editing_;
    std::optional<QColor> standIn_;
    double contentOpacity_ = 1;
    bool shadows_ = true;
};

}  // namespace kelto::app
