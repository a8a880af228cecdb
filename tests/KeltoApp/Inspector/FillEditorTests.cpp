#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "KeltoApp/Inspector/Rows/FillEditor.hpp"
#include "KeltoApp/Support/EditorFixture.hpp"
#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ColorWell.hpp"
#include "KeltoApp/UIKit/DoubleSlider.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"

namespace kelto::app {
namespace {

constexpr RGBColor stopRed(1, 0, 0, 1);
constexpr RGBColor stopGreen(0, 1, 0, 1);
constexpr RGBColor stopBlue(0, 0, 1, 1);

// An editor without a model whose reports are kept.
struct RecordedEditor {
    explicit RecordedEditor(const Fill& fill, ProjectModel* model = nullptr)
        : editor(model, ColorTarget{"background", "hero"},
                 [this](const Fill& changed) { fills.push_back(changed); }) {
        editor.setFill(fill);
    }

    // The one fill reported, of the kind `Kind`.
    template <typename Kind>
    Kind reported() const {
        EXPECT_EQ(fills.size(), 1U);
        return fills.empty() ? Kind{} : std::get<Kind>(fills.back().value);
    }

    std::vector<Fill> fills;
    FillEditor editor;
};

Fill threeStops(double angle = 30) {
    return Fill{Fill::Linear{.colors = {stopRed, stopGreen, stopBlue}, .angle = angle}};
}

Fill editedGlow(double x = 0.5, double radius = 0.75) {
    return Fill{
        Fill::Radial{.colors = {stopRed, stopGreen, stopBlue}, .x = x, .y = 0.4, .radius = radius}};
}

Fill editedPicture(double dim = 0) {
    return Fill{
        ImageFill{.path = "assets/photos/beach.png", .fit = ImageFill::Fit::cover, .dim = dim}};
}

TEST(FillEditor, PickedColoursReplaceOnlyTheFirstOrTheLastStop) {
    const QColor picked("#808000");
    const RGBColor x = rgbColor(picked);
    struct Case {
        const char* name;
        Fill fill;
        ColorWell& (FillEditor::*well)() const;
        std::vector<RGBColor> colors;
    };
    const Case cases[] = {
        {"From", threeStops(), &FillEditor::fromWell, {x, stopGreen, stopBlue}},
        {"To", threeStops(), &FillEditor::toWell, {stopRed, stopGreen, x}},
        {"Center", editedGlow(), &FillEditor::centerWell, {x, stopGreen, stopBlue}},
        {"Edge", editedGlow(), &FillEditor::edgeWell, {stopRed, stopGreen, x}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedEditor recorded(c.fill);
        (recorded.editor.*c.well)().pick(picked);
        ASSERT_EQ(recorded.fills.size(), 1U);
        Fill expected = c.fill;
        std::visit(
            [&](auto& value) {
                if constexpr (requires { value.colors; }) {
                    value.colors = c.colors;
                }
            },
            expected.value);
        EXPECT_EQ(recorded.fills[0], expected);
    }
}

TEST(FillEditor, APickedColourIsOpaqueAndAnEchoOfTheShownOneIsNoEdit) {
    Fill translucent = threeStops();
    std::get<Fill::Linear>(translucent.value).colors[0] = stopRed.withAlpha(0.5);
    RecordedEditor recorded(translucent);
    EXPECT_EQ(recorded.editor.fromWell().color().alpha(), 128);
    recorded.editor.fromWell().pick(QColor(255, 0, 0, 128));
    EXPECT_EQ(recorded.reported<Fill::Linear>().colors[0], stopRed);

    RecordedEditor opaque(threeStops());
    opaque.editor.fromWell().pick(QColor(Qt::red));
    opaque.editor.colorWell().pick(QColor(Qt::red));  // a well of another kind
    EXPECT_TRUE(opaque.fills.empty());
}

TEST(FillEditor, TheAngleRoundsToWholeDegreesAndItsLabelTruncates) {
    for (const auto& [reported, stored] : {std::pair{359.5, 360.0}, std::pair{44.5, 45.0},
                                           std::pair{-0.4, -0.0}, std::pair{12.2, 12.0}}) {
        SCOPED_TRACE(reported);
        RecordedEditor recorded(threeStops());
        recorded.editor.angleSlider().doubleValueChanged(reported);
        const Fill::Linear turned = recorded.reported<Fill::Linear>();
        EXPECT_EQ(turned.angle, stored);
        EXPECT_EQ(turned.colors, (std::vector<RGBColor>{stopRed, stopGreen, stopBlue}));
    }

    constexpr double infinity = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> labels[] = {
        {45, "45°"},      {45.7, "45°"},
        {-12.5, "-12°"},  {0.9, "0°"},
        {NAN, "—"},       {infinity, "—"},
        {-infinity, "—"}, {1e300, "—"},
        {9.3e18, "—"},    {-9223372036854775808.0, "-9223372036854775808°"},
    };
    for (const auto& [angle, text] : labels) {
        SCOPED_TRACE(angle);
        EXPECT_EQ(FillEditor::angleText(angle), QString::fromUtf8(text));
    }
    RecordedEditor shown(threeStops(45.7));
    EXPECT_EQ(shown.editor.angleLabel().text(), "45°");
}

TEST(FillEditor, GlowSlidersStoreTwoDecimalsAndKeepTheRest) {
    RecordedEditor recorded(editedGlow());
    recorded.editor.acrossSlider().doubleValueChanged(0.333);
    const Fill::Radial moved = recorded.reported<Fill::Radial>();
    EXPECT_EQ(moved.x, 0.33);
    EXPECT_EQ(moved.y, 0.4);
    EXPECT_EQ(moved.radius, 0.75);
    EXPECT_EQ(moved.colors, (std::vector<RGBColor>{stopRed, stopGreen, stopBlue}));
}

TEST(FillEditor, ValuesOutsideARangeShowAtItsEndAndStoreOnlyWhatTheSliderGives) {
    RecordedEditor dim(editedPicture(0.9));
    DoubleSlider& dimSlider = dim.editor.dimSlider();
    EXPECT_EQ(dimSlider.value(), DoubleSlider::steps);
    EXPECT_TRUE(dim.fills.empty());
    dimSlider.setValue(DoubleSlider::steps - 1);  // the user moves it
    ASSERT_EQ(dim.fills.size(), 1U);
    EXPECT_LE(std::get<ImageFill>(dim.fills[0].value).dim, 0.8);

    RecordedEditor small(editedGlow(0.5, 0.05));
    DoubleSlider& sizeSlider = small.editor.sizeSlider();
    EXPECT_EQ(sizeSlider.value(), 0);
    sizeSlider.setValue(1);
    ASSERT_EQ(small.fills.size(), 1U);
    EXPECT_GE(std::get<Fill::Radial>(small.fills[0].value).radius, 0.1);
}

TEST(FillEditor, ShowsOnlyTheRowsOfTheFillsKind) {
    RecordedEditor recorded(Fill{Fill::Solid{stopRed}});
    FillEditor& editor = recorded.editor;
    EXPECT_TRUE(editor.isRowVisible(&editor.colorWell()));
    EXPECT_FALSE(editor.isRowVisible(&editor.fromWell()));

    editor.setFill(editedGlow());
    EXPECT_FALSE(editor.isRowVisible(&editor.colorWell()));
    EXPECT_TRUE(editor.isRowVisible(&editor.sizeSlider()));
    EXPECT_FALSE(editor.isRowVisible(&editor.angleSlider()));
    EXPECT_FALSE(editor.isRowVisible(&editor.dimSlider()));
}

TEST(FillEditor, APictureShowsItsFileNameAndItsFit) {
    RecordedEditor recorded(editedPicture());
    EXPECT_EQ(recorded.editor.imageName().text(), "beach.png");
    EXPECT_EQ(recorded.editor.fitControl().currentIndex(), 0);
    EXPECT_EQ(recorded.editor.replaceButton(), nullptr);  // no model, no button

    recorded.editor.fitControl().activated(1);
    const ImageFill fitted = recorded.reported<ImageFill>();
    EXPECT_EQ(fitted.fit, ImageFill::Fit::contain);
    EXPECT_EQ(fitted.path, "assets/photos/beach.png");
}

class FillEditorWithModel : public testing::EditorFixture {};

TEST_F(FillEditorWithModel, ReplaceReportsANewPathOnlyWhenOneCameIn) {
    RecordedEditor recorded(editedPicture(0.3), model.get());
    ASSERT_NE(recorded.editor.replaceButton(), nullptr);
    ui.choose(std::nullopt);
    recorded.editor.replaceButton()->click();
    EXPECT_TRUE(recorded.fills.empty());
    ASSERT_EQ(ui.fileRequests().size(), 1U);
    EXPECT_EQ(ui.fileRequests()[0].title, "Choose an image.");
}

}  // namespace
}  // namespace kelto::app
