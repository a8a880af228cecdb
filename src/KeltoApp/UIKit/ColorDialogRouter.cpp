#include "KeltoApp/UIKit/ColorDialogRouter.hpp"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QValidator>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "KeltoApp/UIKit/ColorWell.hpp"

namespace kelto::app {
namespace {

QColor opaqueForDialog(QColor color) {
    if (!color.isValid()) {
        return QColor(Qt::black);
    }
    color.setAlphaF(1);
    return color;
}

bool isHexDigit(QChar character) {
    const char16_t code = character.unicode();
    return (code >= u'0' && code <= u'9') || (code >= u'a' && code <= u'f') ||
           (code >= u'A' && code <= u'F');
}

// The hex digits of a code as typed, with or without its "#" and the white
// space a copied code often brings along; none when anything else is in it,
// or more digits than a code has.
std::optional<QString> codeDigits(const QString& text) {
    const QString code = text.trimmed();
    QStringView digits(code);
    if (digits.startsWith(u'#')) {
        digits = digits.mid(1);
    }
    constexpr qsizetype longestCode = 8;
    if (digits.size() > longestCode) {
        return std::nullopt;
    }
    for (const QChar digit : digits) {
        if (!isHexDigit(digit)) {
            return std::nullopt;
        }
    }
    return digits.toString();
}

// The colour of a code's digits: RGB, RRGGBB, or RRGGBBAA, whose alpha the
// dialog leaves aside as it edits opaque colours.
std::optional<QColor> codeColor(const QString& digits) {
    QString rrggbb;
    switch (digits.size()) {
        case 3:
            for (const QChar digit : digits) {
                rrggbb += QString(2, digit);
            }
            break;
        case 6:
        case 8:
            rrggbb = digits.left(6);
            break;
        default:
            return std::nullopt;
    }
    return QColor::fromString(QStringLiteral("#") + rrggbb);
}

bool isCompleteWhileTyped(const QString& digits) {
    return digits.size() == 6 || digits.size() == 8;
}

// Lets into the code field only what may become a code, without the white
// space around it; a code of a length no colour has is refused when it is
// entered, the field then showing `shown`, the colour in effect. Whatever is
// refused, typed, pasted or entered, is told through `refused`.
class CodeValidator final : public QValidator {
public:
    CodeValidator(std::function<QString()> shown, std::function<void()> refused, QObject* parent)
        : QValidator(parent), shown_(std::move(shown)), refused_(std::move(refused)) {}

    State validate(QString& input, int& caret) const override {
        const std::optional<QString> digits = codeDigits(input);
        if (!digits) {
            refused_();
            return Invalid;
        }
        const QString code = input.trimmed();
        if (code != input) {
            const auto leading = static_cast<int>(input.indexOf(code));
            caret = std::clamp(caret - leading, 0, static_cast<int>(code.size()));
            input = code;
        }
        return codeColor(*digits) ? Acceptable : Intermediate;
    }

    void fixup(QString& input) const override {
        // A field emptied and left is no code offered.
        if (!input.trimmed().isEmpty()) {
            refused_();
        }
        input = shown_();
    }

private:
    std::function<QString()> shown_;
    std::function<void()> refused_;
};

// The dialog's field for the colour's code: its only line edit that is not
// a number box's.
QLineEdit* codeFieldOf(QColorDialog& dialog) {
    for (QLineEdit* field : dialog.findChildren<QLineEdit*>()) {
        if (qobject_cast<QAbstractSpinBox*>(field->parentWidget()) == nullptr) {
            return field;
        }
    }
    return nullptr;
}

}  // namespace

ColorDialogRouter::ColorDialogRouter(QWidget& window) : QObject(&window), window_(window) {
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* from, QWidget*) { focusMoved(from); });
}

ColorDialogRouter* ColorDialogRouter::existing(QWidget& widget) {
    return widget.window()->findChild<ColorDialogRouter*>(QString(), Qt::FindDirectChildrenOnly);
}

ColorDialogRouter& ColorDialogRouter::of(QWidget& widget) {
    if (ColorDialogRouter* router = existing(widget)) {
        return *router;
    }
    // Owned by the window, as a child.
    return *new ColorDialogRouter(*widget.window());
}

bool ColorDialogRouter::isOpen() const {
    return dialog_ && dialog_->isVisible();
}

void ColorDialogRouter::open(ColorWell& well) {
    if (!dialog_) {
        dialog_ = new QColorDialog(&window_);
        dialog_->setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::NoButtons);
        dialog_->setModal(false);
        connect(dialog_, &QColorDialog::currentColorChanged, this, &ColorDialogRouter::deliver);
        takeCodeField();
        addRefusalNote();
        for (QLineEdit* field : dialog_->findChildren<QLineEdit*>()) {
            connect(field, &QLineEdit::textEdited, this, [this] { typing_ = true; });
        }
    }
    target_ = well.target();
    typing_ = false;
    showPending_ = false;
    showRefusal(false);
    show(well.color());
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
}

void ColorDialogRouter::wellShows(const ColorWell& well) {
    // A colour the dialog reported comes back as the well's once stored.
    // Shown again, it would rewrite the dialog under the user's hands: the
    // code field under the caret after its first three digits ("#123" is
    // a colour), the hue a grey has lost.
    if (isOpen() && target_ == well.target() && !delivering_ &&
        opaqueForDialog(well.color()).rgb() != dialog_->currentColor().rgb()) {
        if (typing_) {
            showPending_ = true;
            return;
        }
        show(well.color());
    }
}

void ColorDialogRouter::focusMoved(QWidget* from) {
    if (!typing_ || !dialog_ || from == nullptr || !dialog_->isAncestorOf(from)) {
        return;
    }
    typing_ = false;
    if (!std::exchange(showPending_, false) || !isOpen() || !target_) {
        return;
    }
    if (const ColorWell* well = wellShowing(*target_)) {
        wellShows(*well);
    }
}

void ColorDialogRouter::takeCodeField() {
    code_ = codeFieldOf(*dialog_);
    if (!code_) {
        return;
    }
    // Qt's own reading takes "#123" for a colour while "#123456" is being
    // typed, and refuses a code without "#".
    disconnect(code_, &QLineEdit::textEdited, nullptr, nullptr);
    code_->setValidator(new CodeValidator(
        [dialog = dialog_] { return dialog ? dialog->currentColor().name() : QString(); },
        [this] { showRefusal(true); }, code_));
    connect(code_, &QLineEdit::textEdited, this, &ColorDialogRouter::codeTyped);
    connect(code_, &QLineEdit::editingFinished, this, &ColorDialogRouter::codeEntered);
}

void ColorDialogRouter::addRefusalNote() {
    auto* layout = qobject_cast<QBoxLayout*>(dialog_->layout());
    if (layout == nullptr) {
        return;
    }
    refusal_ = new QLabel(
        tr("That is not a colour code: type 3, 6 or 8 hex digits, as in #FF6B2C."), dialog_);
    refusal_->setObjectName(QStringLiteral("codeRefusal"));
    // The dialog keeps its size as the note comes and goes.
    QSizePolicy policy = refusal_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    refusal_->setSizePolicy(policy);
    refusal_->hide();
    layout->addWidget(refusal_);
}

void ColorDialogRouter::showRefusal(bool shown) {
    if (refusal_) {
        refusal_->setVisible(shown);
    }
}

void ColorDialogRouter::codeTyped(const QString& text) {
    showRefusal(false);
    // A shorter code may be the start of a longer one.
    const std::optional<QString> digits = codeDigits(text);
    if (digits && isCompleteWhileTyped(*digits)) {
        pickCode(*digits);
    }
}

void ColorDialogRouter::codeEntered() {
    if (!code_ || !dialog_) {
        return;
    }
    if (const std::optional<QString> digits = codeDigits(code_->text())) {
        pickCode(*digits);
    }
    const QSignalBlocker quiet(code_.data());
    code_->setText(dialog_->currentColor().name());
}

void ColorDialogRouter::pickCode(const QString& digits) {
    const std::optional<QColor> color = codeColor(digits);
    if (!color || !code_ || color->rgb() == dialog_->currentColor().rgb()) {
        return;
    }
    const QString typed = code_->text();
    const int caret = code_->cursorPosition();
    // Reports the colour, and writes the dialog's spelling of it into the
    // field: the user's stays while being typed.
    dialog_->setCurrentColor(*color);
    const QSignalBlocker quiet(code_.data());
    code_->setText(typed);
    code_->setCursorPosition(caret);
}

void ColorDialogRouter::wellLeaves(const ColorWell& well) {
    if (!isOpen() || target_ != well.target() || checkPending_) {
        return;
    }
    checkPending_ = true;
    QMetaObject::invokeMethod(this, &ColorDialogRouter::checkTarget, Qt::QueuedConnection);
}

void ColorDialogRouter::checkTarget() {
    checkPending_ = false;
    if (!isOpen() || !target_ || wellShowing(*target_) != nullptr) {
        return;
    }
    target_.reset();
    dialog_->hide();
}

void ColorDialogRouter::deliver(const QColor& color) {
    showRefusal(false);
    if (!target_) {
        return;
    }
    if (ColorWell* well = wellShowing(*target_)) {
        delivering_ = true;
        well->pick(color);
        delivering_ = false;
    }
}

void ColorDialogRouter::show(const QColor& color) {
    // Setting the dialog's colour makes it report that colour; the report
    // would come back as a pick and store a translucent colour made opaque.
    const QSignalBlocker quiet(dialog_.data());
    dialog_->setCurrentColor(opaqueForDialog(color));
}

ColorWell* ColorDialogRouter::wellShowing(const ColorTarget& target) const {
    ColorWell* found = nullptr;
    for (ColorWell* well : window_.findChildren<ColorWell*>()) {
        if (well->target() == target) {
            // A visible well wins over one in a hidden row.
            if (found == nullptr ||
                (!found->isVisibleTo(&window_) && well->isVisibleTo(&window_))) {
                found = well;
            }
        }
    }
    return found;
}

}  // namespace kelto::app
