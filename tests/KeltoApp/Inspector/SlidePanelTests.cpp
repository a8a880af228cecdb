/*
 * Checks the inspector panel of a single board, either a slide or a creative. Most tests set up a
 * project, fetch the board's panel from the fixture and then look at which rows it shows or work
 * its controls and read the board back from the model. Which sections and rows appear depends on
 * the kind of board, its canvas, its spread and the looks in the project. The panel has to follow
 * the model while it is open, so several tests keep one panel across an edit and expect its rows
 * to change.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "InspectorFixture.hpp"
#include "KeltoApp/Inspector/MotionSection.hpp"
#include "KeltoApp/Inspector/SecondaryLabel.hpp"
#include "KeltoApp/UIKit/ColorRow.hpp"
#include "KeltoApp/UIKit/ColorWell.hpp"
#include "KeltoApp/UIKit/FormSection.hpp"
#include "KeltoApp/UIKit/PopupPicker.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"
#include "PickerProbe.hpp"

namespace kelto::app {
namespace {

using testing::EditorDesign;
using testing::editorDesignWith;

// Reads the labels in index order, the same indices that the layout picker's activated signal
// carries.
std::vector<std::string> layoutSegmentTexts(const SegmentedControl& control) {
    std::vector<std::string> texts;
    for (int index = 0; index < control.count(); ++index) {
        texts.push_back(control.segmentText(index).toStdString());
    }
    return texts;
}

// Asks the section about the row and not the widget about itself, because a widget's isVisible()
// also depends on its parents being shown.
bool slidePanelRowShown(const FormSection& section, QWidget& field) {
    return section.isRowVisible(&field);
}

class SlidePanelTest : public testing::InspectorFixture {
protected:
    using InspectorFixture::InspectorFixture;

    // Returns a copy, so a later edit needs a new call to be seen. The id must name a board in the
    // project, as the result is dereferenced unchecked.
    Slide board(const std::string& id) const { return *model->project().board(id); }
};

TEST_F(SlidePanelTest, TheLookSectionListsLooksAndIsGoneWithoutThem) {
    struct Case {
        const char* name;
        std::vector<Variant> looks;
        bool shown;
        std::vector<std::string> entries;
    };
    // Has an id but no name, so the picker has to fall back on "quiet" as its text.
    const Variant unnamed{.id = "quiet", .patch = JSONValue(JSONValue::Object{})};
    const Case cases[] = {
        {"no looks", {}, false, {"Base"}},
        {"one look without a name", {unnamed}, true, {"Base", "quiet"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The project is set before the panel is fetched, so the case's looks are in the model by
        // then.
        model->setProject(editorDesignWith([&](Project& project) { project.variants = c.looks; }));
        SlidePanel& panel = panelFor(EditorDesign::hero);
        // isHidden() tells whether the section itself was hidden, whatever the state of the window
        // around it.
        EXPECT_EQ(!panel.lookSection().isHidden(), c.shown);
        EXPECT_EQ(testing::pickerEntries(panel.lookPicker()), c.entries);
        EXPECT_EQ(panel.lookPicker().currentText(), "Base");
    }
}

TEST_F(SlidePanelTest, PickingALookShowsIt) {
    SlidePanel& panel = panelFor(EditorDesign::hero);
    testing::pickValue(panel.lookPicker(), EditorDesign::look);
    EXPECT_EQ(model->variantID(), EditorDesign::look);
    EXPECT_EQ(panel.lookPicker().currentText(), "Bold");
    // The "Base" entry has an empty value, which the model holds as no variant at all and not as
    // an empty id.
    testing::pickValue(panel.lookPicker(), "");
    EXPECT_EQ(model->variantID(), std::nullopt);
}

TEST_F(SlidePanelTest, ACreativeNamesItsLayoutsItsOwnWayAndShowsItsCanvas) {
    const StoreTarget canvas = *StoreTarget::canvas(EditorDesign::canvas);
    SlidePanel& art = panelFor(EditorDesign::creative);
    // The same picker and the same three places, but other words: a creative is wide enough to be
    // named by left and right, a slide by its device and text.
    EXPECT_EQ(layoutSegmentTexts(art.layoutPicker()),
              (std::vector<std::string>{"Text Left", "Device Left", "Centered"}));
    EXPECT_TRUE(slidePanelRowShown(art.layoutSection(), art.canvasNote()));
    EXPECT_FALSE(slidePanelRowShown(art.layoutSection(), art.spreadRow()));
    // The expected text is built from the store target itself, so a change to the canvas data
    // needs no change here.
    EXPECT_EQ(art.canvasNote().text().toStdString(),
              canvas.name + ", " + std::to_string(canvas.width) + "×" +
                  std::to_string(canvas.height) + ". " + canvas.note +
                  " Keep every word inside the dashed safe area.");

    SlidePanel& slide = panelFor(EditorDesign::hero);
    EXPECT_EQ(layoutSegmentTexts(slide.layoutPicker()),
              (std::vector<std::string>{"Hero", "Device Top", "Text"}));
    EXPECT_FALSE(slidePanelRowShown(slide.layoutSection(), slide.canvasNote()));
}

TEST_F(SlidePanelTest, ACreativeOnAnUnknownCanvasOffersNoSpread) {
    model->setProject(
        editorDesignWith([](Project& project) { project.creatives[0].canvas = "ios.billboard"; }));
    SlidePanel& art = panelFor(EditorDesign::creative);
    EXPECT_FALSE(slidePanelRowShown(art.layoutSection(), art.canvasNote()));
    EXPECT_FALSE(slidePanelRowShown(art.layoutSection(), art.spreadRow()));
}

TEST_F(SlidePanelTest, TheSpreadRowOffersTheNextSlideOrNamesTheSpread) {
    struct Case {
        const char* name;
        bool withSpread;
        std::string board;
        std::optional<std::string> text;  // none: no row
        bool joins;
    };
    // Slides are numbered from 1 in the texts: hero is 1, the device-top slide 2 and the text
    // slide 3. The last slide has no next one to join, so it gets no row. The design's own spread
    // covers 2 and 3, so hero can still offer to join slide 2.
    const Case cases[] = {
        {"the last slide in no spread", false, EditorDesign::textOnly, std::nullopt, false},
        {"the slide before it", false, EditorDesign::deviceTop,
         "Share a background and devices with slide 3.", true},
        {"a slide before a spread", true, EditorDesign::hero,
         "Share a background and devices with slide 2.", true},
        {"a slide of the spread", true, EditorDesign::textOnly, "Spread with slides 2–3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setProject(editorDesignWith([&](Project& project) {
            if (!c.withSpread) {
                project.spreads.clear();
            }
        }));
        SlidePanel& panel = panelFor(c.board);
        // Stops the case on a mismatch, since the checks below read a row that has to be there.
        ASSERT_EQ(slidePanelRowShown(panel.layoutSection(), panel.spreadRow()), c.text.has_value());
        if (c.text) {
            EXPECT_EQ(panel.spreadText().text().toStdString(), *c.text);
            // The row offers either to join or to leave, and one flag settles both buttons.
            EXPECT_EQ(!panel.joinNextButton().isHidden(), c.joins);
            EXPECT_EQ(!panel.leaveButton().isHidden(), !c.joins);
        }
    }
}

TEST_F(SlidePanelTest, JoinAndLeaveRunTheModelsSpreadSteps) {
    SlidePanel& panel = panelFor(EditorDesign::hero);
    // Slide 2 is already in a spread with 3, so joining it takes hero into that spread and makes
    // it 1–2–3, not a second spread of 1 and 2.
    panel.joinNextButton().click();
    ASSERT_TRUE(model->project().spreadContaining(EditorDesign::hero));
    EXPECT_EQ(panel.spreadText().text(), "Spread with slides 1–2–3");
    // Takes only hero's membership away; the same panel has switched from the join button to this
    // one in the meantime.
    panel.leaveButton().click();
    EXPECT_FALSE(model->project().spreadContaining(EditorDesign::hero));
    EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Join Slides", "Leave Spread"}));
}

TEST_F(SlidePanelTest, ChoosingTheLayoutAlreadySetMakesNoStep) {
    SlidePanel& panel = panelFor(EditorDesign::deviceTop);
    EXPECT_EQ(panel.layoutPicker().currentIndex(), 1);
    // The signal also comes for the segment already chosen, so the handler has to compare with the
    // board before it makes a step.
    emit panel.layoutPicker().activated(1);
    EXPECT_EQ(undoSteps(), 0);
    // Index 2 is the text layout; the board has to take it, and the picker has to follow the
    // model.
    emit panel.layoutPicker().activated(2);
    EXPECT_EQ(board(EditorDesign::deviceTop).archetype, Archetype::textOnly);
    EXPECT_EQ(panel.layoutPicker().currentIndex(), 2);
    EXPECT_EQ(undoLabels(), std::vector<std::string>{"Change Layout"});
}

TEST_F(SlidePanelTest, HandPlacedElementsOfferAResetForTheTarget) {
    SlidePanel& panel = panelFor(EditorDesign::hero);
    EXPECT_FALSE(slidePanelRowShown(panel.layoutSection(), panel.overrideRow()));
    // The placement is made through the model, past the panel, and the row still has to appear in
    // the panel that is already open.
    model->setPlacement(ElementOwner::slide(EditorDesign::hero), "headline",
                        Placement{.x = 0.5, .y = 0.3, .width = 0.8}, "Move Headline");
    ASSERT_TRUE(slidePanelRowShown(panel.layoutSection(), panel.overrideRow()));
    EXPECT_EQ(panel.overrideNote().text(), "Some elements are placed by hand on iPhone.");
    panel.resetPositionsButton().click();
    // The override itself must be gone, not just the row that reports it.
    EXPECT_FALSE(model->hasOverride(board(EditorDesign::hero)));
    EXPECT_FALSE(slidePanelRowShown(panel.layoutSection(), panel.overrideRow()));
    EXPECT_EQ(undoLabels().back(), "Reset iPhone Layout");
}

class SlidePanelTextTest : public SlidePanelTest {
protected:
    // The hero with an English-only subhead and no eyebrow; the device-top
    // slide with a headline that is empty everywhere.
    SlidePanelTextTest()
        : SlidePanelTest(editorDesignWith([](Project& project) {
              // The line break and the asterisks are there to be taken out again when a row shows
              // the text as plain.
              project.slides[0].subhead = LocalizedText(
                  std::map<std::string, std::string>{{"en-US", "Notes that\n**keep up**"}});
              // Present in both locales but empty, which is a different state from a text that was
              // never there.
              project.slides[1].headline = LocalizedText({{"en-US", ""}, {"de-DE", ""}});
          })) {}

    // True only if the add button stands in place of the edit row; both showing at once does not
    // count.
    static bool showsAdd(const SlidePanel& panel, std::size_t row) {
        return panel.textSection().isRowVisible(panel.textRow(row).add) &&
               !panel.textSection().isRowVisible(panel.textRow(row).edit);
    }
};

TEST_F(SlidePanelTextTest, RowsShowThePlainTextAFallbackInOrangeOrAnAddButton) {
    // German is chosen because the hero's headline has it and the subhead does not, so one panel
    // shows both a translated row and a fallback.
    model->setLocale("de-DE");
    SlidePanel& panel = panelFor(EditorDesign::hero);
    EXPECT_NE(panel.textSection().headerDetailLabel().text().indexOf("German"), -1);
    // Rows are counted from the top: 0 is the eyebrow, 1 the headline and 2 the subhead.
    EXPECT_TRUE(showsAdd(panel, 0));
    EXPECT_EQ(panel.textRow(0).add->text(), "Add eyebrow");

    const SlidePanel::TextRow& headline = panel.textRow(1);
    EXPECT_EQ(headline.text->text(), "Schneller schreiben");
    EXPECT_EQ(headline.edit->toolTip(), "Edit headline");
    const QColor primary = headline.text->palette().color(QPalette::WindowText);

    const SlidePanel::TextRow& subhead = panel.textRow(2);
    // The English text stands in for the missing German one. "Notes that\n**keep up**" becomes one
    // line: the break turns into a space and the asterisks go.
    EXPECT_EQ(subhead.text->text(), "Notes that keep up");
    EXPECT_EQ(subhead.text->palette().color(QPalette::WindowText).name(), "#ff9500");
    // Without this the colour check above would pass even if ordinary text were drawn in the same
    // orange.
    EXPECT_NE(primary.name(), "#ff9500");
    // Only the ends of the tip are checked, which leaves open how the region is written after the
    // language.
    EXPECT_TRUE(subhead.edit->toolTip().startsWith("No German"));
    EXPECT_TRUE(subhead.edit->toolTip().endsWith(" text yet; showing a fallback."));

    SlidePanel& emptyHeadline = panelFor(EditorDesign::deviceTop);
    // A headline that is empty in each locale counts as absent, so the row offers to add it.
    EXPECT_TRUE(showsAdd(emptyHeadline, 1));
    EXPECT_EQ(emptyHeadline.textRow(1).add->text(), "Add headline");
}

TEST_F(SlidePanelTextTest, TheAddButtonBringsTheTextBack) {
    model->setSelection(EditorDesign::hero);
    SlidePanel& panel = panelFor(EditorDesign::hero);
    panel.textRow(0).add->click();
    // Adding makes the optional text exist, and that alone is enough to swap the add button for
    // the edit row.
    EXPECT_TRUE(board(EditorDesign::hero).eyebrow.has_value());
    EXPECT_FALSE(showsAdd(panel, 0));
    EXPECT_EQ(undoLabels(), std::vector<std::string>{"Add Eyebrow"});
}

TEST_F(SlidePanelTextTest, ARowClickSelectsTheBuiltInTextAndAsksForFocusEachTime) {
    SlidePanel& panel = panelFor(EditorDesign::hero);
    panel.textRow(1).edit->click();
    EXPECT_EQ(model->selectedElement(), "slide:hero/headline");
    ASSERT_TRUE(model->textFocusRequest());
    EXPECT_EQ(model->textFocusRequest()->element, "slide:hero/headline");
    // Copied, because the next click replaces the request.
    const std::string first = model->textFocusRequest()->id;
    panel.textRow(1).edit->click();
    // The element is already selected at the second click, so the selection does not change. A new
    // id is what tells a repeated request from the old one.
    EXPECT_NE(model->textFocusRequest()->id, first);
    // Selecting and asking for focus are no edits, so nothing may be left to undo.
    EXPECT_EQ(undoSteps(), 0);
}

TEST_F(SlidePanelTest, AccentStyleAndColourEditTheBoard) {
    SlidePanel& panel = panelFor(EditorDesign::hero);
    EXPECT_EQ(
        testing::pickerEntries(panel.accentStylePicker()),
        (std::vector<std::string>{"Like the Project", "—", "Color", "Block", "Marker", "Sticker"}));
    EXPECT_EQ(panel.accentStylePicker().currentText(), "Like the Project");
    // The picker's value and its text differ: "highlight" is shown as "Block".
    testing::pickValue(panel.accentStylePicker(), "highlight");
    EXPECT_EQ(board(EditorDesign::hero).emphasisStyle, EmphasisStyle::highlight);
    EXPECT_EQ(panel.accentStylePicker().currentText(), "Block");

    // With no accent of its own the board shows the theme's, and the row must not call that
    // custom.
    EXPECT_FALSE(panel.accentRow().values().isCustom);
    EXPECT_EQ(panel.accentRow().values().shown, model->project().theme.accent);
    // Three picks in a row, as when dragging in a colour dialog, merge into one "Change Accent"
    // step that ends on the last colour, blue.
    for (const char* color : {"#ff0000", "#00ff00", "#0000ff"}) {
        panel.accentRow().well().pick(QColor(color));
    }
    EXPECT_EQ(board(EditorDesign::hero).accent, RGBColor(0, 0, 1, 1));
    EXPECT_TRUE(panel.accentRow().values().isCustom);
    panel.accentRow().resetButton().click();
    // Reset removes the board's accent instead of copying the theme's colour into it, so the board
    // follows the theme again.
    EXPECT_EQ(board(EditorDesign::hero).accent, std::nullopt);
    EXPECT_EQ(undoLabels(),
              (std::vector<std::string>{"Change Accent Style", "Change Accent", "Reset Accent"}));
}

TEST_F(SlidePanelTest, OnlyACreativeThatCanMoveGetsTheMotionSection) {
    struct Case {
        const char* name;
        std::string board;
        std::string canvas;
        bool shown;
    };
    // The canvas is set on the project's creative in each case, so the first case shows that a
    // slide gets no motion section even beside a creative that can move.
    const Case cases[] = {
        {"a slide", EditorDesign::hero, EditorDesign::canvas, false},
        {"a header creative", EditorDesign::creative, EditorDesign::canvas, true},
        {"the universal art", EditorDesign::creative, "ios.universal", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setProject(
            editorDesignWith([&](Project& project) { project.creatives[0].canvas = c.canvas; }));
        SlidePanel& panel = panelFor(c.board);
        EXPECT_EQ(!panel.motionSection().isHidden(), c.shown);
    }
}

// A panel can outlive its board, so its handlers have to look the board up at each edit and do
// nothing if it is gone.
TEST_F(SlidePanelTest, EditsOfABoardThatHasGoneChangeNothing) {
    SlidePanel& panel = panelFor(EditorDesign::hero);
    model->deleteBoard(EditorDesign::hero);
    // Counted after the deletion, so that a step made by deleting is not taken for one of the
    // edits below.
    const int steps = undoSteps();
    // A layout, a colour reset and a style pick: three different controls, each with its own way
    // into the model.
    emit panel.layoutPicker().activated(2);
    panel.accentRow().resetButton().click();
    testing::pickValue(panel.accentStylePicker(), "marker");
    EXPECT_EQ(undoSteps(), steps);
}

}  // namespace
}  // namespace kelto::app
