#pragma once

#include <QImage>
#include <QString>

namespace kelto::app::AppIcon {

// The icon drawn for the editor, in the program's Qt resources.
inline const QString resource = QStringLiteral(":/kelto/kelto-editor.svg");

// The application icon as a new image `size` pixels square: drawn from the
// icon resource, else the application's window icon, else an empty image
// (also for a size below 1). Every call draws a fresh image, so resizing or
// painting on one never changes another.
QImage image(int size);

// The same from another SVG resource, with the same fallbacks when it cannot
// be read.
QImage image(int size, const QString& svgResource);

}  // namespace kelto::app::AppIcon
