/*
 * Draws a button whose square shows one of three contents: a fill's swatch, a symbol, or a
 * thumbnail widget laid over it. Each show method clears or hides the other two and then asks for
 * a repaint. The painting goes in layers: a faint background, the content clipped to the rounded
 * shape, the outline, then the caption. The thumbnail is a child that paints itself, so
 * placeThumbnail has to run again whenever the size, the selection or the thumbnail changes.
 */
#include "KeltoApp/Inspector/Rows/FillTile.hpp"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>

#include "KeltoApp/Inspector/Rows/AssetThumbnail.hpp"
#include "KeltoApp/Inspector/Rows/RowPainting.hpp"
#include "KeltoApp/UIKit/Brand.hpp"

namespace kelto::app {
namespace {

constexpr qreal tileCornerRadius = 8;
constexpr int tileCaptionSpacing = 4;
constexpr int tileCaptionPixels = 10;
constexpr int tileSymbolPixels = 14;
constexpr qreal glowRadius = 30;
constexpr qreal backgroundOpacity = 0.06;

// Spreads the colours evenly over the gradient, so three of them land at 0, 0.5 and 1. A single
// colour is handled apart because the division by size - 1 would be by zero. An empty list adds no
// stop, which leaves Qt's default of black to white.
void addStops(QGradient& gradient, const std::vector<RGBColor>& colors) {
    if (colors.size() == 1) {
        gradient.setColorAt(0, qColor(colors.front()));
        return;
    }
    for (std::size_t index = 0; index < colors.size(); ++index) {
        gradient.setColorAt(static_cast<qreal>(index) / static_cast<qreal>(colors.size() - 1),
                            qColor(colors[index]));
    }
}

}  // namespace

FillTile::FillTile(std::string id, const QString& caption, QWidget* parent)
    : QAbstractButton(parent), id_(std::move(id)) {
    setText(caption);
    setToolTip(caption);
    // Reached with the Tab key only: a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FillTile::showSwatch(const Fill& fill) {
    swatch_ = fill;
    symbol_.reset();
    // Hidden, not deleted: the tile still owns the thumbnail, and a later showThumbnail with the
    // same pointer brings it back.
    if (thumbnail_ != nullptr) {
        thumbnail_->hide();
    }
    update();
}

void FillTile::showSymbol(const std::string& name) {
    symbol_ = name;
    swatch_.reset();
    if (thumbnail_ != nullptr) {
        thumbnail_->hide();
    }
    update();
}

// Takes ownership of `thumbnail`, which must not be null. A different thumbnail held before is
// deleted here, so no caller may go on using it; the same one again is only placed and shown.
void FillTile::showThumbnail(AssetThumbnail* thumbnail) {
    swatch_.reset();
    symbol_.reset();
    if (thumbnail_ != thumbnail) {
        delete thumbnail_;
        thumbnail_ = thumbnail;
        thumbnail_->setParent(this);
        // Presses go to the tile under it.
        thumbnail_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    placeThumbnail();
    thumbnail_->show();
    update();
}

void FillTile::setSelected(bool selected) {
    if (selected != selected_) {
        selected_ = selected;
        // The inset of the thumbnail depends on selected_, so this comes after the assignment.
        placeThumbnail();
        update();
    }
}

QFont FillTile::captionFont() const {
    QFont caption = font();
    caption.setPixelSize(tileCaptionPixels);
    caption.setWeight(selected_ ? QFont::DemiBold : QFont::Normal);
    return caption;
}

QSize FillTile::sizeHint() const {
    QFont bold = captionFont();
    bold.setWeight(QFont::DemiBold);  // so that selecting never resizes the tile
    const QFontMetrics metrics(bold);
    return {std::max(side, metrics.horizontalAdvance(text())),
            side + tileCaptionSpacing + metrics.height()};
}

// Centred across the width and flush with the top: a tile 50 wide has its square from 6 to 44.
QRectF FillTile::squareRect() const {
    return {(width() - side) / 2.0, 0, side, side};
}

void FillTile::placeThumbnail() {
    if (thumbnail_ == nullptr) {
        return;
    }
    // Inside the outline, so that the selection mark stays visible.
    const int inset = selected_ ? 2 : 1;
    // While selected the picture measures 34 a side with a corner radius of 6, otherwise 36 with a
    // radius of 7, so its corners run parallel to the outline.
    thumbnail_->setGeometry(squareRect().toRect().adjusted(inset, inset, -inset, -inset));
    thumbnail_->setCornerRadius(tileCornerRadius - inset);
}

void FillTile::resizeEvent(QResizeEvent* event) {
    placeThumbnail();
    QAbstractButton::resizeEvent(event);
}

void FillTile::paintSwatch(QPainter& painter, const QRectF& area, const Fill& fill,
                           const QPalette& palette) {
    std::visit(
        [&](const auto& value) {
            using Kind = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Kind, Fill::Solid>) {
                painter.fillRect(area, qColor(value.color));
            } else if constexpr (std::is_same_v<Kind, Fill::Linear>) {
                QLinearGradient gradient(area.topLeft(), area.bottomRight());
                addStops(gradient, value.colors);
                painter.fillRect(area, gradient);
            } else if constexpr (std::is_same_v<Kind, Fill::Radial>) {
                // The centre is given as fractions of the area: x = 0.5 in an area 38 wide lies 19
                // from its left edge. The radius stays the same for an area of any size, and
                // beyond it the last colour carries on.
                const QPointF centre(area.left() + value.x * area.width(),
                                     area.top() + value.y * area.height());
                QRadialGradient gradient(centre, glowRadius);
                addStops(gradient, value.colors);
                painter.fillRect(area, gradient);
            } else {
                RowPainting::paintSymbol(painter, area, "photo", tileSymbolPixels,
                                         RowPainting::secondary(palette));
            }
        },
        fill.value);
}

void FillTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square = squareRect();
    QPainterPath shape;
    shape.addRoundedRect(square, tileCornerRadius, tileCornerRadius);

    QColor background = RowPainting::secondary(palette());
    background.setAlphaF(backgroundOpacity);
    painter.fillPath(shape, background);
    // The clip keeps the swatch's square corners inside the rounded shape. It must be undone
    // before the outline and the caption, which lies wholly outside it.
    painter.save();
    painter.setClipPath(shape);
    if (swatch_) {
        paintSwatch(painter, square, *swatch_, palette());
    } else if (symbol_) {
        RowPainting::paintSymbol(painter, square, *symbol_, tileSymbolPixels,
                                 RowPainting::secondary(palette()));
    }
    painter.restore();

    // The outline lies inside the rounded square.
    const qreal line = selected_ ? 2 : 1;
    // A pen is centred on its path, so the path moves in by half the line: 1 for the selected
    // outline, with a corner radius of 7.
    const QRectF inner = square.adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.setPen(
        QPen(selected_ ? Brand::magenta().resolved(palette()) : Brand::rule().resolved(palette()),
             line));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inner, tileCornerRadius - line / 2, tileCornerRadius - line / 2);

    painter.setFont(captionFont());
    painter.setPen(selected_ ? Brand::magenta().resolved(palette())
                             : RowPainting::secondary(palette()));
    const QRectF caption(0, side + tileCaptionSpacing, width(),
                         height() - side - tileCaptionSpacing);
    painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop, text());
}

}  // namespace kelto::app
