/*
 * Checks the drag helper that other tests can use on a graphics view: it is given points in the
 * scene and must press, move and release there. An item that fills the scene writes down what
 * reaches it.
 */
#include <gtest/gtest.h>

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <vector>

#include "KeltoApp/Support/PointerInput.hpp"

namespace kelto::testing {
namespace {

// An item that writes down where the pointer went while a button was held.
class DragRecorder final : public QGraphicsRectItem {
public:
    DragRecorder() : QGraphicsRectItem(0, 0, 400, 300) {}

    std::vector<QPointF> moves;
    std::vector<QPointF> releases;

protected:
    // Accepting the press makes this item the mouse grabber; without that the scene would send it
    // neither the moves nor the release.
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton) {
            moves.push_back(event->scenePos());
        }
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override {
        releases.push_back(event->scenePos());
    }
};

// The scene is scrolled so that its points and the viewport's differ.
TEST(PointerInput, ADragInTheSceneReachesItsPointsWithTheButtonHeld) {
    QGraphicsScene scene(0, 0, 400, 300);
    auto* recorder = new DragRecorder;
    scene.addItem(recorder);
    QGraphicsView view(&scene);
    view.resize(200, 150);
    view.show();
    view.centerOn(300, 200);
    // If both points were equal, a helper that mixed up the two coordinate systems would still
    // pass.
    ASSERT_NE(viewportPoint(view, QPointF(300, 200)), QPointF(300, 200));

    dragInScene(view, {QPointF(280, 190), QPointF(300, 200), QPointF(310, 215)});

    // The first point is only pressed, so it is no move; the last is both moved to and released
    // at.
    EXPECT_EQ(recorder->moves, (std::vector<QPointF>{QPointF(300, 200), QPointF(310, 215)}));
    EXPECT_EQ(recorder->releases, std::vector<QPointF>{QPointF(310, 215)});
}

}  // namespace
}  // namespace kelto::testing
