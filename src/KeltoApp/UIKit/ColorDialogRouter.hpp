#pragma once

#include <QColor>
#include <QColorDialog>
#include <QObject>
#include <QPointer>
#include <optional>

#include "KeltoApp/UIKit/ColorTarget.hpp"

class QLabel;
class QLineEdit;
class QWidget;

namespace kelto::app {

class ColorWell;

// The one colour dialog of a window, shared by all its colour wells. The
// dialog is Qt's own (native dialogs do not report live changes), non-modal
// and without an alpha channel: the editor stores opaque colours only.
//
// Its code field takes a code with or without "#", and without the white
// space around it (a copied code often ends in a line feed): six digits, or
// eight (whose alpha it leaves aside), are a colour as soon as they are
// typed or pasted; three (#RGB) once the code is entered with Return or the
// field is left, as they begin a longer code too. Any other code is refused
// when it is entered: the field shows the colour in effect again. What is
// no code at all is refused as it is typed or pasted. A refusal shows a
// note under the dialog's controls, until the next change the user makes.
//
// The dialog edits the target it was opened for until it closes: every
// change it reports goes to the well that shows that target at that moment,
// looked up by target among the window's wells, so a row rebuilt while the
// dialog is open keeps receiving. When the last well of the target goes
// away (its element or slide is no longer shown), the dialog closes; it
// never passes to another element's well, where the user's next pick would
// land on what they did not open it for. The check runs once the current
// turn of the event loop is over, so that a row rebuilt in that turn is
// found again.
class ColorDialogRouter final : public QObject {
    Q_OBJECT

public:
    // The router of the window that holds `widget`, made on first use as a
    // child of that window.
    static ColorDialogRouter& of(QWidget& widget);
    // The router of that window, when one was made.
    static ColorDialogRouter* existing(QWidget& widget);

    // Shows the dialog for the well's target at the well's colour (made
    // opaque), or brings it forward and retargets it when it is open. Opening
    // reports no colour.
    void open(ColorWell& well);

    // Called by a well whose colour changed: a dialog open on its target
    // shows the new colour (after an undo, say), again without a report.
    // A colour that came from the dialog itself is not shown again, and
    // while the user types in a field of the dialog it is shown once the
    // focus leaves that field, so that the code or number under the caret
    // is not rewritten.
    void wellShows(const ColorWell& well);
    // Called by a well that goes away or edits another target from now on.
    void wellLeaves(const ColorWell& well);

    const std::optional<ColorTarget>& target() const { return target_; }
    bool isOpen() const;
    // None until the dialog is first opened.
    QColorDialog* dialog() const { return dialog_; }

private:
    explicit ColorDialogRouter(QWidget& window);

    void deliver(const QColor& color);
    void checkTarget();
    void show(const QColor& color);
    ColorWell* wellShowing(const ColorTarget& target) const;
    // Replaces Qt's reading of the code field by ours.
    void takeCodeField();
    // The note that tells the user a code was refused.
    void addRefusalNote();
    void showRefusal(bool shown);
    void codeTyped(const QString& text);
    void codeEntered();
    // Picks the colour of a code's digits, leaving the code as the user
    // typed it.
    void pickCode(const QString& digits);
    void focusMoved(QWidget* from);

    QWidget& window_;
    QPointer<QColorDialog> dialog_;
    QPointer<QLineEdit> code_;
    QPointer<QLabel> refusal_;
    std::optional<ColorTarget> target_;
    bool checkPending_ = false;
    // A pick is on its way to the well: what the well shows meanwhile is
    // that pick, stored.
    bool delivering_ = false;
    // The user typed in the dialog's field that has the focus; a change of
    // the well meanwhile waits to be shown.
    bool typing_ = false;
    bool showPending_ = false;
};

}  // namespace kelto::app
