#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <string_view>

namespace kelto::app {

// Draws the symbol `name` into `rect` in one colour.
void paintSymbol(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color);

}  // namespace kelto::app
