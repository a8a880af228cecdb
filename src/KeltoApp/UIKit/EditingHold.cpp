#include "KeltoApp/UIKit/EditingHold.hpp"

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {
namespace {

// The windows that take the user's input for a while: not tool tips or
// splash screens, which only show.
bool isUsersWindow(const QWidget& window) {
    switch (window.windowType()) {
        case Qt::Dialog:
        case Qt::Sheet:
        case Qt::Popup:
        case Qt::Tool:
            return true;
        default:
            return false;
    }
}

}  // namespace

EditingHold::EditingHold(ProjectModel& model, QWidget& panels, Runtime& runtime)
    : model_(model), panels_(&panels), runtime_(runtime) {
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &EditingHold::focusMoved);
}

EditingHold::~EditingHold() {
    qApp->removeEventFilter(this);
    if (holding_) {
        model_.setUserEdit(ProjectModel::UserEdit::formField, false);
    }
}

bool EditingHold::isTextField(const QWidget* widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        return !line->isReadOnly();
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) {
        return !text->isReadOnly();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !plain->isReadOnly();
    }
    return false;
}

bool EditingHold::edits(const QKeyEvent& key) {
    for (const QKeySequence::StandardKey change :
         {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Delete,
          QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
          QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine,
          QKeySequence::InsertParagraphSeparator, QKeySequence::InsertLineSeparator}) {
        if (key.matches(change)) {
            return true;
        }
    }
    switch (key.key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return true;
        default:
            break;
    }
    // Shortcuts (select all, copy, the window's undo) carry control
    // characters or a command modifier.
    if (key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
        return false;
    }
    const QString text = key.text();
    return !text.isEmpty() && text.front().isPrint();
}

bool EditingHold::eventFilter(QObject* watched, QEvent* event) {
    // The system tells a window, not a widget, that a drag left it or ended
    // in it: a widget that refused the drag hears of it no more, and a drag
    // whose source no widget knows (a test's, a drop from a program that
    // ended its drag) would otherwise hold on.
    if (auto* window = qobject_cast<QWindow*>(watched)) {
        if ((event->type() == QEvent::DragLeave || event->type() == QEvent::Drop) &&
            isOurWindow(*window)) {
            dragEnded(event->type() == QEvent::Drop);
        }
        return false;
    }
    // Input reaches a widget after its window; only the widget tells where.
    if (!watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (inWindow(widget)) {
                pressed_ = true;
                if (inPanels(widget)) {
                    engage();
                }
                update();
            }
            break;
        case QEvent::MouseButtonRelease:
            if (pressed_ && static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
                if (inPanels(widget)) {
                    engage();
                    // A click into the field that has the focus already puts
                    // its caret anew: no focus event says so. Nor does a
                    // click into a window that is not active (no window
                    // manager activates it first): the field becomes the
                    // window's focus at the press, and the application's
                    // only once the window is activated, for another reason.
                    QWidget* focus = widget->window()->focusWidget();
                    if (focus != nullptr && isTextField(focus) &&
                        (focus == widget || focus->isAncestorOf(widget))) {
                        caretPlaced(*focus);
                    }
                }
                pressEnded();
            }
            break;
        case QEvent::MouseMove:
            // Only a drag-and-drop's loop, which took the release, lets the
            // pointer move with no button down while a press holds.
            if (pressed_ && static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
                pressEnded();
            }
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
            if (!dragging_ && inWindow(widget)) {
                dragging_ = true;
                update();
            }
            break;
        case QEvent::DragLeave:
        case QEvent::Drop:
            // A drag going from one widget to the next leaves one and enters
            // the other in the same turn, before the model may follow.
            if (inWindow(widget)) {
                dragEnded(event->type() == QEvent::Drop);
            }
            break;
        case QEvent::FocusIn:
            switch (static_cast<QFocusEvent*>(event)->reason()) {
                case Qt::MouseFocusReason:
                case Qt::TabFocusReason:
                case Qt::BacktabFocusReason:
                    if (inPanels(widget) && isTextField(widget)) {
                        caretPlaced(*widget);
                    }
                    break;
                default:
                    break;
            }
            break;
        case QEvent::KeyPress:
            if (inPanels(widget)) {
                engage();
                if (isTextField(widget) && edits(*static_cast<QKeyEvent*>(event))) {
                    typed(*widget);
                } else if (widget == caretField_) {
                    caretPlaced(*widget);
                }
            }
            break;
        case QEvent::InputMethod:
            if (inPanels(widget) && isTextField(widget)) {
                if (!static_cast<QInputMethodEvent*>(event)->commitString().isEmpty()) {
                    typed(*widget);
                } else if (widget == caretField_) {
                    // Composing a character is typing that has not landed yet.
                    caretPlaced(*widget);
                }
            }
            break;
        case QEvent::Show:
            if (widget->isWindow()) {
                windowShown(*widget);
            }
            break;
        case QEvent::Hide:
            if (widget->isWindow()) {
                std::erase_if(opened_, [&](const QPointer<QWidget>& window) {
                    return window.isNull() || window.data() == widget;
                });
                if ((typedField_ || caretField_) && qobject_cast<QMenu*>(widget) != nullptr) {
                    // The bar takes the focus after the menu has gone.
                    QMetaObject::invokeMethod(
                        this, [this] { returnFocusFromMenuBar(); }, Qt::QueuedConnection);
                }
                update();
            }
            break;
        default:
            break;
    }
    return false;
}

void EditingHold::windowShown(QWidget& window) {
    if (!panels_ || &window == panels_->window() || !isUsersWindow(window)) {
        return;
    }
    // A pop-up is a choice the user is making, wherever in the window it
    // opened; a dialog edits for the panels when one of their controls
    // opened it.
    const bool popupOfWindow = window.windowType() == Qt::Popup && inWindow(&window);
    if (!engaged_ && !popupOfWindow) {
        return;
    }
    if (!isOpened(&window)) {
        opened_.emplace_back(&window);
        connect(&window, &QObject::destroyed, this, &EditingHold::update, Qt::UniqueConnection);
    }
    update();
}

void EditingHold::typed(QWidget& field) {
    // Typing in a dialog after the panels' own fields is still their edit.
    if (typedWindow_.isNull() || !panels_ || typedWindow_ != panels_->window()) {
        typedWindow_ = field.window();
    }
    typedField_ = &field;
    caretField_ = nullptr;
    caretBound_.reset();
    update();
}

void EditingHold::caretPlaced(QWidget& field) {
    caretField_ = &field;
    caretBound_ = runtime_.after(caretPatience, [this] { caretEnded(); });
    update();
}

void EditingHold::caretEnded() {
    caretField_ = nullptr;
    caretBound_.reset();
    update();
}

void EditingHold::focusMoved(QWidget*, QWidget* to) {
    // The window going to the back, its menu bar or a pop-up of it takes the
    // focus for a while and gives it back to the field.
    if (caretField_ && to != caretField_) {
        const bool lends = to == nullptr ? !caretField_->isActiveWindow()
                                         : qobject_cast<QMenuBar*>(to) != nullptr ||
                                               to->window()->windowType() == Qt::Popup;
        if (!lends) {
            caretEnded();
        }
    }
    if (!typedField_ || to == typedField_) {
        return;
    }
    if (to == nullptr && !typedField_->isActiveWindow()) {
        return;
    }
    if (to != nullptr && keepsTyping(*to)) {
        // The bar and a pop-up give the focus back to the field, which stays
        // the one typed in.
        if (qobject_cast<QMenuBar*>(to) == nullptr && to->window()->windowType() != Qt::Popup) {
            typedField_ = to;
        }
        return;
    }
    typedField_ = nullptr;
    typedWindow_ = nullptr;
    update();
}

bool EditingHold::keepsTyping(const QWidget& to) const {
    if (!panels_ || !typedWindow_) {
        return false;
    }
    if (qobject_cast<const QMenuBar*>(&to) != nullptr) {
        return to.window() == panels_->window();
    }
    if (!inPanels(&to)) {
        return false;
    }
    return typedWindow_ == panels_->window() || typedWindow_ == to.window();
}

void EditingHold::returnFocusFromMenuBar() {
    QWidget* field = typedField_ ? typedField_.data() : caretField_.data();
    if (field == nullptr || !field->isVisible() || QApplication::activePopupWidget() != nullptr) {
        return;
    }
    const QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<const QMenuBar*>(focus) != nullptr && focus->window() == field->window()) {
        field->setFocus(Qt::MenuBarFocusReason);
    }
}

void EditingHold::pressEnded() {
    pressed_ = false;
    update();
}

bool EditingHold::inPanels(const QWidget* widget) const {
    if (!panels_ || widget == nullptr) {
        return false;
    }
    if (widget == panels_ || panels_->isAncestorOf(widget)) {
        return true;
    }
    return isOpened(widget->window());
}

bool EditingHold::isOpened(const QWidget* window) const {
    return std::ranges::any_of(
        opened_, [&](const QPointer<QWidget>& opened) { return opened.data() == window; });
}

bool EditingHold::inWindow(const QWidget* widget) const {
    if (!panels_) {
        return false;
    }
    const QWidget* window = panels_->window();
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (at == window || isOpened(at)) {
            return true;
        }
    }
    return false;
}

bool EditingHold::isOurWindow(const QWindow& window) const {
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [&](const QWidget* top) {
        return top->windowHandle() == &window && inWindow(top);
    });
}

// A drop anywhere, or a drag given up once the button is up, has taken the
// release of the press that began it.
void EditingHold::dragEnded(bool dropped) {
    dragging_ = false;
    if (dropped || QGuiApplication::mouseButtons() == Qt::NoButton) {
        pressed_ = false;
    }
    update();
}

// Until the input being handled is over: a dialog opened by a click is
// shown while its release is handled, after the filter saw it.
void EditingHold::engage() {
    if (std::exchange(engaged_, true)) {
        return;
    }
    QMetaObject::invokeMethod(
        this, [this] { engaged_ = false; }, Qt::QueuedConnection);
}

void EditingHold::update() {
    std::erase_if(opened_, [](const QPointer<QWidget>& window) {
        return window.isNull() || !window->isVisible();
    });
    // A field typed in holds while its window is up, also in the back; a
    // dialog's field goes with the dialog.
    const bool typed = typedField_ && typedWindow_ && typedWindow_->isVisible();
    const bool caret = caretField_ && caretField_->isVisible();
    const bool holding = typed || caret || pressed_ || dragging_ || !opened_.empty();
    if (std::exchange(holding_, holding) != holding) {
        model_.setUserEdit(ProjectModel::UserEdit::formField, holding);
    }
}

}  // namespace kelto::app
