/*
 * Turns the mouse wheel over controls in the inspector's forms and checks who takes it. Over a
 * control without the focus, the form scrolls while the control's value, the saved project and the
 * undo history stay as they were; over a focused one, the form stays put and the control records
 * an edit. The panels are built on the fixture's model and sized short, since a form with nothing
 * to scroll would fail the scrolling checks. Each test runs once in the light and once in the dark
 * appearance.
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "InspectorFixture.hpp"
#include "KeltoApp/Inspector/ProjectPanel.hpp"
#include "KeltoApp/Inspector/Rows/FillControl.hpp"
#include "KeltoApp/Inspector/Rows/FillEditor.hpp"
#include "KeltoApp/Inspector/Rows/TextStyleControls.hpp"
#include "KeltoApp/Support/AppearanceScope.hpp"
#include "KeltoApp/Support/PointerInput.hpp"
#include "KeltoApp/UIKit/DoubleSlider.hpp"
#include "KeltoApp/UIKit/FormScroll.hpp"
#include "KeltoApp/UIKit/PopupPicker.hpp"

namespace kelto::app {
namespace {

using testing::EditorDesign;

// Both backgrounds are gradients, so that the angle sliders are on show.
Project gradientDesign() {
    return testing::editorDesignWith([](Project& project) {
        const auto gradient = [](const char* from, const char* to) {
            return Fill{Fill::Linear{.colors = {*RGBColor::fromHex(from), *RGBColor::fromHex(to)},
                                     .angle = 160}};
        };
        project.theme.background = gradient("#FFFFFF", "#DDE3EA");
        project.theme.invertedBackground = gradient("#14171D", "#2B313B");
    });
}

// What a control shows, to tell that the wheel left it alone.
int shownStep(const QWidget& control) {
    // A slider answers with its value, a picker with its row. Anything else must not be passed:
    // the second cast is used without a null check, so a new kind of control needs its own branch.
    if (const auto* slider = qobject_cast<const DoubleSlider*>(&control)) {
        return slider->value();
    }
    return qobject_cast<const PopupPicker*>(&control)->currentIndex();
}

// QRectF keeps the half pixel that QRect::center() drops: a widget 25 high has its middle at 12.5,
// not 12.
QPointF middleOf(const QWidget& widget) {
    return QRectF(widget.rect()).center();
}

// The inspector's forms are scrolled with the wheel over whatever control
// lies under the pointer; only a control the user has put the focus in
// takes the wheel for itself.
class FormWheelTest : public testing::InspectorFixture,
                      public ::testing::WithParamInterface<AppearanceSetting> {
protected:
    FormWheelTest() : InspectorFixture(gradientDesign()) {}

    // One notch over the control, in whichever direction the form can
    // still scroll; true when the form scrolled.
    static bool wheelScrollsForm(FormScroll& form, QWidget& control) {
        // Bringing the control into view can move the bar itself, so the starting value is read
        // only afterwards.
        form.ensureWidgetVisible(&control);
        QScrollBar& bar = *form.verticalScrollBar();
        const int before = bar.value();
        // A bar at its minimum gets -1, which scrolls down; one at 40 above a minimum of 0 gets 1,
        // which scrolls up. A form with no scroll range cannot move either way and gives false.
        testing::turnWheel(control, middleOf(control), before > bar.minimum() ? 1 : -1);
        return bar.value() != before;
    }

    // Flushes first, so that the bytes include edits still waiting to be written. A failed flush
    // is reported but doesn't end the test.
    std::string savedProject() {
        EXPECT_TRUE(model->flush());
        return package.bytes();
    }
};

TEST_P(FormWheelTest, OverTheProjectTabItScrollsAndChangesNothing) {
    const testing::AppearanceScope appearance(GetParam());
    ProjectPanel panel(*bridge, runtime, {"Inter", "Noto Sans"});
    panel.resize(320, 360);
    panel.show();
    // Taken once the panel is up, so the comparison at the end covers only what the wheel did.
    const std::string before = savedProject();

    struct Control {
        const char* name;
        QWidget& widget;
    };
    const Control controls[] = {
        {"light background angle", panel.lightBackground().editor().angleSlider()},
        {"dark background angle", panel.darkBackground().editor().angleSlider()},
        {"headline spacing", panel.headlineControls().spacingSlider()},
        {"headline lean", panel.headlineControls().leanSlider()},
        {"font", panel.fontPicker()},
        {"headline weight", panel.headlineWeightPicker()},
        {"accent words", panel.accentWordsPicker()},
    };
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name);
        // A control scrolled out of the pane still counts as visible; this stops the test only
        // when one is hidden outright.
        ASSERT_TRUE(control.widget.isVisible());
        const int shown = shownStep(control.widget);
        EXPECT_TRUE(wheelScrollsForm(panel.form(), control.widget));
        EXPECT_EQ(shownStep(control.widget), shown);
        // Had the wheel given the control the focus, the next notch would change its value.
        EXPECT_FALSE(control.widget.hasFocus());
    }
    // An edit made and then reversed would leave the bytes equal but still show up as an undo
    // step.
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_EQ(savedProject(), before);
}

TEST_P(FormWheelTest, OverTheLookPickerItScrollsAndKeepsTheShownLook) {
    const testing::AppearanceScope appearance(GetParam());
    SlidePanel& panel = panelFor(EditorDesign::hero);
    panel.resize(320, 240);
    panel.show();
    const std::optional<std::string> shownLook = model->variantID();
    const std::string before = savedProject();

    EXPECT_TRUE(wheelScrollsForm(panel.form(), panel.lookPicker()));

    EXPECT_EQ(model->variantID(), shownLook);
    EXPECT_EQ(savedProject(), before);
}

TEST_P(FormWheelTest, AControlWithTheFocusStillTakesTheWheel) {
    const testing::AppearanceScope appearance(GetParam());
    ProjectPanel panel(*bridge, runtime, {"Inter", "Noto Sans"});
    panel.resize(320, 360);
    panel.show();
    panel.activateWindow();
    // A widget holds the keyboard focus only in an active window, so the focus checks below depend
    // on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));

    struct Control {
        const char* name;
        QWidget& widget;
        std::string undoLabel;
    };
    const Control controls[] = {
        {"headline spacing", panel.headlineControls().spacingSlider(), "Change Spacing"},
        {"headline weight", panel.headlineWeightPicker(), "Change Weight"},
    };
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name);
        panel.form().ensureWidgetVisible(&control.widget);
        control.widget.setFocus();
        ASSERT_TRUE(control.widget.hasFocus());
        // Read after the control is brought into view, so that this movement isn't taken for the
        // wheel's.
        const int scrolled = panel.form().verticalScrollBar()->value();

        testing::turnWheel(control.widget, middleOf(control.widget), 1);

        EXPECT_EQ(panel.form().verticalScrollBar()->value(), scrolled);
        // Stops before back() is called on an empty list. Only the newest label is compared, as
        // the earlier control has left its own.
        ASSERT_FALSE(undoLabels().empty());
        EXPECT_EQ(undoLabels().back(), control.undoLabel);
    }
}

INSTANTIATE_TEST_SUITE_P(Appearances, FormWheelTest,
                         ::testing::Values(AppearanceSetting::light, AppearanceSetting::dark),
                         [](const ::testing::TestParamInfo<AppearanceSetting>& info) {
                             // The names must differ for each value, as GoogleTest rejects
                             // duplicates; a third appearance would also come out as "Light" here.
                             return info.param == AppearanceSetting::dark ? "Dark" : "Light";
                         });

}  // namespace
}  // namespace kelto::app
