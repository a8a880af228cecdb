#include <gtest/gtest.h>

#include <QPalette>

#include "KeltoApp/Shell/Appearance.hpp"
#include "KeltoApp/UIKit/Brand.hpp"

namespace kelto::app {
namespace {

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
    EXPECT_EQ(appearancePalette(AppearanceSetting::system, platform), platform);
}

}  // namespace
}  // namespace kelto::app
