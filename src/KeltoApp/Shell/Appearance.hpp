#pragma once

#include <QPalette>
#include <QProxyStyle>
#include <QString>

class QSettings;

namespace kelto::app {

// The stored choice of light or dark, under "appearance" in the settings.
enum class AppearanceSetting { system, light, dark };

// Exactly "light" or "dark"; anything else, a missing value included, is
// the system's.
AppearanceSetting appearanceNamed(const QString& raw);
AppearanceSetting currentAppearance(const QSettings& settings);

// The palette of a setting: Fusion palettes of our own for light and dark,
// and for the system's the palette the platform theme gave at start. Qt
// cannot follow a later switch of the desktop between light and dark, so
// the system's palette stays what it was at launch. In every one, disabled
// text is dimmed.
QPalette appearancePalette(AppearanceSetting setting, const QPalette& platformPalette);

// Fusion, the editor's one style on every desktop, with a rim around a radio
// button's circle. Fusion draws the circle in the base colour with an
// outline a shade darker than the window, which stands out from the window
// by less than the 3:1 a control's boundary needs (1.2:1 in dark); the rim
// in the secondary ink does, in either appearance.
//
// A checked segment of a picker (a tool button whose `segmentProperty` is
// true) takes the highlight, with its words and icon in the highlighted
// text colour: Fusion draws it a shade darker than an unchecked one, 1.1:1
// in dark, too close to tell which one is on.
class AppearanceStyle final : public QProxyStyle {
    Q_OBJECT

public:
    static constexpr const char* segmentProperty = "keltoSegment";

    AppearanceStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

}  // namespace kelto::app
