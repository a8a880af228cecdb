/*
 * Drives the inspector's appearance and position rows and checks what they show and what they
 * store. A test typically puts a project in the fixture's model, opens the element panel on a
 * hand-made layout and works the widgets as a user would. The result is then read back from the
 * model, in places together with the undo labels. A recurring rule is that a value equal to the
 * default is stored as nothing. Centring is tested as a plain calculation, without a panel.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QToolButton>

#include "ElementPanelFixture.hpp"
#include "KeltoApp/Inspector/AppearancePosition.hpp"
#include "KeltoApp/UIKit/ColorRow.hpp"
#include "KeltoApp/UIKit/ColorWell.hpp"
#include "KeltoApp/UIKit/DoubleSlider.hpp"
#include "KeltoApp/UIKit/FormSection.hpp"
#include "KeltoApp/UIKit/PopupPicker.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"
#include "PickerProbe.hpp"

namespace kelto::app {
namespace {

using Kind = ElementLayout::Kind;
using testing::EditorDesign;
using testing::editorDesignWith;

constexpr const char* placedHero = EditorDesign::hero;

class AppearancePositionTest : public testing::ElementPanelFixture {
protected:
    using ElementPanelFixture::ElementPanelFixture;

    // Adds the element to the first slide and opens the panel on it. The layout's kind is passed
    // separately from the element's own kind, so the caller must keep the two in step.
    AppearancePosition& rowsOf(SlideElement element, Kind kind) {
        // Copied before the element is moved into the project, because the layout below still
        // needs the id.
        const std::string id = element.id;
        model->setProject(editorDesignWith(
            [&](Project& project) { project.slides[0].elements.push_back(std::move(element)); }));
        return elementPanel(placedHero, laidOut(placedHero, id, kind, "Thing"))
            .appearancePosition();
    }

    // Finds the element by the fixed id "thing", so a test that uses this must give that id to
    // rowsOf.
    SlideElement thing() const { return freeElement(placedHero, "thing"); }
};

bool appearanceRowShown(const FormSection& section, QWidget& row) {
    return section.isRowVisible(&row);
}

TEST_F(AppearancePositionTest, BuiltInTextsAndTheBoardsDeviceShowOnlyTheirRows) {
    model->setProject(
        editorDesignWith([](Project& project) { project.slides[0].device = DeviceSlot{}; }));
    AppearancePosition& headline =
        elementPanel(placedHero, laidOut(placedHero, "headline", Kind::text, "Headline"))
            .appearancePosition();
    EXPECT_FALSE(headline.appearance().isHidden());
    EXPECT_TRUE(appearanceRowShown(headline.appearance(), headline.colorRow()));
    for (QWidget* row : std::initializer_list<QWidget*>{
             &headline.opacitySlider(), &headline.storesPicker(), &headline.shadowToggle(),
             &headline.blendPicker(), &headline.blurSlider()}) {
        EXPECT_FALSE(appearanceRowShown(headline.appearance(), *row));
    }
    EXPECT_FALSE(headline.automaticLabel().isHidden());
    EXPECT_TRUE(headline.resetPositionButton().isHidden());
    // isVisibleTo asks whether the button would show if the section did, so the answer does not
    // depend on a window being open.
    EXPECT_FALSE(headline.sendBackwardButton().isVisibleTo(&headline.position()));
    EXPECT_FALSE(appearanceRowShown(headline.position(), headline.spanToggle()));

    ElementLayout device = laidOut(placedHero, "device", Kind::device, "Device");
    // Manual placement swaps the two header items: the automatic label goes and the reset button
    // appears.
    device.isManual = true;
    AppearancePosition& board = elementPanel(placedHero, device).appearancePosition();
    EXPECT_TRUE(board.appearance().isHidden());
    EXPECT_TRUE(board.automaticLabel().isHidden());
    EXPECT_FALSE(board.resetPositionButton().isHidden());
}

// True when `widget` stands in the header row of the section, on the line of
// its title and at its trailing end.
bool inHeaderRow(FormSection& section, const QWidget& widget) {
    // Geometry is only valid once a layout has run, which Qt otherwise puts off for a widget that
    // is not shown. The size and the forced activation make the positions below meaningful.
    section.resize(300, section.sizeHint().height());
    section.layout()->activate();
    const QRect header = section.headerLabel().geometry();
    // The widget may sit inside a nested container, so its corner is translated into the section's
    // coordinates before it is compared with the title.
    const QRect placed(widget.mapTo(&section, QPoint()), widget.size());
    return placed.center().y() >= header.top() && placed.center().y() <= header.bottom() &&
           placed.left() > header.right();
}

TEST_F(AppearancePositionTest, HowTheElementIsPlacedStandsInThePositionHeader) {
    ElementLayout automatic = laidOut(placedHero, "headline", Kind::text, "Headline");
    AppearancePosition& rows = elementPanel(placedHero, automatic).appearancePosition();
    EXPECT_TRUE(inHeaderRow(rows.position(), rows.automaticLabel()));

    ElementLayout byHand = automatic;
    byHand.isManual = true;
    AppearancePosition& placed = elementPanel(placedHero, byHand).appearancePosition();
    EXPECT_TRUE(inHeaderRow(placed.position(), placed.resetPositionButton()));
    EXPECT_LT(placed.resetPositionButton().font().pixelSize(), 12);  // the caption size
}

TEST_F(AppearancePositionTest, AFreeDeviceCastsAShadowUntilToldNotTo) {
    AppearancePosition& rows = rowsOf(
        SlideElement{.id = "thing", .kind = SlideElement::Kind::device, .device = DeviceSlot{}},
        Kind::device);
    // With no shadow value stored, a device counts as having one. Switching it off must therefore
    // store false, and switching it on again removes the value instead of storing true.
    EXPECT_TRUE(rows.shadowToggle().isChecked());
    EXPECT_FALSE(appearanceRowShown(rows.appearance(), rows.shadowColorRow()));
    EXPECT_FALSE(appearanceRowShown(rows.appearance(), rows.blurSlider()));
    rows.shadowToggle().click();
    EXPECT_EQ(thing().shadow, false);
    rows.shadowToggle().click();
    EXPECT_EQ(thing().shadow, std::nullopt);
    EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Remove Shadow", "Add Shadow"}));
}

// A shape's default is the reverse of a device's: no stored value means no shadow, so on is stored
// as true and off as nothing.
TEST_F(AppearancePositionTest, AShapesShadowColourKeepsItsStyleTidy) {
    AppearancePosition& rows =
        rowsOf(SlideElement{.id = "thing", .kind = SlideElement::Kind::shape}, Kind::shape);
    EXPECT_FALSE(rows.shadowToggle().isChecked());
    rows.shadowToggle().click();
    EXPECT_EQ(thing().shadow, true);
    ASSERT_TRUE(appearanceRowShown(rows.appearance(), rows.shadowColorRow()));
    // No style is stored yet, so the row shows the default, opaque black.
    EXPECT_EQ(rows.shadowColorRow().values().shown, RGBColor(0, 0, 0, 1));

    // Picking a colour also writes an opacity of 0.6, which is why the reset further down needs
    // that opacity taken out first to leave an empty style.
    rows.shadowColorRow().well().pick(QColor(255, 0, 0));
    EXPECT_EQ(thing().shadowStyle, (ShadowStyle{.color = RGBColor(1, 0, 0, 1), .opacity = 0.6}));
    // Without the opacity the picked colour brought, the style is empty.
    model->updateElement(*elementPanel_->element(), "Tidy", std::nullopt,
                         [](SlideElement& e) { e.shadowStyle->opacity = std::nullopt; });
    // Resetting the colour leaves the style with no content, so the whole style is removed while
    // the shadow itself stays on.
    rows.shadowColorRow().resetButton().click();
    EXPECT_EQ(thing().shadowStyle, std::nullopt);
    EXPECT_EQ(thing().shadow, true);

    rows.shadowColorRow().well().pick(QColor(255, 0, 0));
    // Switching the shadow off discards the style too, although it holds a colour and an opacity
    // again.
    rows.shadowToggle().click();
    EXPECT_EQ(thing().shadow, std::nullopt);
    EXPECT_EQ(thing().shadowStyle, std::nullopt);
}

TEST_F(AppearancePositionTest, SlidersStoreRoundedValuesAndDropNeutralOnes) {
    // Pointers to members let one table name both the slider to move and the element field it
    // should change.
    struct Case {
        const char* name;
        DoubleSlider& (AppearancePosition::*slider)() const;
        double value;
        std::optional<double> SlideElement::*field;
        std::optional<double> stored;
    };
    // A blur of 0.001 and an opacity of 0.996 are close enough to none and full to be stored as
    // nothing, while 0.1234 is kept as 0.123.
    const Case cases[] = {
        {"blur nearly none", &AppearancePosition::blurSlider, 0.001, &SlideElement::blur,
         std::nullopt},
        {"blur", &AppearancePosition::blurSlider, 0.1234, &SlideElement::blur, 0.123},
        {"opacity nearly full", &AppearancePosition::opacitySlider, 0.996, &SlideElement::opacity,
         std::nullopt},
        {"opacity", &AppearancePosition::opacitySlider, 0.5, &SlideElement::opacity, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with both fields set, so an empty result proves that the slider removed
        // a stored value, not that it never wrote one.
        AppearancePosition& rows = rowsOf(
            SlideElement{
                .id = "thing", .kind = SlideElement::Kind::shape, .opacity = 0.3, .blur = 0.05},
            Kind::shape);
        (rows.*c.slider)().setValue((rows.*c.slider)().stepFor(c.value));
        const SlideElement now = thing();
        ASSERT_EQ(now.*c.field, c.stored);
    }
}

TEST_F(AppearancePositionTest, StoresAndBlendRemoveTheirDefaults) {
    AppearancePosition& rows =
        rowsOf(SlideElement{.id = "thing",
                            .kind = SlideElement::Kind::shape,
                            .platforms = std::vector{Platform::android, Platform::ios},
                            .blend = BlendMode::screen},
               Kind::shape);
    EXPECT_EQ(rows.storesPicker().currentIndex(), 2);
    // Emitting the signal directly stands for a user choosing entry 0, which stores no platform
    // list at all.
    rows.storesPicker().activated(0);
    EXPECT_EQ(thing().platforms, std::nullopt);
    EXPECT_EQ(rows.blendPicker().currentText(), "Screen");
    testing::pickValue(rows.blendPicker(), "color-dodge");
    EXPECT_EQ(thing().blend, BlendMode::colorDodge);
    // Normal is the default blend, so choosing it clears the field, yet the picker still shows its
    // name.
    testing::pickValue(rows.blendPicker(), "normal");
    EXPECT_EQ(thing().blend, std::nullopt);
    EXPECT_EQ(rows.blendPicker().currentText(), "Normal");
}

TEST_F(AppearancePositionTest, CentringUsesTheSlideUnderTheElement) {
    const double width = 1000;
    const double height = 2000;
    const Placement current{.x = 1.2, .y = 0.3, .width = 0.2};
    // On the right-hand slide of a two-slide board.
    const Placement right =
        AppearancePosition::centered(current, Rect(1100, 500, 200, 100), width, height, true);
    EXPECT_DOUBLE_EQ(right.x, 1.2 + (1500 - 1200) / width);
    EXPECT_DOUBLE_EQ(right.y, 0.3);
    // Vertically the middle is at 550 and the slide's at 1000, a shift of 450 / 2000 = 0.225, so y
    // becomes 0.525.
    const Placement down =
        AppearancePosition::centered(current, Rect(100, 500, 200, 100), width, height, false);
    EXPECT_DOUBLE_EQ(down.y, 0.3 + (1000 - 550) / height);
    EXPECT_DOUBLE_EQ(down.x, 1.2);
    EXPECT_DOUBLE_EQ(down.width, 0.2);
}

TEST_F(AppearancePositionTest, TextSizeScalesWidthAndFontInOneStep) {
    model->setProject(EditorDesign::project());
    ElementLayout headline = laidOut(placedHero, "headline", Kind::text, "Headline");
    headline.placement = Placement{.x = 0.5, .y = 0.3, .width = 0.4};
    AppearancePosition& rows = elementPanel(placedHero, headline).appearancePosition();
    EXPECT_NEAR(rows.sizeSlider().doubleValue(), 1.0, 0.001);
    // Doubling the size takes the width from 0.4 to 0.8 and the font scale to 2. A single undo
    // label shows that both were changed as one step.
    rows.sizeSlider().setValue(rows.sizeSlider().stepFor(2));
    const Placement placed = model->currentPlacement(headline);
    EXPECT_NEAR(placed.width, 0.8, 1e-4);
    EXPECT_EQ(placed.fontScale, 2.0);
    EXPECT_EQ(undoLabels(), std::vector<std::string>{"Resize Headline"});

    // A turn of 0.4 comes out as zero, and zero is kept as no rotation.
    rows.rotationSlider().setValue(rows.rotationSlider().stepFor(0.4));
    EXPECT_EQ(model->currentPlacement(headline).rotation, std::nullopt);
    EXPECT_EQ(rows.rotationText().text(), QStringLiteral("0°"));
}

TEST_F(AppearancePositionTest, SpanningIsOfferedOnlyInASpread) {
    const std::pair<const char*, bool> cases[] = {{EditorDesign::hero, false},
                                                  {EditorDesign::deviceTop, true}};
    for (const auto& [board, offered] : cases) {
        SCOPED_TRACE(board);
        model->setProject(editorDesignWith([board = std::string(board)](Project& project) {
            // The slide is found by its id, unlike in rowsOf, because the boards compared here are
            // different slides.
            for (Slide& slide : project.slides) {
                if (slide.id == board) {
                    slide.elements.push_back(
                        SlideElement{.id = "thing", .kind = SlideElement::Kind::shape});
                }
            }
        }));
        AppearancePosition& rows =
            elementPanel(board, laidOut(board, "thing", Kind::shape, "Shape")).appearancePosition();
        EXPECT_EQ(appearanceRowShown(rows.position(), rows.spanToggle()), offered);
    }
}

}  // namespace
}  // namespace kelto::app
