#pragma once

#include <QFont>

namespace kelto::app {

// The system font at a pixel size and weight, as the canvas's labels,
// badges and toasts use it.
inline QFont canvasFont(int pixelSize, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

}  // namespace kelto::app
