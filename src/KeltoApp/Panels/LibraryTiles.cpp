/*
 * Paints the insert library's tiles with QPainter on top of plain buttons, whose text and icon
 * properties hold what is drawn. The two small tiles share one paint function, so they look alike
 * although their base classes differ. The component tile draws from its own state: a press or
 * release starts an animation that writes the scale, a new thumbnail replaces the old one, and
 * both ask for a repaint that reads them back. Its badge rectangle is worked out in one place, for
 * the painting and for the tooltip's hit test alike.
 */
#include "KeltoApp/Panels/LibraryTiles.hpp"

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <cmath>

#include "KeltoApp/Canvas/SlideImagePainter.hpp"
#include "KeltoApp/UIKit/Anim.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/Icons.hpp"

namespace kelto::app {
namespace {

constexpr double libraryTileCorner = 8;
constexpr double faintOpacity = 0.08;

// Pixel sizes are whole numbers, so a half is rounded away from zero: 10.5 gives 11 and 9.5 gives
// 10. Text must be measured and drawn with the same size and weight from here, or it no longer
// fits the room computed for it.
QFont tileFont(double size, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(static_cast<int>(std::round(size)));
    font.setWeight(weight);
    return font;
}

// The alpha is set outright, not multiplied, so any transparency the palette's colour already has
// is replaced.
QColor faint(const QPalette& palette, QPalette::ColorRole role = QPalette::PlaceholderText) {
    QColor color = palette.color(role);
    color.setAlphaF(static_cast<float>(faintOpacity));
    return color;
}

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The symbol above the title on a faintly tinted rounded square.
void paintBasicTile(QWidget& tile, const QIcon& symbol, const QString& title) {
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(rounded(QRectF(tile.rect()), libraryTileCorner), faint(tile.palette()));
    constexpr int symbolSide = 18;
    // In a tile 56 points wide the symbol starts at (56 - 18) / 2 = 19. It covers 8 to 26 from the
    // top, which leaves 4 points before the title at 30.
    symbol.paint(&painter, QRect((tile.width() - symbolSide) / 2, 8, symbolSide, symbolSide));
    painter.setFont(tileFont(10.5, QFont::Medium));
    painter.setPen(tile.palette().color(QPalette::WindowText));
    painter.drawText(QRectF(0, 30, tile.width(), 16), Qt::AlignHCenter | Qt::AlignTop, title);
}

}  // namespace

BasicTile::BasicTile(const QString& title, const char* symbol, QWidget* parent)
    : QAbstractButton(parent) {
    setText(title);
    setIcon(Icons::icon(symbol));
    setFixedSize(tileSize);
    setCursor(Qt::PointingHandCursor);
}

void BasicTile::paintEvent(QPaintEvent*) {
    paintBasicTile(*this, icon(), text());
}

BasicMenuTile::BasicMenuTile(const QString& title, const char* symbol, QWidget* parent)
    : MenuButton(parent) {
    setText(title);
    setIcon(Icons::icon(symbol));
    setFixedSize(BasicTile::tileSize);
    setCursor(Qt::PointingHandCursor);
}

void BasicMenuTile::paintEvent(QPaintEvent*) {
    paintBasicTile(*this, icon(), text());
}

ComponentTile::ComponentTile(Runtime& runtime, const QString& title, const QString& description,
                             bool appStoreBadge, QWidget* parent)
    : QAbstractButton(parent), runtime_(runtime), description_(description), badge_(appStoreBadge) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    // The two columns share the grid's width, at least 10 points each.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(10);
    connect(this, &QAbstractButton::pressed, this, [this] { animateScale(pressedScale); });
    connect(this, &QAbstractButton::released, this, [this] { animateScale(1); });
}

// Defined here, where Anim is complete: the header only declares it, and destroying the unique_ptr
// needs the whole class.
ComponentTile::~ComponentTile() = default;

// A null image brings the placeholder back.
void ComponentTile::setThumbnail(const QImage& image) {
    thumbnail_ = image;
    update();
}

QSize ComponentTile::sizeHint() const {
    // Adds up the layout of paintEvent from the top: the picture, a gap of 6, the title, a gap of
    // 1 and the description. A change to either place needs the same change in the other.
    const double text = QFontMetricsF(tileFont(12, QFont::DemiBold)).height() + 1 +
                        QFontMetricsF(tileFont(11, QFont::Normal)).height();
    return {181, static_cast<int>(std::ceil(pictureHeight + 6 + text))};
}

QRectF ComponentTile::badgeRect() const {
    if (!badge_) {
        return {};
    }
    const QFontMetricsF metrics(tileFont(9.5, QFont::DemiBold));
    // The text gets 6 points of room on each side and 2 above and below. The right edge stays 6
    // points inside the tile, so the badge follows the tile's width.
    const QSizeF size(metrics.horizontalAdvance(QStringLiteral("App Store")) + 12,
                      metrics.height() + 4);
    return {QPointF(width() - 6 - size.width(), 6), size};
}

void ComponentTile::animateScale(double to) {
    // Starting from the current scale lets a release halfway through a press turn back without a
    // jump.
    press_ = Anim::fade(runtime_, Anim::Curve::easeOut(0.12), scale_, to, [this](double value) {
        scale_ = value;
        update();
    });
}

bool ComponentTile::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Without a badge the rectangle is empty and contains no point, so the tile's own tooltip
        // is chosen. An empty text hides any tip on show.
        const QString tip =
            badgeRect().contains(help->pos()) ? QString::fromUtf8(badgeToolTip) : toolTip();
        QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QAbstractButton::event(event);
}

void ComponentTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity());
    // Moving the centre to the origin before scaling makes the tile shrink towards its middle: 200
    // points wide at 0.97, it draws in by 3 on each side.
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(scale_, scale_);
    painter.translate(-centre);

    const QRectF picture(0, 0, width(), pictureHeight);
    const QPainterPath shape = rounded(picture, libraryTileCorner);
    // Saved after the scale and opacity are set, so that the restore drops the clip alone and the
    // badge, border and texts still shrink and fade with the picture.
    painter.save();
    painter.setClipPath(shape);
    if (thumbnail_.isNull()) {
        painter.fillPath(shape, faint(palette()));
    } else {
        const QRectF drawn =
            SlideImagePainter::pictureRect(picture, thumbnail_.deviceIndependentSize(), true);
        painter.drawImage(drawn, thumbnail_);
    }
    painter.restore();
    if (badge_) {
        const QRectF badge = badgeRect();
        painter.setPen(Qt::NoPen);
        QColor material = palette().color(QPalette::Window);
        material.setAlphaF(0.85F);
        painter.setBrush(material);
        painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        painter.setFont(tileFont(9.5, QFont::DemiBold));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(badge, Qt::AlignCenter, QStringLiteral("App Store"));
    }
    painter.setPen(QPen(faint(palette(), QPalette::WindowText), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded(picture.adjusted(0.5, 0.5, -0.5, -0.5), libraryTileCorner - 0.5));

    const QFont titleFont = tileFont(12, QFont::DemiBold);
    const QFont lineFont = tileFont(11, QFont::Normal);
    const double titleTop = pictureHeight + 6;
    const double titleHeight = QFontMetricsF(titleFont).height();
    painter.setFont(titleFont);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRectF(2, titleTop, width() - 4, titleHeight), Qt::AlignLeft | Qt::AlignTop,
                     text());
    painter.setFont(lineFont);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    // The width matches the text rectangle below, which is inset by 2 on both sides.
    const QString line =
        QFontMetricsF(lineFont).elidedText(description_, Qt::ElideRight, width() - 4);
    painter.drawText(QRectF(2, titleTop + titleHeight + 1, width() - 4, height()),
                     Qt::AlignLeft | Qt::AlignTop, line);
}

}  // namespace kelto::app
