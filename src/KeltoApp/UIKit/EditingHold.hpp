#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

#include "KeltoApp/Document/Runtime.hpp"

class QKeyEvent;
class QWidget;
class QWindow;

namespace kelto::app {

class ProjectModel;

// Holds following the agent while the user is in the middle of something in
// a window's editing panels, by one rule that sees the application's input
// rather than each control telling it, so that no control of the panels can
// be left out:
//
// - a text field of the panels holds from the first key that edits it until
//   the focus leaves the panels' controls: going on to the next field of
//   the same element is the same edit. The window going to the back keeps
//   the focus, and so the hold; so does the window's menu bar, which gives
//   the focus back to the field once its menu closes;
// - a click or a Tab that puts the caret into a text field of the panels
//   (a click also while the window is not active, as without a window
//   manager, which activates no window on a click) holds until the user
//   types there (the typing's hold takes over), the
//   focus leaves the field, or `caretPatience` seconds pass without a key
//   in it: clicking into a field and typing a moment later is the ordinary
//   way in, and the agent must not take the field away in between; a caret
//   left standing must not hold the follow for good;
// - a mouse button held down in the window holds until it is let go: a
//   slider or a knob being dragged, a button or a list row being clicked,
//   whose choice lands before the window may move. A drag-and-drop's own
//   loop takes the release: its drop, or the pointer moving with no button
//   down, ends the press instead;
// - a drag over the window holds until it drops or leaves, so that what it
//   is dropped on is what the user aimed at;
// - a dialog or pop-up that a control of the panels opens (the colour
//   dialog, a picker's list, a file chooser), and any pop-up of the window
//   (a menu), holds until it closes; its own controls count as the panels'.
//
// What ends the hold lets the model follow on the next turn of the loop,
// unless the user chose where to be meanwhile.
class EditingHold final : public QObject {
    Q_OBJECT

public:
    // How long a caret put into a field holds with no key pressed in it.
    static constexpr double caretPatience = 5.0;

    // `panels` is the widget whose descendants edit; the model and the
    // runtime, whose clock bounds the caret's hold, must outlive the hold.
    EditingHold(ProjectModel& model, QWidget& panels, Runtime& runtime);
    ~EditingHold() override;

    bool isHolding() const { return holding_; }

    // Whether a key pressed in a text field changes its text, as opposed to
    // moving the caret or the selection, copying or leaving the field.
    static bool edits(const QKeyEvent& key);

    // Whether the widget is a field the user types text into: a line, text or
    // plain text edit that is not read-only. Only such a field holds by typing.
    static bool isTextField(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void typed(QWidget& field);
    // The user put the caret into the field, or pressed a key there that
    // changed nothing: the field holds `caretPatience` seconds from now.
    void caretPlaced(QWidget& field);
    void caretEnded();
    void focusMoved(QWidget* from, QWidget* to);
    // Whether the focus going to `to` goes on with the typed edit.
    bool keepsTyping(const QWidget& to) const;
    void pressEnded();
    void dragEnded(bool dropped);
    bool isOurWindow(const QWindow& window) const;
    // A menu of the menu bar closed: Qt leaves the keyboard on the bar, where
    // the next letters would open menus instead of reaching the field.
    void returnFocusFromMenuBar();
    // Inside the panels, or inside a window a control of theirs opened.
    bool inPanels(const QWidget* widget) const;
    // Inside the panels' window, or inside a window opened from it.
    bool inWindow(const QWidget* widget) const;
    bool isOpened(const QWidget* window) const;
    void windowShown(QWidget& window);
    void engage();
    void update();

    ProjectModel& model_;
    QPointer<QWidget> panels_;
    Runtime& runtime_;
    // Where the typed edit's focus is now, and the window it was typed in:
    // a dialog's typing goes with the dialog.
    QPointer<QWidget> typedField_;
    QPointer<QWidget> typedWindow_;
    // The field the user put the caret into and has not typed in yet.
    QPointer<QWidget> caretField_;
    PendingCallHandle caretBound_;
    bool pressed_ = false;
    bool dragging_ = false;
    // A control of the panels is handling the user's input: a window shown
    // until the turn is over was opened by it.
    bool engaged_ = false;
    std::vector<QPointer<QWidget>> opened_;
    bool holding_ = false;
};

}  // namespace kelto::app
