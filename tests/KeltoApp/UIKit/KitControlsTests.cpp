/*
 * Drives the segmented control, the slider and the pop-up picker as a user and as a model would,
 * and checks that the two are told apart. A value set by code shows without a signal, while a
 * click or key press reports through one. Signal spies count the reports, so a control that echoed
 * the model's value would be caught by a wrong count. The picker's action entries are queued, so
 * those tests send the posted events by hand before they look at the result.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <cmath>
#include <limits>

#include "KeltoApp/Support/PointerInput.hpp"
#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/UIKit/DoubleSlider.hpp"
#include "KeltoApp/UIKit/PopupPicker.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"

namespace kelto::app {
namespace {

// The control is never shown or laid out here, so it gets its size by hand; the clicks are aimed
// at the centres of its segments and need real rectangles.
SegmentedControl& threeSegments(SegmentedControl& control) {
    for (const char* text : {"Default", "Left", "Right"}) {
        control.addSegment(text);
    }
    control.resize(control.sizeHint());
    return control;
}

TEST(SegmentedControl, ReportsTheUsersChoiceAndNeverTheModelsValue) {
    SegmentedControl control;
    threeSegments(control);
    QSignalSpy activated(&control, &SegmentedControl::activated);

    control.setCurrentIndex(2);
    EXPECT_EQ(control.currentIndex(), 2);
    EXPECT_EQ(activated.count(), 0);

    testing::click(control, control.segmentRect(1).center());
    EXPECT_EQ(control.currentIndex(), 1);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 1);

    // Choosing the chosen segment again is still a choice; arrow keys choose
    // the neighbour and stop at the ends.
    testing::click(control, control.segmentRect(1).center());
    // From segment 1 the first key moves to 0 and the second stays there, yet both report. With
    // the two clicks that makes four signals.
    QTest::keyClick(&control, Qt::Key_Left);
    QTest::keyClick(&control, Qt::Key_Left);
    ASSERT_EQ(activated.count(), 4);
    EXPECT_EQ(activated.at(2).at(0).toInt(), 0);
    EXPECT_EQ(activated.at(3).at(0).toInt(), 0);

    // Three segments have the indexes 0 to 2, so 7 leaves none chosen, again without a signal.
    control.setCurrentIndex(7);
    EXPECT_EQ(control.currentIndex(), -1);
    EXPECT_EQ(activated.count(), 4);
}

TEST(DoubleSlider, MapsItsTenThousandStepsOntoTheRangeBothWays) {
    DoubleSlider slider;
    slider.setDoubleRange(-0.5, 1.5);
    struct Case {
        double value;
        int step;
    };
    // The range is 2 wide, so one step is 0.0002. The value 0.5 lies 1.0 above the start and gives
    // step 5000; -0.4999 is half a step up and still counts as 0, while -0.4998 is a whole step.
    // Values outside the range, infinities included, are held to its ends.
    const Case cases[] = {
        {-0.5, 0},
        {1.5, 10000},
        {0.5, 5000},
        {-0.4999, 0},
        {-0.4998, 1},
        {-7.0, 0},
        {9.0, 10000},
        {std::numeric_limits<double>::infinity(), 10000},
        {-std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(slider.stepFor(c.value), c.step);
    }
    EXPECT_EQ(slider.valueAt(0), -0.5);
    EXPECT_EQ(slider.valueAt(10000), 1.5);  // exactly the end
    // A quarter of the steps is a quarter of the range: -0.5 + 0.25 × 2 = 0.
    EXPECT_DOUBLE_EQ(slider.valueAt(2500), 0.0);
    EXPECT_EQ(slider.valueAt(20000), 1.5);
}

TEST(DoubleSlider, ShowsTheModelsValueQuietlyAndReportsTheUsersMoves) {
    DoubleSlider slider;
    slider.setDoubleRange(0, 2);
    QSignalSpy changes(&slider, &DoubleSlider::doubleValueChanged);

    slider.setDoubleValue(1.5);
    slider.setDoubleValue(std::nan(""));  // ignored
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 1.5);
    slider.setDoubleRange(3, 3);  // refused: the range stays
    EXPECT_EQ(slider.doubleMaximum(), 2);
    EXPECT_EQ(changes.count(), 0);

    QTest::keyClick(&slider, Qt::Key_Right);  // one hundredth of the range
    ASSERT_EQ(changes.count(), 1);
    // A hundredth of 2 is 0.02, so 1.5 becomes 1.52; in steps, 7500 becomes 7600.
    EXPECT_DOUBLE_EQ(changes.at(0).at(0).toDouble(), 1.52);
}

TEST(PopupPicker, AReservedEntryRunsItsActionAndTheModelsValueShowsAgain) {
    PopupPicker picker;
    QString modelValue = "iphone";
    int actionsRun = 0;
    picker.addHeader("Frames");
    picker.addChoice("iPhone", "iphone");
    picker.addChoice("Pixel", "pixel");
    picker.addDivider();
    picker.addActionEntry("Add Frame…", "__add-frame__", [&] {
        ++actionsRun;
        // The action changed the model meanwhile, and the panel shows it.
        modelValue = "pixel";
        picker.setModelValue(modelValue);
    });
    picker.setModelValue(modelValue);
    QSignalSpy chosen(&picker, &PopupPicker::chosen);
    EXPECT_EQ(picker.currentText(), "iPhone");

    const int reserved = picker.indexOfValue("__add-frame__");
    // Setting the index by code doesn't emit `activated`, so the test does both, in the order of a
    // real click: the reserved entry is current by the time the signal comes.
    picker.setCurrentIndex(reserved);
    emit picker.activated(reserved);  // as the pop-up list does on a click
    EXPECT_EQ(picker.currentText(), "iPhone");
    EXPECT_EQ(actionsRun, 0);  // until the click has been handled
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(actionsRun, 1);
    // The entry's reserved value must not reach the model as if it were a choice.
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(picker.currentText(), "Pixel");

    const int iphone = picker.indexOfValue("iphone");
    picker.setCurrentIndex(iphone);
    emit picker.activated(iphone);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), "iphone");

    // The header is bold and can never be chosen.
    const auto* items = qobject_cast<QStandardItemModel*>(picker.model());
    ASSERT_NE(items, nullptr);
    EXPECT_FALSE(items->item(0)->isEnabled());
    EXPECT_TRUE(picker.itemData(0, Qt::FontRole).value<QFont>().bold());
}

TEST(PopupPicker, AnActionThatRebuildsThePanelTakesThePickerWithIt) {
    auto* picker = new PopupPicker;
    picker->addChoice("iPhone", "iphone");
    // The action deletes the picker that queued it, so the picker may not use its own members once
    // the action has been called. A mistake would show as a crash rather than a failed check.
    picker->addActionEntry("Choose Screen…", "__choose-screen__", [&] { delete picker; });
    picker->setModelValue("iphone");
    // Row 0 is the one choice, so the action entry is row 1.
    emit picker->activated(1);
    QCoreApplication::sendPostedEvents();  // must not touch the deleted picker
    SUCCEED();
}

}  // namespace
}  // namespace kelto::app
