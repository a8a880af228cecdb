/*
 * Covers the two steps from a stored appearance name to a palette: the name is turned into a
 * setting, and the setting with the desktop's own palette into the palette to use. The tests pass
 * that desktop palette in themselves, so the results don't depend on the machine.
 */
#include <gtest/gtest.h>

#include <QPalette>

#include "KeltoApp/Shell/Appearance.hpp"
#include "KeltoApp/UIKit/Brand.hpp"

namespace kelto::app {
namespace {

// Names are matched exactly, case included. "Dark", an empty string and an unknown word all fall
// back to the system's appearance.
TEST(Appearance, OnlyLightAndDarkAsWrittenLeaveTheSystemsPalette) {
    struct Case {
        const char* stored;
        AppearanceSetting setting;
    };
    const Case cases[] = {
        {"light", AppearanceSetting::light},   {"dark", AppearanceSetting::dark},
        {"system", AppearanceSetting::system}, {"Dark", AppearanceSetting::system},
        {"", AppearanceSetting::system},       {"night", AppearanceSetting::system},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(appearanceNamed(c.stored), c.setting) << c.stored;
    }
}

TEST(Appearance, LightAndDarkAreOurOwnPalettesAndTheSystemsIsTheOneAtStart) {
    const QPalette platform(Qt::darkRed);
    EXPECT_FALSE(Brand::isDark(appearancePalette(AppearanceSetting::light, platform)));
    EXPECT_TRUE(Brand::isDark(appearancePalette(AppearanceSetting::dark, platform)));
    // The system setting gives this palette back as it came; the flat one in the next test does
    // get its disabled text changed.
    EXPECT_EQ(appearancePalette(AppearanceSetting::system, platform), platform);
}

TEST(Appearance, DisabledTextIsDimmedInEveryAppearance) {
    // A desktop palette whose disabled text is its enabled text.
    QPalette flat(QColor(0xe0, 0xe0, 0xe0));
    // Without a colour group setColor fills the active, inactive and disabled groups at once,
    // which makes disabled text equal to enabled text.
    flat.setColor(QPalette::WindowText, Qt::black);
    flat.setColor(QPalette::ButtonText, Qt::black);
    flat.setColor(QPalette::Text, Qt::black);
    for (const AppearanceSetting setting :
         {AppearanceSetting::system, AppearanceSetting::light, AppearanceSetting::dark}) {
        const QPalette palette = appearancePalette(setting, flat);
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
            SCOPED_TRACE(::testing::Message() << int(setting) << " role " << int(role));
            EXPECT_NE(palette.color(QPalette::Disabled, role),
                      palette.color(QPalette::Active, role));
        }
    }
    // Only the disabled group changes.
    const QPalette system = appearancePalette(AppearanceSetting::system, flat);
    EXPECT_EQ(system.color(QPalette::Active, QPalette::ButtonText), QColor(Qt::black));
    // Within the disabled group, the button background also stays as the desktop gave it.
    EXPECT_EQ(system.color(QPalette::Disabled, QPalette::Button),
              flat.color(QPalette::Disabled, QPalette::Button));
}

}  // namespace
}  // namespace kelto::app
