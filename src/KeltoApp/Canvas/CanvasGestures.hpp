#pragma once

#include <QKeyEvent>
#include <QPointF>

namespace kelto::app {

class EditorCanvas;

// The ends of the canvas's gestures: each turns the canvas's interaction into
// one model edit, and keeps it as pending so that the element keeps its new
// look until its new layer arrives. An end that finds no interaction of its
// kind edits nothing.
namespace CanvasGestures {

// "Move <label>". A hand move back to where it started edits nothing; a
// scripted one (`evenInPlace`) still writes its placement.
void endMove(EditorCanvas& canvas, bool evenInPlace = false);
// "Resize <label>", unless the factor is too near 1 to be meant.
void endScale(EditorCanvas& canvas);
// "Rotate <label>".
void endRotate(EditorCanvas& canvas);

// Moves the selected element by an arrow key, 2 board pixels or 20 with
// Shift, as "Nudge <label>" steps that merge while the key repeats. False,
// and nothing changes, without a selected element on the shown board.
bool nudge(EditorCanvas& canvas, const QKeyEvent& event);
// A click on the empty board at `at` (canvas points): closes the inline
// editor, deselects, and selects the slide of a spread under the click.
void tapBackground(EditorCanvas& canvas, QPointF at);

}  // namespace CanvasGestures

}  // namespace kelto::app
