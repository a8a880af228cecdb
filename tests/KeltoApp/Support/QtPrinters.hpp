/*
 * These PrintTo overloads stand in the global namespace, where Qt's own types live, so GoogleTest
 * finds them by argument-dependent lookup.
 */
#pragma once

#include <QColor>
#include <QPoint>
#include <QSize>
#include <QString>
#include <ostream>

// Lets GoogleTest print Qt's values readably in its failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// HexArgb puts the alpha first: opaque red prints as #ffff0000.
inline void PrintTo(const QColor& color, std::ostream* out) {
    *out << color.name(QColor::HexArgb).toStdString();
}

inline void PrintTo(const QPoint& point, std::ostream* out) {
    *out << '(' << point.x() << ", " << point.y() << ')';
}

inline void PrintTo(const QSize& size, std::ostream* out) {
    *out << size.width() << 'x' << size.height();
}
