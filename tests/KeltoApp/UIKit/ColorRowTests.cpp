/*
 * Drives a ColorRow through its well and its reset button and checks what reaches the callback it
 * was built with: a colour for a pick, an empty optional for a reset. Most tests record those
 * calls as strings or look at the widgets directly. The last one closes the loop with the editor's
 * model: the callback edits the slide, and the test feeds the slide's accent back to the row
 * through setValues after each edit.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QToolButton>
#include <optional>
#include <string>
#include <vector>

#include "KeltoApp/Support/EditorFixture.hpp"
#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/UIKit/ColorRow.hpp"
#include "KeltoApp/UIKit/ColorWell.hpp"
#include "KeltoApp/UIKit/FormSection.hpp"

namespace kelto::app {
namespace {

constexpr RGBColor slateBlue(0.2, 0.4, 0.8, 1);  // "#3366CC"

// A row whose `set` calls are written down as hex strings, "none" for a reset.
struct RecordedRow {
    // The callback captures this, so a RecordedRow has to stay where it was built; a copy or a
    // move would leave it writing into the old object.
    explicit RecordedRow(const RGBColor& shown, bool isCustom = true)
        : row(ColorTarget{"color", "e1"}, [this](const std::optional<RGBColor>& color) {
              calls.push_back(color ? color->hex() : "none");
          }) {
        row.setValues({.title = "Color",
                       .shown = shown,
                       .isCustom = isCustom,
                       .resetHelp = "Back to the theme color"});
    }

    std::vector<std::string> calls;
    // Declared after calls, so the list exists before the row can report and is destroyed after
    // it.
    ColorRow row;
};

TEST(ColorRow, ReportsAPickOpaqueAndOnlyWhenItsHexDiffersFromTheShownColour) {
    struct Case {
        const char* name;
        RGBColor shown;
        QColor picked;
        std::vector<std::string> calls;
    };
    // A pick is compared after rounding to eight bits: 0.2011, 0.3989 and 0.8009 times 255 give
    // 51, 102 and 204, which is #3366CC again, so nothing is reported. Reported colours lose their
    // alpha, and an invalid QColor counts as black, which makes it silent over black and a change
    // over white.
    const Case cases[] = {
        {"the shown colour, echoed by the dialog", slateBlue, QColor("#3366cc"), {}},
        {"a colour that rounds to the same channels",
         slateBlue,
         QColor::fromRgbF(0.2011f, 0.3989f, 0.8009f),
         {}},
        {"another colour", slateBlue, QColor("#3366cd"), {"#3366CD"}},
        {"the same red, green and blue as a translucent shown colour",
         RGBColor(0.2, 0.4, 0.8, 0.5),
         QColor("#3366cc"),
         {"#3366CC"}},
        {"a translucent pick", RGBColor(0, 0, 0, 1), QColor(51, 102, 204, 128), {"#3366CC"}},
        {"a colour that does not convert, over black", RGBColor(0, 0, 0, 1), QColor(), {}},
        {"a colour that does not convert, over white", RGBColor(1, 1, 1, 1), QColor(), {"#000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedRow recorded(c.shown);
        recorded.row.well().pick(c.picked);
        EXPECT_EQ(recorded.calls, c.calls);
    }
}

TEST(ColorRow, TheWellShowsATranslucentColourTranslucent) {
    RecordedRow recorded(RGBColor(0.2, 0.4, 0.8, 0.5));
    EXPECT_EQ(recorded.row.well().color().alpha(), 128);
    EXPECT_EQ(recorded.row.well().color().name(), "#3366cc");
}

TEST(ColorRow, ResetGivesUpTheOwnColourOncePerPress) {
    RecordedRow recorded(slateBlue);
    recorded.row.show();
    QTest::mouseClick(&recorded.row.resetButton(), Qt::LeftButton);
    EXPECT_EQ(recorded.calls, std::vector<std::string>{"none"});
    // No setValues came in between, so the row still counts as custom and the second press reports
    // again.
    QTest::mouseClick(&recorded.row.resetButton(), Qt::LeftButton);
    EXPECT_EQ(recorded.calls, (std::vector<std::string>{"none", "none"}));
    EXPECT_EQ(recorded.row.resetButton().toolTip(), "Back to the theme color");
}

TEST(ColorRow, TheHiddenResetKeepsItsPlaceSoTheWellDoesNotMove) {
    FormSection section;
    // Declared after section so that it is destroyed first: the row is a plain member, and a
    // section that went first would delete it as its child.
    RecordedRow recorded(slateBlue, false);
    section.addRow(recorded.row.label(), &recorded.row);
    section.resize(280, section.sizeHint().height());
    section.show();
    // isVisible() is false for any child of a window that is not shown, so the check on the reset
    // button says something only once the section is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));

    EXPECT_FALSE(recorded.row.resetButton().isVisible());
    EXPECT_FALSE(recorded.row.resetButton().isEnabled());
    const QRect inherited = recorded.row.well().geometry();

    recorded.row.setValues({.title = "Color", .shown = slateBlue, .isCustom = true});
    // Lays the section out at once, so a shift of the well would show in the geometry compared
    // below.
    section.layout()->activate();
    EXPECT_TRUE(recorded.row.resetButton().isVisible());
    EXPECT_EQ(recorded.row.well().geometry(), inherited);
    EXPECT_EQ(recorded.row.label()->text(), "Color");
}

// The row leaves merging to its owner: a drag in the dialog is a burst of
// picks, which the owner's coalescing key makes one undo step, while a reset
// is a step of its own.
class ColorRowOnTheModel : public testing::EditorFixture {};

TEST_F(ColorRowOnTheModel, ABurstOfPicksIsOneStepAndAResetAnother) {
    const std::string slide = testing::EditorDesign::hero;
    ColorRow row(ColorTarget{"accent", QString::fromStdString(slide)},
                 [&](const std::optional<RGBColor>& color) {
                     model->editBoard(slide, color ? "Change Color" : "Reset Color",
                                      color ? std::optional<std::string>("color") : std::nullopt,
                                      [&](Slide& board) { board.accent = color; });
                 });
    const auto refresh = [&] {
        const Slide shown = model->project().slide(slide).value();
        row.setValues({.title = "Accent",
                       .shown = shown.accent.value_or(RGBColor(1, 1, 1, 1)),
                       .isCustom = shown.accent.has_value(),
                       .resetHelp = "Back to the project's accent"});
    };
    refresh();

    // The second #ee0000 equals the colour shown since the last refresh, so it makes no call; the
    // other three picks share the key "color" and merge into one step.
    for (const char* picked : {"#ff0000", "#ee0000", "#ee0000", "#dd0000"}) {
        row.well().pick(QColor(picked));
        refresh();
    }
    EXPECT_EQ(model->project().slide(slide)->accent->hex(), "#DD0000");
    QTest::mouseClick(&row.resetButton(), Qt::LeftButton);
    refresh();

    EXPECT_FALSE(model->project().slide(slide)->accent);
    EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Change Color", "Reset Color"}));
}

}  // namespace
}  // namespace kelto::app
