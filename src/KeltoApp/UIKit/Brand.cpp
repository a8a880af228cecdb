/*
 * Turns pairs of hex strings into colours picked as light or dark from a palette, converts between
 * the engine's colours and Qt's, and fills a widget with one such colour. Each brand colour is
 * parsed once into a function's static and handed out by reference. The light or dark choice is
 * never stored but made again at each resolve, so a surface needs only a repaint to follow a new
 * palette.
 */
#include "KeltoApp/UIKit/Brand.hpp"

#include <QEvent>
#include <QPainter>
#include <algorithm>

namespace kelto::app {
namespace {

QColor parsed(std::string_view hex) {
    const auto color = RGBColor::fromHex(hex);
    return color ? qColor(*color) : QColor(Qt::black);
}

}  // namespace

QColor AdaptiveColor::resolved(const QPalette& palette) const {
    return Brand::isDark(palette) ? dark_ : light_;
}

bool Brand::isDark(const QPalette& palette) {
    // HSL lightness, midway between the largest and smallest component on 0 to 255: #EEF0F3 gives
    // (238 + 243) / 2, about 240, so light; #101318 gives (16 + 24) / 2 = 20, so dark.
    return palette.color(QPalette::Window).lightness() < 128;
}

AdaptiveColor Brand::adaptive(std::string_view light, std::string_view dark) {
    return AdaptiveColor(parsed(light), parsed(dark));
}

const AdaptiveColor& Brand::magenta() {
    static const AdaptiveColor color = adaptive("#C8216A", "#F0609C");
    return color;
}

const AdaptiveColor& Brand::cyan() {
    static const AdaptiveColor color = adaptive("#0A7EA4", "#4FC0E3");
    return color;
}

const AdaptiveColor& Brand::paper() {
    static const AdaptiveColor color = adaptive("#EEF0F3", "#101318");
    return color;
}

const AdaptiveColor& Brand::sheet() {
    static const AdaptiveColor color = adaptive("#FFFFFF", "#171B22");
    return color;
}

const AdaptiveColor& Brand::ink() {
    static const AdaptiveColor color = adaptive("#14171D", "#E8EBF0");
    return color;
}

const AdaptiveColor& Brand::ink2() {
    static const AdaptiveColor color = adaptive("#4A515E", "#A3ABB8");
    return color;
}

const AdaptiveColor& Brand::rule() {
    static const AdaptiveColor color = adaptive("#D3D8E0", "#2B313B");
    return color;
}

RGBColor rgbColor(const QColor& color) {
    if (!color.isValid()) {
        return RGBColor(0, 0, 0, 1);
    }
    // Extended-range colours may lie outside 0…1; the engine's colours never do.
    const QColor rgb = color.toRgb();
    // A component of 1.2 becomes 1, and one of -0.1 becomes 0.
    const auto unit = [](float component) { return std::clamp(double(component), 0.0, 1.0); };
    return RGBColor(unit(rgb.redF()), unit(rgb.greenF()), unit(rgb.blueF()), 1);
}

QColor qColor(const RGBColor& color) {
    return QColor::fromRgbF(static_cast<float>(color.r), static_cast<float>(color.g),
                            static_cast<float>(color.b), static_cast<float>(color.a));
}

BrandSurface::BrandSurface(const AdaptiveColor& color, QWidget* parent)
    : QWidget(parent), color_(color) {
    // Qt no longer clears the background before a paint, so paintEvent must cover the whole widget
    // with an opaque colour or stale pixels show.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BrandSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color_.resolved(palette()));
}

void BrandSurface::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        // This only schedules the repaint; the new palette is read in the paintEvent that follows.
        update();
    }
    QWidget::changeEvent(event);
}

}  // namespace kelto::app
