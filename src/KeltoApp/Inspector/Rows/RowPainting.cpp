/*
 * Tints an icon in one colour and paints it centred, at the resolution of the device painted on.
 */
#include "KeltoApp/Inspector/Rows/RowPainting.hpp"

#include <QPainter>
#include <QPixmap>
#include <cmath>

#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/Icons.hpp"

namespace kelto::app::RowPainting {

QColor secondary(const QPalette& palette) {
    return Brand::ink2().resolved(palette);
}

void paintSymbol(QPainter& painter, const QRectF& area, std::string_view name, int pixels,
                 const QColor& color) {
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    // Asks for device pixels: 14 at a ratio of 2 gives a pixmap of 28, drawn 14 wide below.
    const int side = static_cast<int>(std::round(pixels * ratio));
    QPixmap tinted = Icons::icon(name).pixmap(QSize(side, side));
    if (tinted.isNull()) {
        return;
    }
    {
        // SourceIn keeps the icon's transparency and replaces its colours. The block ends this
        // painter before the pixmap is drawn.
        QPainter ink(&tinted);
        ink.setCompositionMode(QPainter::CompositionMode_SourceIn);
        ink.fillRect(tinted.rect(), color);
    }
    tinted.setDevicePixelRatio(ratio);
    // Measured from the pixmap received, since an icon may supply one smaller than asked for.
    const QSizeF shown = QSizeF(tinted.size()) / ratio;
    const QPointF corner = area.center() - QPointF(shown.width() / 2, shown.height() / 2);
    painter.drawPixmap(QRectF(corner, shown), tinted, QRectF(tinted.rect()));
}

}  // namespace kelto::app::RowPainting
