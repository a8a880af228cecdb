#pragma once

#include <QColor>
#include <QPalette>
#include <QRectF>
#include <string_view>

class QPainter;

// Small drawing helpers that the row blocks share.
namespace kelto::app::RowPainting {

// The brand's secondary ink in the palette.
QColor secondary(const QPalette& palette);

// The symbol `name`, `pixels` high, centred in `area` and tinted `color`.
void paintSymbol(QPainter& painter, const QRectF& area, std::string_view name, int pixels,
                 const QColor& color);

}  // namespace kelto::app::RowPainting
