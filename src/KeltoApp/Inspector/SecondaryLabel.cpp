#include "KeltoApp/Inspector/SecondaryLabel.hpp"

#include <QEvent>

#include "KeltoApp/UIKit/Brand.hpp"

namespace kelto::app {

SecondaryLabel::SecondaryLabel(const QString& text, int pixels, QWidget* parent)
    : QLabel(text, parent) {
    QFont small = font();
    small.setPixelSize(pixels);
    setFont(small);
    applyInk();
}

void SecondaryLabel::applyInk() {
    // Setting the palette sends a palette change of its own.
    applying_ = true;
    const QPalette inherited = parentWidget() ? parentWidget()->palette() : QPalette();
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, Brand::ink2().resolved(inherited));
    setPalette(colors);
    applying_ = false;
}

void SecondaryLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && !applying_) {
        applyInk();
    }
    QLabel::changeEvent(event);
}

}  // namespace kelto::app
