/*
 * Rasterises a named icon at the painter's device resolution, recolours it through its alpha and
 * draws it into the given rectangle.
 */
#include "KeltoApp/Canvas/SymbolPainting.hpp"

#include <QIcon>
#include <QImage>
#include <cmath>

#include "KeltoApp/UIKit/Icons.hpp"

namespace kelto::app {

void paintSymbol(QPainter& painter, std::string_view name, const QRectF& rect,
                 const QColor& color) {
    const QIcon icon = Icons::icon(name);
    if (icon.isNull() || rect.isEmpty()) {
        return;
    }
    const QTransform device = painter.deviceTransform();
    // The hypotenuse measures the horizontal scale even under rotation. At a ratio of 2, a
    // 20-point square is requested at 40 pixels.
    const double ratio = std::max(1.0, std::hypot(device.m11(), device.m12()));
    const QSize pixels(static_cast<int>(std::ceil(rect.width() * ratio)),
                       static_cast<int>(std::ceil(rect.height() * ratio)));
    QImage glyph =
        icon.pixmap(pixels).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The icon's own tint follows the palette; the shape is what counts.
    QPainter tint(&glyph);
    // SourceIn keeps the glyph's alpha and replaces its colour, so soft edges survive the tint.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(glyph.rect(), color);
    tint.end();
    painter.drawImage(rect, glyph);
}

}  // namespace kelto::app
