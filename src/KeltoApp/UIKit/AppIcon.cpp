#include "KeltoApp/UIKit/AppIcon.hpp"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QSvgRenderer>

namespace kelto::app {

QImage AppIcon::image(int size) {
    return image(size, resource);
}

QImage AppIcon::image(int size, const QString& svgResource) {
    if (size < 1) {
        return {};
    }
    QSvgRenderer svg(svgResource);
    if (svg.isValid()) {
        QImage drawn(size, size, QImage::Format_ARGB32_Premultiplied);
        if (drawn.isNull()) {
            return {};
        }
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        svg.render(&painter, QRectF(0, 0, size, size));
        return drawn;
    }
    const QIcon windowIcon = QGuiApplication::windowIcon();
    if (windowIcon.isNull()) {
        return {};
    }
    // An icon may hand out a smaller pixmap than asked for; the caller asked
    // for exactly this size.
    return windowIcon.pixmap(size, size)
        .toImage()
        .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace kelto::app
