/*
 * Draws one form section holding a colour row, a segmented control and a slider, and compares the
 * picture with a stored golden, once in the application's own palette and once in a dark one. The
 * palette is global to the application, so the dark pass sets it, builds the widgets afresh, and
 * puts the old one back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>

#include "KeltoApp/Support/EditorGolden.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ColorRow.hpp"
#include "KeltoApp/UIKit/DoubleSlider.hpp"
#include "KeltoApp/UIKit/FormSection.hpp"
#include "KeltoApp/UIKit/Icons.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"

namespace kelto::app {
namespace {

// Fusion's colours turned dark in the brand's tones, as the editor's dark
// appearance has them.
QPalette darkFusionPalette() {
    QPalette palette;
    const QColor window("#101318");
    const QColor text("#E8EBF0");
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor("#171B22"));
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor("#2B313B"));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor("#F0609C"));
    palette.setColor(QPalette::HighlightedText, window);
    // The calls without a group set a role for all groups at once, so the disabled colours have to
    // come after them or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor("#A3ABB8"));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor("#A3ABB8"));
    return palette;
}

// A text style's section: a colour of its own, the alignment and the
// opacity, on the window's paper.
QImage drawnSection() {
    BrandSurface paper(Brand::paper());
    auto* column = new QVBoxLayout(&paper);
    column->setContentsMargins(12, 12, 12, 12);

    auto* section = new FormSection("Text");
    section->setCaption("Applies to this slide only.");
    // The callback is left empty because the section is only drawn; nothing here picks or resets.
    auto* color = new ColorRow(ColorTarget{"color", "headline"}, {});
    color->setValues({.title = "Color",
                      .shown = RGBColor(0.784, 0.129, 0.416, 1),
                      .isCustom = true,
                      .resetHelp = "Back to the role's color"});
    section->addRow(color->label(), color);

    auto* align = new SegmentedControl;
    align->addSegment("Default");
    align->addSymbolSegment(Icons::icon("text.alignleft"), "Left");
    align->addSymbolSegment(Icons::icon("text.aligncenter"), "Center");
    align->addSymbolSegment(Icons::icon("text.alignright"), "Right");
    // Counts from 0 with "Default" first, so 2 selects "Center".
    align->setCurrentIndex(2);
    section->addRow("Align", align);

    auto* opacity = new DoubleSlider;
    opacity->setDoubleValue(0.75);
    section->addRow("Opacity", opacity);

    column->addWidget(section);
    // The height comes from the size hint, so this has to wait until the section is in the column.
    paper.resize(320, paper.sizeHint().height());
    return testing::grabbed(paper);
}

TEST(FormSectionGolden, HoldsAColourRowASegmentedControlAndASlider) {
    const QPalette original = QApplication::palette();
    EXPECT_TRUE(testing::matchesEditorGolden(drawnSection(), "form-section-light"));

    QApplication::setPalette(darkFusionPalette());
    const QImage dark = drawnSection();
    // Put back before the comparison, so the tests that follow in the same process do not inherit
    // the dark palette; the image is already drawn and does not change with it.
    QApplication::setPalette(original);
    EXPECT_TRUE(testing::matchesEditorGolden(dark, "form-section-dark"));
}

}  // namespace
}  // namespace kelto::app
