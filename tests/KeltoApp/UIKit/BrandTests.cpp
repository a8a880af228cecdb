/*
 * Checks how adaptive colours pick their light or dark value from a palette's window colour, how a
 * BrandSurface follows a change of the application's palette, and how a QColor becomes an
 * RGBColor. Most palette tests hand their palette straight to the code; the surface test sets the
 * application's, and so restores the original at the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/UIKit/Brand.hpp"

namespace kelto::app {
namespace {

// Changes the Window role alone, in every colour group, so a different result can only come from
// the window's colour.
QPalette paletteWithWindow(const QColor& window) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    return palette;
}

TEST(Brand, EachColourResolvesToItsLightOrDarkValue) {
    struct Case {
        const char* name;
        const AdaptiveColor& color;
        const char* light;
        const char* dark;
    };
    const Case cases[] = {
        {"magenta", Brand::magenta(), "#c8216a", "#f0609c"},
        {"cyan", Brand::cyan(), "#0a7ea4", "#4fc0e3"},
        {"paper", Brand::paper(), "#eef0f3", "#101318"},
        {"sheet", Brand::sheet(), "#ffffff", "#171b22"},
        {"ink", Brand::ink(), "#14171d", "#e8ebf0"},
        {"ink2", Brand::ink2(), "#4a515e", "#a3abb8"},
        {"rule", Brand::rule(), "#d3d8e0", "#2b313b"},
    };
    const QPalette light = paletteWithWindow(QColor("#efefef"));
    const QPalette dark = paletteWithWindow(QColor("#353535"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // name() leaves the alpha out, which is why the opacity has a check of its own below.
        EXPECT_EQ(c.color.resolved(light).name(), c.light);
        EXPECT_EQ(c.color.resolved(dark).name(), c.dark);
        EXPECT_EQ(c.color.resolved(dark).alpha(), 255);
    }
}

TEST(Brand, APaletteIsDarkWhenItsWindowIsDarkerThanMidGrey) {
    // The border lies between 127 and 128: a grey of 128 already counts as light.
    EXPECT_TRUE(Brand::isDark(paletteWithWindow(QColor(127, 127, 127))));
    EXPECT_FALSE(Brand::isDark(paletteWithWindow(QColor(128, 128, 128))));
    // High contrast: black and white windows.
    EXPECT_TRUE(Brand::isDark(paletteWithWindow(Qt::black)));
    EXPECT_FALSE(Brand::isDark(paletteWithWindow(Qt::white)));
}

TEST(Brand, AnUnreadableStringIsBlack) {
    const AdaptiveColor color = Brand::adaptive("#C8216A", "not a colour");
    EXPECT_EQ(color.dark(), QColor(Qt::black));
    // Only the half that cannot be read turns black; the other keeps its value, which name()
    // writes in lower case.
    EXPECT_EQ(color.light().name(), "#c8216a");
}

TEST(BrandSurface, RepaintsInTheDarkValueWhenThePaletteTurnsDark) {
    const QPalette original = QApplication::palette();
    BrandSurface surface(Brand::paper());
    surface.resize(40, 30);
    QApplication::setPalette(paletteWithWindow(QColor("#efefef")));
    // Lets the events that follow a palette change be handled before the surface is drawn into the
    // picture.
    QCoreApplication::processEvents();
    EXPECT_EQ(surface.grab().toImage().pixelColor(20, 15).name(), "#eef0f3");

    QApplication::setPalette(paletteWithWindow(QColor("#202020")));
    QCoreApplication::processEvents();
    EXPECT_EQ(surface.grab().toImage().pixelColor(20, 15).name(), "#101318");
    QApplication::setPalette(original);
}

TEST(RgbColor, KeepsTheSrgbComponentsAndDropsTheOpacity) {
    struct Case {
        const char* name;
        QColor color;
        RGBColor expected;
    };
    const Case cases[] = {
        {"half-transparent red", QColor::fromRgbF(1, 0, 0, 0.5), RGBColor(1, 0, 0, 1)},
        {"invalid", QColor(), RGBColor(0, 0, 0, 1)},
        {"from HSV", QColor::fromHsv(240, 255, 255), RGBColor(0, 0, 1, 1)},
        {"white", QColor(Qt::white), RGBColor(1, 1, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RGBColor color = rgbColor(c.color);
        EXPECT_NEAR(color.r, c.expected.r, 1e-6);
        EXPECT_NEAR(color.g, c.expected.g, 1e-6);
        EXPECT_NEAR(color.b, c.expected.b, 1e-6);
        EXPECT_EQ(color.a, 1);
    }
}

}  // namespace
}  // namespace kelto::app
