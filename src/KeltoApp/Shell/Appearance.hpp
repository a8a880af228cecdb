#pragma once

#include <QPalette>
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

}  // namespace kelto::app
