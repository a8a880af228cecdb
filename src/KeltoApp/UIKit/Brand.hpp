#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>
#include <string_view>

#include "KeltoKit/Model/RGBColor.hpp"

namespace kelto::app {

// A colour with one value for light palettes and one for dark ones. It is
// resolved against the palette a widget paints with, at paint time, so a
// widget that paints with it follows a change of palette on its next repaint.
class AdaptiveColor {
public:
    AdaptiveColor(QColor light, QColor dark) : light_(light), dark_(dark) {}

    const QColor& light() const { return light_; }
    const QColor& dark() const { return dark_; }

    QColor resolved(const QPalette& palette) const;

private:
    QColor light_;
    QColor dark_;
};

// The seven colours the editor paints its own chrome in (windows, panels,
// pills, rows, badges, guides). All opaque. Each is made once, on first use,
// from either thread.
namespace Brand {

// A palette is dark when its window colour is darker than mid grey, which
// holds for Fusion's dark palettes and the desktop's high-contrast ones alike.
bool isDark(const QPalette& palette);

// Two "#RRGGBB" strings; a string that does not parse gives black, so that a
// typo shows at once instead of an invisible colour.
AdaptiveColor adaptive(std::string_view light, std::string_view dark);

const AdaptiveColor& magenta();
const AdaptiveColor& cyan();
const AdaptiveColor& paper();
const AdaptiveColor& sheet();
const AdaptiveColor& ink();
const AdaptiveColor& ink2();
const AdaptiveColor& rule();

}  // namespace Brand

// The engine colour of a picked colour: its sRGB components with opacity 1
// (the colour's own opacity is not carried over); black for an invalid
// colour.
RGBColor rgbColor(const QColor& color);
// The engine colour as Qt's, opacity included.
QColor qColor(const RGBColor& color);

// A plain widget filled with one brand colour, repainted when its palette
// changes between light and dark: the background of the project window.
class BrandSurface : public QWidget {
    Q_OBJECT

public:
    explicit BrandSurface(const AdaptiveColor& color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    AdaptiveColor color_;
};

}  // namespace kelto::app
