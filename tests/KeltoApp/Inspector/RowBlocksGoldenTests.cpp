/*
 * Draws two of the inspector's row blocks, the fill chooser and the device controls, each alone in
 * a form section, and compares them with golden images. The values are handed straight to the
 * controls and not read from the model's project, so a picture shows states that the design itself
 * need not contain.
 */
#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "KeltoApp/Inspector/Rows/DeviceControls.hpp"
#include "KeltoApp/Inspector/Rows/FillControl.hpp"
#include "KeltoApp/Support/EditorFixture.hpp"
#include "KeltoApp/Support/EditorGolden.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/FormSection.hpp"

namespace kelto::app {
namespace {

class RowBlocksGolden : public testing::EditorFixture {
protected:
    // The block in a section on the window's paper, as the inspector
    // shows it.
    QImage drawn(const QString& header, QWidget* block) {
        // Lives on the stack. The layout makes the section a child of this widget, so it is
        // destroyed with it on return, and a block should be passed in for one call only.
        BrandSurface paper(Brand::paper());
        auto* column = new QVBoxLayout(&paper);
        column->setContentsMargins(12, 12, 12, 12);
        auto* section = new FormSection(header);
        section->addRow(block);
        column->addWidget(section);
        // The width is fixed at 340, which leaves the section 316 between the margins. The height
        // comes from the size hint, so this has to follow the adding of the row.
        paper.resize(340, paper.sizeHint().height());
        return testing::grabbed(paper);
    }
};

TEST_F(RowBlocksGolden, AFillChooserWithAGradientInEffectAndItsEditor) {
    auto* chooser = new FillControl(*model, runtime, ColorTarget{"background", "hero"}, {}, {});
    const RGBColor coral(0.97, 0.45, 0.35, 1);
    // A custom gradient is in effect while the base "light" is also given as selected, so the
    // picture shows both the base tiles and the gradient's editor.
    chooser->setValues(
        {.fill = Fill{Fill::Linear{.colors = {coral, RGBColor(0.36, 0.2, 0.62, 1)}, .angle = 135}},
         .bases = {{.id = "light",
                    .label = "Light",
                    .preview = Fill{Fill::Solid{RGBColor(1, 1, 1, 1)}}},
                   {.id = "dark",
                    .label = "Dark",
                    .preview = Fill{Fill::Solid{RGBColor(0.1, 0.1, 0.12, 1)}}}},
         .selectedBase = "light",
         .suggestion = coral});
    EXPECT_TRUE(
        testing::matchesEditorGolden(drawn("Background", chooser), "fill-control-gradient"));
}

TEST_F(RowBlocksGolden, DeviceControlsWithFinishesAndACrop) {
    DeviceCatalog catalog;
    catalog.frames = {DeviceFrame{.id = "phone", .name = "Phone", .platform = Platform::ios}};
    // A copy: the finishes are added to the frame in use, and the catalog's entry stays without
    // them.
    DeviceFrame frame = catalog.frames[0];
    frame.spec.defaultFinish = "night-sky";
    frame.spec.finishes = {"night-sky", "titanium-gray", "cosmic-orange"};
    // The slot's finish differs from the frame's default, so the picture shows a choice and not
    // the fallback.
    DeviceSlot slot{.screenshot = "assets/shot.png", .frame = "phone", .finish = "titanium-gray"};
    // The crop runs from 0.1 to 0.9 across and from 0.4 to 0.55 down, a wide, low strip.
    slot.crop = CropRect{.x = 0.1, .y = 0.4, .width = 0.8, .height = 0.15};
    auto* controls = new DeviceControls(*model, "hero", {}, catalog);
    controls->setValues({.slot = slot, .frameInUse = frame});
    EXPECT_TRUE(testing::matchesEditorGolden(drawn("Device", controls), "device-controls-crop"));
}

}  // namespace
}  // namespace kelto::app
