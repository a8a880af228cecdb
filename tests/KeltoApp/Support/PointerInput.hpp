#pragma once

#include <QGraphicsView>
#include <QMouseEvent>
#include <QPointF>
#include <QWidget>
#include <initializer_list>

// Mouse input built by hand. QTest::mouseMove sends a move with no button
// held, so a drag made of it never reaches a handler that checks the held
// buttons; these events carry the buttons a real drag carries.
namespace kelto::testing {

// Sends one mouse event to `widget` at `local` (the widget's own points).
// `button` is the button that changes (none for a move); `held` the buttons
// down once the event is handled.
void sendMouse(QWidget& widget, QEvent::Type type, QPointF local, Qt::MouseButton button,
               Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// A left-button drag through the points: a press at the first, a move to
// each of the others with the button held, a release at the last.
void drag(QWidget& widget, std::initializer_list<QPointF> points,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void click(QWidget& widget, QPointF local, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Turns the wheel by whole notches (positive: away from the user) over
// `local`, as the window system delivers it: to `widget` first, then to
// each parent in turn while they ignore it (Qt passes a wheel event on only
// when it comes from the window system, as this one claims to).
void turnWheel(QWidget& widget, QPointF local, int notches);

// The same at points of the view's scene, sent to its viewport as a user's
// pointer reaches it.
QPointF viewportPoint(const QGraphicsView& view, QPointF scenePoint);
void pressAt(QGraphicsView& view, QPointF scenePoint,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void moveTo(QGraphicsView& view, QPointF scenePoint,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void releaseAt(QGraphicsView& view, QPointF scenePoint,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void dragInScene(QGraphicsView& view, std::initializer_list<QPointF> scenePoints,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier);

}  // namespace kelto::testing
