/*
 * Turns gestures into Qt mouse and wheel events and delivers them straight to a widget, without
 * the real pointer. The widget functions take local points. The scene functions map scene points
 * to the view's viewport and send them there, since that is the widget where a graphics view
 * receives its mouse input.
 */
#include "KeltoApp/Support/PointerInput.hpp"

#include <QtTest/qtestspontaneevent.h>

#include <QCoreApplication>
#include <QWheelEvent>

namespace kelto::testing {

// `button` is the one that changed and `held` the state after the event: left and left for a
// press, none and left for a move, left and none for a release. Delivery is synchronous.
void sendMouse(QWidget& widget, QEvent::Type type, QPointF local, Qt::MouseButton button,
               Qt::MouseButtons held, Qt::KeyboardModifiers modifiers) {
    QMouseEvent event(type, local, widget.mapToGlobal(local), button, held, modifiers);
    QCoreApplication::sendEvent(&widget, &event);
}

// Points a, b, c give a press at a, moves to b and c, and a release at c. An empty list sends
// nothing, as there is no first point to read.
void drag(QWidget& widget, std::initializer_list<QPointF> points, Qt::KeyboardModifiers modifiers) {
    if (points.size() == 0) {
        return;
    }
    sendMouse(widget, QEvent::MouseButtonPress, *points.begin(), Qt::LeftButton, Qt::LeftButton,
              modifiers);
    for (auto point = points.begin() + 1; point != points.end(); ++point) {
        sendMouse(widget, QEvent::MouseMove, *point, Qt::NoButton, Qt::LeftButton, modifiers);
    }
    sendMouse(widget, QEvent::MouseButtonRelease, *(points.end() - 1), Qt::LeftButton, Qt::NoButton,
              modifiers);
}

void click(QWidget& widget, QPointF local, Qt::KeyboardModifiers modifiers) {
    // With one point the move loop has nothing to do, leaving a press and a release at the same
    // place.
    drag(widget, {local}, modifiers);
}

void turnWheel(QWidget& widget, QPointF local, int notches) {
    // Qt counts wheel angles in eighths of a degree, so a notch of 15 degrees is 120. Two notches
    // give 240, and a negative count turns the other way.
    constexpr int angleOfANotch = 120;
    QWheelEvent event(local, widget.mapToGlobal(local), QPoint(),
                      QPoint(0, angleOfANotch * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // As QTest does for its own input: sendEvent would clear the mark.
    QSpontaneKeyEvent::setSpontaneous(&event);
    QCoreApplication::instance()->notify(&widget, &event);
}

QPointF viewportPoint(const QGraphicsView& view, QPointF scenePoint) {
    // Mapped through the transform to keep fractions, which mapFromScene would round to whole
    // pixels.
    return view.viewportTransform().map(scenePoint);
}

void pressAt(QGraphicsView& view, QPointF scenePoint, Qt::KeyboardModifiers modifiers) {
    sendMouse(*view.viewport(), QEvent::MouseButtonPress, viewportPoint(view, scenePoint),
              Qt::LeftButton, Qt::LeftButton, modifiers);
}

void moveTo(QGraphicsView& view, QPointF scenePoint, Qt::KeyboardModifiers modifiers) {
    sendMouse(*view.viewport(), QEvent::MouseMove, viewportPoint(view, scenePoint), Qt::NoButton,
              Qt::LeftButton, modifiers);
}

void releaseAt(QGraphicsView& view, QPointF scenePoint, Qt::KeyboardModifiers modifiers) {
    sendMouse(*view.viewport(), QEvent::MouseButtonRelease, viewportPoint(view, scenePoint),
              Qt::LeftButton, Qt::NoButton, modifiers);
}

void dragInScene(QGraphicsView& view, std::initializer_list<QPointF> scenePoints,
                 Qt::KeyboardModifiers modifiers) {
    if (scenePoints.size() == 0) {
        return;
    }
    pressAt(view, *scenePoints.begin(), modifiers);
    for (auto point = scenePoints.begin() + 1; point != scenePoints.end(); ++point) {
        // Each point is mapped when its event is sent, so if the view scrolls or zooms during the
        // drag, later points still land on their scene positions.
        moveTo(view, *point, modifiers);
    }
    releaseAt(view, *(scenePoints.end() - 1), modifiers);
}

}  // namespace kelto::testing
