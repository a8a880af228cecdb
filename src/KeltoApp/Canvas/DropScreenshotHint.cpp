/*
 * Draws a symbol above a short text, centred on the item's origin, and calls `choose` when
 * clicked. targeted_ selects the words, the symbol and the ink's strength, and because the words
 * set the size, boundingRect and paint both measure the current text.
 */
#include "KeltoApp/Canvas/DropScreenshotHint.hpp"

#include <QFontMetricsF>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include "KeltoApp/Canvas/CanvasFont.hpp"
#include "KeltoApp/Canvas/SymbolPainting.hpp"

namespace kelto::app {

namespace {

constexpr double hintSymbolSize = 26;
constexpr int hintTextSize = 12;
constexpr double hintSpacing = 8;
constexpr double hintPadding = 14;

QFont hintFont() {
    return canvasFont(hintTextSize, QFont::Medium);
}

// The text block's size, measured line by line.
QSizeF hintBlockSize(const QString& text) {
    const QFontMetricsF metrics(hintFont());
    double width = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        width = std::max(width, metrics.horizontalAdvance(line));
    }
    return {std::ceil(width), metrics.lineSpacing() * static_cast<double>(lines.size())};
}

}  // namespace

DropScreenshotHint::DropScreenshotHint(std::function<void()> choose, QGraphicsItem* parent)
    : QGraphicsItem(parent), choose_(std::move(choose)) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setToolTip(QStringLiteral("Choose a screenshot for this phone"));
}

void DropScreenshotHint::setTargeted(bool targeted) {
    if (targeted == targeted_) {
        return;
    }
    // The bounding rectangle depends on targeted_ through the text, so the scene has to be told
    // before the flag changes, while the old rectangle can still be read.
    prepareGeometryChange();
    targeted_ = targeted;
}

QString DropScreenshotHint::text() const {
    return targeted_ ? QStringLiteral("Drop to use it")
                     : QStringLiteral("Drop a screenshot\nor click to choose");
}

// With words 100 wide and 30 high, the box is 128 wide and 26 + 8 + 30 + 28 = 92 high, running
// from -46 to 46 vertically.
QRectF DropScreenshotHint::boundingRect() const {
    const QSizeF words = hintBlockSize(text());
    const double width = std::max(words.width(), hintSymbolSize) + 2 * hintPadding;
    const double height = hintSymbolSize + hintSpacing + words.height() + 2 * hintPadding;
    return {-width / 2, -height / 2, width, height};
}

void DropScreenshotHint::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF box = boundingRect();
    QColor ink(Qt::white);
    ink.setAlphaF(targeted_ ? 1.0 : 0.8);
    const double top = box.top() + hintPadding;
    paintSymbol(*painter, targeted_ ? "arrow.down.circle.fill" : "photo.badge.plus",
                QRectF(-hintSymbolSize / 2, top, hintSymbolSize, hintSymbolSize), ink);
    painter->setFont(hintFont());
    painter->setPen(ink);
    const QSizeF words = hintBlockSize(text());
    painter->drawText(
        QRectF(box.left(), top + hintSymbolSize + hintSpacing, box.width(), words.height()),
        Qt::AlignHCenter | Qt::AlignTop, text());
}

// Accepting the press makes this item the mouse grabber, without which the release would not
// arrive here.
void DropScreenshotHint::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    event->accept();
}

void DropScreenshotHint::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    // Letting go outside the box cancels the click. An empty std::function throws when called,
    // hence the second test.
    if (boundingRect().contains(event->pos()) && choose_) {
        choose_();
    }
}

}  // namespace kelto::app
