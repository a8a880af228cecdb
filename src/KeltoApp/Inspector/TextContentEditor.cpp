/*
 * Edits the words of one text element and shows whether they belong to every look or to the shown
 * one. Neither widget keeps the element itself: both hold a function that fetches its current
 * layout, and ask it anew at each refresh, edit and menu choice, so that once the element has gone
 * these do nothing. Edits go from the field through its binding into the model; refresh() reads
 * them back. Focus requests take another path, by the bridge's signal or found waiting at
 * construction, and are held until the field is shown.
 */
#include "KeltoApp/Inspector/TextContentEditor.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include "KeltoApp/Document/DisplayNames.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Inspector/LookChoices.hpp"
#include "KeltoApp/Inspector/SecondaryLabel.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/Icons.hpp"
#include "KeltoApp/UIKit/MarkupTextEdit.hpp"
#include "KeltoApp/UIKit/MenuButton.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {
namespace {

constexpr int textEditorMinimumHeight = 58;
constexpr int textEditorMaximumHeight = 120;
constexpr int textEditorFontPixels = 13;
constexpr int textEditorChipDot = 7;
constexpr double textEditorFocusedBorderAlpha = 0.7;

// The pixmap has 14 by 14 pixels for a dot of 7, with a device pixel ratio of 2. The painter works
// in the larger units, so an ellipse of 7 by 7 fills it and stays sharp on dense screens.
QIcon textChipDot(const QColor& color) {
    QPixmap dot(textEditorChipDot * 2, textEditorChipDot * 2);
    dot.setDevicePixelRatio(2);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, textEditorChipDot, textEditorChipDot));
    return QIcon(dot);
}

// All scopes but the shared one have the same face, "This look", so the tooltip is what tells them
// apart. The switch has no default, which lets a compiler warn when a scope is added without a
// text.
QString textChipHelp(LookTextScope scope) {
    switch (scope) {
        case LookTextScope::shared:
            return QObject::tr(
                "Every look shows this text, so a fix here changes it in all of them. To test "
                "other words, change it in this look only.");
        case LookTextScope::own:
            return QObject::tr(
                "This look has its own text here, in every language; edits don't reach the "
                "other looks.");
        case LookTextScope::onlyHere:
            return QObject::tr("Only this look has this text.");
        case LookTextScope::locked:
            return QObject::tr(
                "This look orders its slides its own way, so it keeps its own copy of every "
                "text: fixes made in other looks don't reach it.");
    }
    return {};
}

}  // namespace

LookTextChip::LookTextChip(ModelBridge& bridge, ElementSource element, QWidget* parent)
    : QWidget(parent), bridge_(bridge), element_(std::move(element)), face_(new MenuButton) {
    setObjectName(QStringLiteral("lookTextChip"));
    face_->setObjectName(QStringLiteral("lookTextChipFace"));
    QFont caption = face_->font();
    caption.setPixelSize(SecondaryLabel::captionPixels);
    face_->setFont(caption);
    // The dot at its own size: a tool button would scale it up to its icons'.
    face_->setIconSize(QSize(textEditorChipDot, textEditorChipDot));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(face_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

// Rebuilds the whole chip on each call. The old menu entries go before the early return, so a
// hidden chip keeps no action for a text that has lost its scope.
void LookTextChip::refresh() {
    const std::optional<ElementLayout> element = element_();
    const std::optional<LookTextScope> found =
        element ? bridge_.model().textScope(*element) : std::nullopt;
    setVisible(found.has_value());
    // The action being triggered may be what brought us here: it goes once
    // its signal is over.
    for (QAction* action : face_->buttonMenu().actions()) {
        // actions() hands out a copy of the list, so removing from the menu doesn't disturb the
        // loop. removeAction() only detaches the action, hence the deleteLater() after it.
        face_->buttonMenu().removeAction(action);
        action->deleteLater();
    }
    if (!found) {
        return;
    }
    const LookTextScope scope = found.value_or(LookTextScope::shared);
    const bool shared = scope == LookTextScope::shared;
    face_->setText(shared ? tr("All looks") : tr("This look"));
    face_->setIcon(textChipDot((shared ? Brand::cyan() : Brand::magenta()).resolved(palette())));
    setToolTip(textChipHelp(scope));
    face_->setToolTip(toolTip());

    // Only a shared text and the look's own copy can move; the others have
    // the face alone.
    const std::vector<LookChoices::ChipAction> actions = LookChoices::textChipActions();
    // The actions are told apart by position: entry 0 is offered for a shared text, entry 1 for
    // the look's own copy. Another order in the list would swap the two moves, and a shorter list
    // would make at() throw.
    std::optional<LookChoices::ChipAction> offered;
    if (scope == LookTextScope::shared) {
        offered = actions.at(0);
    } else if (scope == LookTextScope::own) {
        offered = actions.at(1);
    }
    face_->setPopupMode(offered ? QToolButton::InstantPopup : QToolButton::DelayedPopup);
    face_->setEnabled(true);
    if (offered) {
        // The function is copied into the closure because the list it comes from ends with this
        // call. The element is fetched again when the entry is chosen, as it may have changed or
        // gone since the menu was built.
        face_->buttonMenu().addAction(offered->title, this, [this, run = offered->run] {
            if (const std::optional<ElementLayout> current = element_()) {
                run(bridge_.model(), *current);
            }
        });
    }
}

void LookTextChip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        refresh();
    }
    QWidget::changeEvent(event);
}

// element_ is declared before chip_ in the class, so it already holds the function when the chip
// gets its copy. The parameter has been moved from by then and must not be used; reordering those
// members would break this.
TextContentEditor::TextContentEditor(ModelBridge& bridge, ElementSource element, QWidget* parent)
    : QWidget(parent),
      bridge_(bridge),
      element_(std::move(element)),
      field_(new MarkupTextEdit),
      accent_(new QToolButton),
      chip_(new LookTextChip(bridge, element_)),
      language_(new SecondaryLabel) {
    setObjectName(QStringLiteral("textContentEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    field_->setObjectName(QStringLiteral("textContent"));
    QFont font = field_->font();
    font.setPixelSize(textEditorFontPixels);
    field_->setFont(font);
    field_->setMinimumHeight(textEditorMinimumHeight);
    field_->setMaximumHeight(textEditorMaximumHeight);
    field_->document()->setDocumentMargin(4);
    field_->installEventFilter(this);
    // The field reads and writes through these two functions. A missing element, or a text the
    // model doesn't have, reads as an empty string, and an edit made once the element has gone is
    // dropped.
    field_->bind(
        [this] {
            const std::optional<ElementLayout> current = element_();
            return current ? bridge_.model().text(*current).value_or(std::string()) : std::string();
        },
        [this](const std::string& text) {
            if (const std::optional<ElementLayout> current = element_()) {
                bridge_.model().setText(*current, text);
            }
        });
    column->addWidget(field_);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    accent_->setObjectName(QStringLiteral("accentButton"));
    accent_->setText(tr("Accent"));
    accent_->setIcon(Icons::icon("highlighter"));
    accent_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    accent_->setToolTip(tr("Color the selected words with the accent (Ctrl+B)"));
    // A click must leave the field its selection. Ctrl+B is the field's own
    // key, so it reaches the toggle only while the field has the focus.
    accent_->setFocusPolicy(Qt::NoFocus);
    connect(accent_, &QToolButton::clicked, field_, &MarkupTextEdit::toggleAccent);
    language_->setObjectName(QStringLiteral("textLanguage"));
    // The caption gives way to the toggle and the chip in a narrow pane.
    language_->setElided(true);
    language_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(accent_);
    row->addStretch(1);
    row->addWidget(chip_);
    row->addWidget(language_);
    column->addLayout(row);

    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field changed) {
        if (changed == Field::textFocusRequest) {
            takeRequestedFocus();
        }
    });
    applyBorder();
    refresh();
    // A request made before this editor existed sends it no signal, so it is looked for once here,
    // after the field has its text.
    takeRequestedFocus();
}

void TextContentEditor::refresh() {
    field_->refresh();
    chip_->refresh();
    const QString language = QString::fromStdString(localeDisplayName(bridge_.model().locale()));
    language_->setText(language);
    language_->setToolTip(language);
}

QColor TextContentEditor::borderColor() const {
    if (field_->hasFocus()) {
        QColor magenta = Brand::magenta().resolved(palette());
        magenta.setAlphaF(textEditorFocusedBorderAlpha);
        return magenta;
    }
    return Brand::rule().resolved(palette());
}

bool TextContentEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        applyBorder();
    }
    // The flag is cleared before the focus is set, so a request is honoured at one showing only:
    // hiding and showing the field later doesn't pull the focus back.
    if (watched == field_ && event->type() == QEvent::Show && focusPending_) {
        focusPending_ = false;
        field_->setFocus(Qt::OtherFocusReason);
    }
    return QWidget::eventFilter(watched, event);
}

void TextContentEditor::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        applyBorder();
    }
    QWidget::changeEvent(event);
}

// The sheet has the border's colour written in as numbers, red, green and blue from 0 to 255 and
// alpha from 0 to 1, so it must be rebuilt whenever the focus or the palette changes.
void TextContentEditor::applyBorder() {
    const QColor border = borderColor();
    field_->setStyleSheet(QStringLiteral("QTextEdit { border: 1px solid rgba(%1, %2, %3, %4); "
                                         "border-radius: 6px; background: palette(base); }")
                              .arg(border.red())
                              .arg(border.green())
                              .arg(border.blue())
                              .arg(border.alphaF()));
}

// The request names its element by uid, and an editor of another element ignores it. With no
// request, or with the element gone, the focus stays where it is.
void TextContentEditor::takeRequestedFocus() {
    const std::optional<ProjectModel::TextFocusRequest>& request =
        bridge_.model().textFocusRequest();
    const std::optional<ElementLayout> current = element_();
    if (request && current && request->element == current->uid()) {
        // A field not shown yet takes the focus once it is.
        focusPending_ = !field_->isVisible();
        field_->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace kelto::app
