#include "KeltoApp/Inspector/CaptionLabel.hpp"

#include <QEvent>
#include <QFontDatabase>

#include "KeltoApp/UIKit/Brand.hpp"

namespace kelto::app {
namespace {

// The caption size of FormSection, so captions read alike across the panel.
constexpr int captionLabelPixels = 11;

}  // namespace

CaptionLabel::CaptionLabel(Digits digits, QWidget* parent) : QLabel(parent) {
    QFont small =
        digits == Digits::monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : font();
    small.setPixelSize(captionLabelPixels);
    setFont(small);
    applyInk();
}

void CaptionLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) {
        applyInk();
    }
    QLabel::changeEvent(event);
}

void CaptionLabel::applyInk() {
    // Resolved against the palette the parent paints with; setting our own
    // palette would otherwise hide the next switch between light and dark.
    const QPalette inherited = parentWidget() != nullptr ? parentWidget()->palette() : palette();
    const QColor ink = Brand::ink2().resolved(inherited);
    if (palette().color(QPalette::WindowText) == ink) {
        return;
    }
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, ink);
    setPalette(colors);
}

}  // namespace kelto::app
