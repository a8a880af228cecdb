/*
 * Draws one board in a graphics scene: its shadows, then its picture clipped to a rounded outline.
 * The setters store what to show and schedule a repaint. BoardItem::paint renders the exposed part
 * of the picture into a buffer at the device's resolution and lays that over the scene at the
 * content opacity, while paintPicture decides how the board fits and what stands in for a missing
 * one. Shadows are stretched from small blurred tiles kept in a static map. That map has no lock
 * and holds pixmaps, so painting belongs on the GUI thread.
 */
#include "KeltoApp/Canvas/BoardItem.hpp"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionGraphicsItem>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "KeltoKit/Platform/Drawing/ContinuousRect.hpp"

#include "KeltoApp/Canvas/BoardPainter.hpp"
#include "KeltoApp/UIKit/Brand.hpp"

namespace kelto::app {

namespace {

// The two shadows under every board: a tight contact shadow and a wide, soft
// one that lifts the board off the paper.
struct BoardShadow {
    double opacity;
    // Also sets how far the shadow spreads: the board's rectangle grows by twice this on each
    // side.
    double radius;
    double dy;
};
// The second entry's 28 and 14 are repeated in shadowReach (2 * 28 + 14 = 70), which sizes the
// bounding rectangle. A wider shadow here needs that changed too.
constexpr BoardShadow boardShadows[] = {{0.10, 2, 1}, {0.14, 28, 14}};
// Room around the board for the widest shadow.
constexpr double shadowReach = 2 * 28 + 14;

// Three box blurs of a third of the radius each approach a Gaussian.
void boxBlurAlpha(std::vector<float>& alpha, int width, int height, int radius) {
    // At radius 0 the window is a single cell and the blur would change nothing.
    if (radius < 1) {
        return;
    }
    // Holds the results until a whole row or column is done, as later cells still need their
    // neighbours' old values.
    std::vector<float> line;
    // The accessor maps index and position to a cell, so the same loop runs along rows and along
    // columns.
    const auto pass = [&](int count, int length, auto at) {
        for (int index = 0; index < count; ++index) {
            line.assign(static_cast<std::size_t>(length), 0);
            for (int position = 0; position < length; ++position) {
                float sum = 0;
                for (int offset = -radius; offset <= radius; ++offset) {
                    // Past the edge the border cell repeats: with radius 9, position 0 counts it
                    // 10 times among 19 samples.
                    const int sample = std::clamp(position + offset, 0, length - 1);
                    sum += at(index, sample);
                }
                line[static_cast<std::size_t>(position)] = sum / static_cast<float>(2 * radius + 1);
            }
            for (int position = 0; position < length; ++position) {
                at(index, position) = line[static_cast<std::size_t>(position)];
            }
        }
    };
    const auto cell = [&](int x, int y) -> float& {
        return alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)];
    };
    for (int round = 0; round < 3; ++round) {
        // Rows then columns equal a square box at less cost: with radius 9, 19 + 19 samples a cell
        // instead of 361.
        pass(height, width, [&](int y, int x) -> float& { return cell(x, y); });
        pass(width, height, [&](int x, int y) -> float& { return cell(x, y); });
    }
}

// A black rounded square blurred by `radius`, whose middle row and column
// stretch: drawn as nine slices it shadows a board of any size. Made once
// per corner and radius.
struct ShadowTile {
    QPixmap pixmap;
    int margin = 0;  // the unstretched border, in points
};

const ShadowTile& shadowTile(double corner, double radius) {
    // Tiles are never removed and a std::map does not move its entries, so a returned reference
    // stays valid while others are added.
    static std::map<std::pair<int, int>, ShadowTile> tiles;
    // Corners are rounded to quarter points and radii to whole ones, so near-equal boards share a
    // tile: corners 10 and 10.1 both give 40.
    const std::pair key{static_cast<int>(std::lround(corner * 4)),
                        static_cast<int>(std::lround(radius))};
    if (const auto found = tiles.find(key); found != tiles.end()) {
        return found->second;
    }
    const int blur = std::max(1, key.second);
    // Taken from the key, not the argument, so the tile does not depend on which of the corners
    // sharing it came first.
    const double shapeCorner = key.first / 4.0;
    // Must match the reach paintShadows hands to drawNineSlice, or the shadow's edge would no
    // longer line up with the board's.
    const int reach = 2 * blur;
    // The border holds the blur's room and the corner's curve, for which 1.53 times the radius is
    // allowed. Corner 20 and radius 28 give 56 + 31 + 1 = 88, so a side of 177 with one pixel in
    // the middle to stretch.
    const int margin = reach + static_cast<int>(std::ceil(shapeCorner * 1.53)) + 1;
    const int side = 2 * margin + 1;
    QImage shape(side, side, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousOutline(QRectF(reach, reach, side - 2 * reach, side - 2 * reach),
                                           shapeCorner),
                         Qt::black);
    }
    std::vector<float> alpha(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            alpha[static_cast<std::size_t>(y * side + x)] =
                static_cast<float>(qAlpha(shape.pixel(x, y)));
        }
    }
    // For radius 28 three rounds of 9 spread the edge by 27 pixels, well within the reach of 56.
    // For radius 2 the division gives 0, raised to 1.
    boxBlurAlpha(alpha, side, side, std::max(1, blur / 3));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Black is stored alike with or without premultiplication, so the blurred alpha can be
            // written directly.
            const int value = std::clamp(
                static_cast<int>(std::lround(alpha[static_cast<std::size_t>(y * side + x)])), 0,
                255);
            shape.setPixel(x, y, qRgba(0, 0, 0, value));
        }
    }
    return tiles[key] = ShadowTile{QPixmap::fromImage(shape), margin};
}

// Draws the tile around `board` grown by the blur: corners as they are,
// edges and middle stretched.
void drawNineSlice(QPainter& painter, const ShadowTile& tile, const QRectF& board, int reach) {
    // Slices meet on whole pixels and are sampled without smoothing: a
    // smoothed stretch of the one-pixel middle blends in the corners'
    // neighbouring pixels, and slices meeting inside a pixel overlap there,
    // each showing as a line in the shadow.
    const QRectF target = board.adjusted(-reach, -reach, reach, reach).toAlignedRect();
    const QPainter::RenderHints hints = painter.renderHints();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double m = tile.margin;
    const double side = tile.pixmap.width();
    // One pixel, since a tile's side is twice its margin plus one.
    const double inner = side - 2 * m;
    const double xs[] = {target.left(), target.left() + m, target.right() - m, target.right()};
    const double ys[] = {target.top(), target.top() + m, target.bottom() - m, target.bottom()};
    const double sources[] = {0, m, m + inner, side};
    // The target is narrower or lower than two margins, so the corners would overlap; the whole
    // tile is squeezed in instead. With margin 88 and reach 56, a board 40 wide gives 152, less
    // than 176, while one 300 wide gives 412 and a middle of 236.
    if (xs[2] < xs[1] || ys[2] < ys[1]) {
        painter.drawPixmap(target, tile.pixmap, tile.pixmap.rect());
    } else {
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                painter.drawPixmap(
                    QRectF(xs[column], ys[row], xs[column + 1] - xs[column], ys[row + 1] - ys[row]),
                    tile.pixmap,
                    QRectF(sources[column], sources[row], sources[column + 1] - sources[column],
                           sources[row + 1] - sources[row]));
            }
        }
    }
    painter.setRenderHints(hints);
}

// Stands in for a background that is not there (yet).
QColor placeholderColor(const QPalette& palette) {
    QColor color = Brand::rule().resolved(palette);
    color.setAlphaF(0.3f);
    return color;
}

}  // namespace

QPainterPath continuousOutline(const QRectF& rect, double radius) {
    const Path path = continuousRect(Rect(rect.x(), rect.y(), rect.width(), rect.height()), radius);
    QPainterPath outline;
    for (const PathElement& element : path.elements()) {
        // Control points come first and the end point last, so a quad reads two points and a cubic
        // three.
        const auto& p = element.points;
        switch (element.kind) {
            case PathElement::Kind::move:
                outline.moveTo(p[0].x, p[0].y);
                break;
            case PathElement::Kind::line:
                outline.lineTo(p[0].x, p[0].y);
                break;
            case PathElement::Kind::quad:
                outline.quadTo(p[0].x, p[0].y, p[1].x, p[1].y);
                break;
            case PathElement::Kind::cubic:
                outline.cubicTo(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
                break;
            case PathElement::Kind::close:
                outline.closeSubpath();
                break;
        }
    }
    return outline;
}

BoardItem::BoardItem() {
    // Presses pass through to whatever lies beneath the board.
    setAcceptedMouseButtons(Qt::NoButton);
    // Without this flag Qt sets exposedRect to the full bounding rectangle, and paint would buffer
    // the whole board at any zoom.
    setFlag(ItemUsesExtendedStyleOption);
}

void BoardItem::setRect(const QRectF& rect) {
    if (rect == rect_) {
        return;
    }
    // Has to come before the change: boundingRect follows rect_, and the scene must still find the
    // item by its old bounds. It also schedules the repaint, so no update is needed.
    prepareGeometryChange();
    rect_ = rect;
}

void BoardItem::setCorner(double radius) {
    corner_ = radius;
    update();
}

void BoardItem::setBoard(std::optional<Board> board) {
    board_ = std::move(board);
    update();
}

void BoardItem::setLive(Live live) {
    live_ = std::move(live);
    update();
}

void BoardItem::setEditing(std::optional<std::string> uid) {
    // Reaches paintBoard as the hidden element, and only while the board is live.
    editing_ = std::move(uid);
    update();
}

void BoardItem::setStandIn(std::optional<QColor> color) {
    // Only a live board uses this colour; without one, the placeholder colour takes its place.
    if (standIn_ != color) {
        standIn_ = std::move(color);
        update();
    }
}

void BoardItem::setContentOpacity(double opacity) {
    contentOpacity_ = opacity;
    update();
}

void BoardItem::setShadows(bool shadows) {
    shadows_ = shadows;
    update();
}

QRectF BoardItem::boundingRect() const {
    // The room is kept even with shadows off, so setShadows and setCorner need only a repaint, not
    // a geometry change.
    return rect_.adjusted(-shadowReach, -shadowReach, shadowReach, shadowReach);
}

void BoardItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    if (rect_.isEmpty()) {
        return;
    }
    const QPalette palette = widget != nullptr ? widget->palette() : QApplication::palette();
    const QPainterPath outline = continuousOutline(rect_, corner_);
    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (shadows_) {
        paintShadows(*painter, outline);
    }
    // Only the part the view exposes: a board zoomed far in is much larger
    // than the screen, and the buffer would be too.
    QRectF area = rect_;
    // With no option or an empty exposed rectangle, the whole board is drawn.
    if (option != nullptr && !option->exposedRect.isEmpty()) {
        area = rect_.intersected(option->exposedRect);
    }
    if (contentOpacity_ > 0 && !area.isEmpty()) {
        const QTransform device = painter->deviceTransform();
        // Device pixels per unit along the x axis; the hypotenuse keeps it right under rotation. A
        // screen ratio of 2 at zoom 1.5 gives 3, so an area of 400 × 300 gets a buffer of 1200 ×
        // 900. Below 1 it stays at 1 and the image is scaled down when drawn.
        const double ratio = std::max(1.0, std::hypot(device.m11(), device.m12()));
        const QSize pixels(static_cast<int>(std::ceil(area.width() * ratio)),
                           static_cast<int>(std::ceil(area.height() * ratio)));
        // Content opacity then applies once, to the finished picture. Drawn straight to the scene
        // at half opacity, overlapping layers would show through each other.
        QImage buffer(pixels, QImage::Format_ARGB32_Premultiplied);
        buffer.fill(Qt::transparent);
        {
            QPainter board(&buffer);
            board.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            board.scale(ratio, ratio);
            // Puts the exposed part at the buffer's origin: for a board at x 100 exposed from x
            // 250, the picture moves 150 to the left.
            board.translate(rect_.topLeft() - area.topLeft());
            paintPicture(board, QRectF(QPointF(), rect_.size()), palette);
        }
        // Intersecting keeps any clip already set on the painter.
        painter->setClipPath(outline, Qt::IntersectClip);
        painter->setOpacity(painter->opacity() * contentOpacity_);
        painter->drawImage(area, buffer);
    }
    painter->restore();
}

void BoardItem::paintShadows(QPainter& painter, const QPainterPath& outline) const {
    // Only outside the board: inside, the shadow would darken a board that
    // dissolves out underneath.
    QPainterPath outside;
    // Starts from the bounding rectangle, which has room for the widest shadow, and cuts the
    // board's outline out of it.
    outside.addRect(boundingRect());
    painter.save();
    painter.setClipPath(outside.subtracted(outline), Qt::IntersectClip);
    for (const BoardShadow& shadow : boardShadows) {
        const ShadowTile& tile = shadowTile(corner_, shadow.radius);
        painter.setOpacity(shadow.opacity);
        // The same doubling as in shadowTile. For the wide shadow it gives 56 around the board,
        // and with the 14 down it ends 70 below, the room boundingRect keeps.
        drawNineSlice(painter, tile, rect_.translated(0, shadow.dy),
                      2 * std::max(1, static_cast<int>(std::lround(shadow.radius))));
    }
    painter.restore();
}

void BoardItem::paintPicture(QPainter& painter, const QRectF& area, const QPalette& palette) const {
    const bool live = static_cast<bool>(live_);
    if (!board_) {
        // A live board shows the placeholder colour; otherwise the area stays transparent and only
        // the shadows, if on, are seen.
        if (live) {
            painter.fillRect(area, placeholderColor(palette));
        }
        return;
    }
    const Size boardSize = board_->composed.boardSize();
    // Written as a negation so that NaN is caught as well as zero and negative sizes, before the
    // divisions below.
    if (!(boardSize.width > 0) || !(boardSize.height > 0)) {
        if (live) {
            painter.fillRect(area, placeholderColor(palette));
        }
        return;
    }
    // A live board fills the width whatever its height; any other is fitted whole. For a board of
    // 1000 × 2100 in 300 × 600, live gives 0.3 and a height of 630, 15 over at top and bottom;
    // otherwise 0.286 gives 286 × 600, centred.
    const double factor =
        live ? area.width() / boardSize.width
             : std::min(area.width() / boardSize.width, area.height() / boardSize.height);
    const QRectF drawn(area.center().x() - boardSize.width * factor / 2,
                       area.center().y() - boardSize.height * factor / 2, boardSize.width * factor,
                       boardSize.height * factor);
    // The live board is handed the full area beside its own rectangle, as fitting by width can
    // leave the two with different heights.
    if (live) {
        paintBoard(painter, *board_, drawn, area,
                   {.live = live_,
                    .hidden = editing_,
                    .standIn = standIn_.value_or(placeholderColor(palette))});
    } else {
        paintBoard(painter, *board_, drawn, drawn);
    }
}

}  // namespace kelto::app
