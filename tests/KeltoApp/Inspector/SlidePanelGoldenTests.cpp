/*
 * Draws the panel of a slide that belongs to a spread, once in the light and once in the dark
 * appearance, and compares both with golden images.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>

#include "InspectorFixture.hpp"
#include "KeltoApp/Shell/Appearance.hpp"
#include "KeltoApp/Support/AppearanceScope.hpp"
#include "KeltoApp/Support/EditorGolden.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/FormScroll.hpp"

namespace kelto::app {
namespace {

using testing::EditorDesign;

class SlidePanelGolden : public testing::InspectorFixture {
protected:
    // The panel of the first slide of the spread on the window's paper, as
    // tall as its sections.
    QImage drawnSpreadSlide() {
        BrandSurface paper(Brand::paper());
        auto* column = new QVBoxLayout(&paper);
        column->setContentsMargins(0, 0, 0, 0);
        auto* panel = new SlidePanel(*bridge, runtime, EditorDesign::deviceTop);
        column->addWidget(panel);
        paper.resize(320, 200);
        // The height is measured after the paper has its final width of 320, since wrapped text
        // needs more lines in a narrow column. The first height of 200 does not matter.
        paper.resize(320, panel->form().column().sizeHint().height());
        return testing::grabbed(paper);
    }
};

TEST_F(SlidePanelGolden, ASpreadSlideInLightAndDark) {
    const QImage light = drawnSpreadSlide();
    // A new panel is built inside the scope, so its colours are taken in dark from the start and
    // not switched afterwards.
    const QImage dark = [&] {
        const testing::AppearanceScope appearance(AppearanceSetting::dark);
        return drawnSpreadSlide();
    }();
    EXPECT_TRUE(testing::matchesEditorGolden(light, "slide-panel-spread-light"));
    EXPECT_TRUE(testing::matchesEditorGolden(dark, "slide-panel-spread-dark"));
}

}  // namespace
}  // namespace kelto::app
