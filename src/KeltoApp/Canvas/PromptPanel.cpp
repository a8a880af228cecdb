/*
 * Builds a centred column of symbol, title, wrapped hint and button, and keeps its colours in step
 * with the palette. The widgets are made once in the constructor and laid out between two
 * stretches; after that only the hint's text and the colours change. Colouring goes through
 * applyColors, which runs at the end of construction and again after each palette change.
 */
#include "KeltoApp/Canvas/PromptPanel.hpp"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ProminentButton.hpp"
#include "KeltoApp/UIKit/ViewStyle.hpp"

namespace kelto::app {

namespace {

constexpr int promptSymbolPixels = 40;
constexpr int promptTitlePixels = 20;
constexpr int promptHintPixels = 13;
constexpr int promptButtonPixels = 14;
constexpr int promptSpacing = 14;

}  // namespace

PromptPanel::PromptPanel(std::string symbol, const QString& title, int hintWidth,
                         const QString& action, QWidget* parent)
    : QWidget(parent), symbolName_(std::move(symbol)) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(promptSpacing);
    // This stretch and the one after the button share the spare height equally, which keeps the
    // group in the middle of the panel.
    column->addStretch();
    symbol_ = new QLabel(this);
    symbol_->setAlignment(Qt::AlignCenter);
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("promptTitle"));
    title_->setFont(ViewStyle::pixelFont(font(), promptTitlePixels, QFont::DemiBold));
    title_->setAlignment(Qt::AlignCenter);
    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("promptHint"));
    hint_->setFont(ViewStyle::pixelFont(font(), promptHintPixels));
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hint_->setFixedWidth(hintWidth);
    button_ = new ProminentButton(action, this);
    button_->setObjectName(QStringLiteral("promptButton"));
    button_->setFont(ViewStyle::pixelFont(font(), promptButtonPixels, QFont::Medium));
    button_->setDefault(true);
    button_->setMinimumHeight(32);
    column->addWidget(symbol_, 0, Qt::AlignHCenter);
    column->addWidget(title_, 0, Qt::AlignHCenter);
    column->addWidget(hint_, 0, Qt::AlignHCenter);
    column->addWidget(button_, 0, Qt::AlignHCenter);
    column->addStretch();
    // Comes last because it writes to symbol_ and hint_, which must exist by then.
    applyColors();
}

void PromptPanel::setHint(const QString& hint) {
    hint_->setText(hint);
}

void PromptPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
}

void PromptPanel::applyColors() {
    const QPalette inherited = palette();
    // The ink is drawn into the pixmap itself, so a new palette needs a new pixmap rather than a
    // repaint.
    symbol_->setPixmap(
        ViewStyle::symbol(symbolName_, promptSymbolPixels, Brand::ink2().resolved(inherited)));
    ViewStyle::setTextColor(*hint_, Brand::ink2(), inherited);
}

}  // namespace kelto::app
