/*
 * Drives a whole InspectorView through the model and checks which panel it brings up: the empty
 * state, a slide's panel, the Project tab or an element's panel. The tests change the selection
 * and record layouts as the canvas would, then identify the current panel by object name, type or
 * address. An element's panel needs both a selected uid and a recorded layout that holds it;
 * otherwise the slide's panel shows. Replaced panels live on until settle() runs their deferred
 * deletion, which decides how long a pointer to one may be used.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "KeltoKit/Platform/Drawing/Symbols.hpp"

#include "InspectorFixture.hpp"
#include "KeltoApp/Inspector/BackgroundSection.hpp"
#include "KeltoApp/Inspector/ElementPanel.hpp"
#include "KeltoApp/Inspector/ProjectPanel.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"

namespace kelto::app {
namespace {

using testing::EditorDesign;
using Tab = InspectorView::Tab;

std::string inspectorLabelText(const QWidget& panel, const char* name) {
    // The search goes through all descendants. A missing label gives text such as "<no
    // emptyTitle>", so the failed comparison names what wasn't found instead of crashing on null.
    const auto* label = panel.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text().toStdString() : "<no " + std::string(name) + ">";
}

class InspectorViewTest : public testing::InspectorFixture {
protected:
    // Picks a tab's segment as the user does.
    static void clickTab(InspectorView& view, Tab tab) {
        // Emits the control's signal directly, with no mouse events, so the view needn't be on
        // screen. Segment 1 is Project; segment 0 is the one that reads Slide or Art.
        emit view.tabs().activated(tab == Tab::project ? 1 : 0);
    }
};

// With slides, spreads and creatives all removed there is no board left to select, which is a
// different empty state from having slides and selecting none.
class EmptyProjectInspectorTest : public testing::InspectorFixture {
protected:
    EmptyProjectInspectorTest()
        : InspectorFixture(testing::editorDesignWith([](Project& project) {
              project.slides.clear();
              project.spreads.clear();
              project.creatives.clear();
          })) {}
};

TEST_F(EmptyProjectInspectorTest, AnEmptyProjectInvitesTheFirstSlide) {
    InspectorView& view = inspector();
    EXPECT_EQ(view.panel().objectName(), "emptyInspector");
    EXPECT_EQ(inspectorLabelText(view.panel(), "emptyTitle"), "No slides yet");
    EXPECT_EQ(inspectorLabelText(view.panel(), "emptyHint"), "Add a slide to style it here.");
}

TEST_F(InspectorViewTest, SlidesWithNothingSelectedAskForASlide) {
    // Cleared before the inspector is built, so the first checks cover the state it starts in; the
    // selection made later checks that a live view follows the model.
    model->setSelection(std::nullopt);
    InspectorView& view = inspector();
    EXPECT_EQ(view.slidePanel(), nullptr);
    EXPECT_EQ(inspectorLabelText(view.panel(), "emptyTitle"), "No slide selected");
    EXPECT_EQ(inspectorLabelText(view.panel(), "emptyHint"), "Pick a slide on the left.");

    model->setSelection(EditorDesign::hero);
    ASSERT_NE(view.slidePanel(), nullptr);
    EXPECT_EQ(view.slidePanel()->boardID(), EditorDesign::hero);
}

TEST_F(InspectorViewTest, TheFirstTabIsArtWhileACreativeIsSelected) {
    model->setSelection(EditorDesign::hero);
    InspectorView& view = inspector();
    EXPECT_EQ(view.tabs().segmentText(0), "Slide");
    EXPECT_EQ(view.tabs().segmentText(1), "Project");
    model->setSelection(EditorDesign::creative);
    EXPECT_EQ(view.tabs().segmentText(0), "Art");
    ASSERT_NE(view.slidePanel(), nullptr);
    EXPECT_EQ(view.slidePanel()->boardID(), EditorDesign::creative);
    // Going back to a slide shows that the segment's text follows the selection both ways.
    model->setSelection(EditorDesign::deviceTop);
    EXPECT_EQ(view.tabs().segmentText(0), "Slide");
}

TEST_F(InspectorViewTest, AnElementSelectionBringsTheSlideTabBackAndAnotherSlideDoesNot) {
    model->setSelection(EditorDesign::hero);
    InspectorView& view = inspector();
    clickTab(view, Tab::project);
    EXPECT_EQ(view.tab(), Tab::project);
    EXPECT_EQ(view.panel().objectName(), "projectPanel");
    EXPECT_NE(qobject_cast<ProjectPanel*>(&view.panel()), nullptr);

    model->setSelection(EditorDesign::deviceTop);
    EXPECT_EQ(view.tab(), Tab::project);
    EXPECT_EQ(view.tabs().currentIndex(), 1);

    // The element has to be in the recorded layout before it is selected, or the slide's panel
    // would show. Its uid joins owner and id: the slide "device-top" and the id "headline" give
    // "slide:device-top/headline".
    recordElement(EditorDesign::deviceTop, "headline", "Headline");
    model->setSelectedElement("slide:device-top/headline");
    EXPECT_EQ(view.tab(), Tab::slide);
    EXPECT_EQ(view.tabs().currentIndex(), 0);
    EXPECT_EQ(view.panel().objectName(), "elementPanel");
    EXPECT_EQ(inspectorLabelText(view.panel(), "elementTitle"), "Headline");
    auto* panel = qobject_cast<ElementPanel*>(&view.panel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->uid(), "slide:device-top/headline");
    // While an element's panel is up there is no slide panel, so callers must expect null here.
    EXPECT_EQ(view.slidePanel(), nullptr);

    // Clearing the element leaves the tab as it is.
    clickTab(view, Tab::project);
    model->setSelectedElement(std::nullopt);
    EXPECT_EQ(view.tab(), Tab::project);
}

TEST_F(InspectorViewTest, AnElementNotInTheRecordedLayoutShowsTheSlidePanel) {
    model->setSelection(EditorDesign::hero);
    InspectorView& view = inspector();
    // No layout recorded yet, then a layout that lacks the uid.
    model->setSelectedElement("slide:hero/badge");
    EXPECT_EQ(view.panel().objectName(), "slidePanel");
    recordElement(EditorDesign::hero, "headline", "Headline");
    // A layout now exists, but it holds only "slide:hero/headline", which doesn't match the
    // selected "slide:hero/badge".
    EXPECT_EQ(view.panel().objectName(), "slidePanel");
    ASSERT_NE(view.slidePanel(), nullptr);
    EXPECT_EQ(view.slidePanel()->boardID(), EditorDesign::hero);
}

TEST_F(InspectorViewTest, ASymbolNameBeingTypedKeepsTheElementPanelUntilItIsDone) {
    // The symbol goes in as the last element of the first slide, which is where stored() looks for
    // it.
    model->setProject(testing::editorDesignWith([](Project& project) {
        project.slides[0].elements.push_back(
            SlideElement{.id = "mark", .kind = SlideElement::Kind::symbol, .symbol = "bell.fill"});
    }));
    model->setSelection(EditorDesign::hero);
    InspectorView& view = inspector();
    const auto stored = [&] {
        return model->project().slides[0].elements.back().symbol.value_or("");
    };
    // As the canvas does: the engine lays out a symbol only under a name it
    // knows.
    const auto layOut = [&] {
        ComposedSlide layout{.slideID = EditorDesign::hero,
                             .target = model->target(EditorDesign::hero),
                             .locale = model->locale(),
                             .slideIDs = {EditorDesign::hero}};
        // Under an unknown name the layout is recorded without the element, which is what can make
        // the inspector fall back to the slide's panel.
        if (Symbols::exists(stored())) {
            layout.elements.push_back(
                ElementLayout{.id = "mark",
                              .owner = ElementOwner::slide(EditorDesign::hero),
                              .kind = ElementLayout::Kind::symbol,
                              .label = "Icon"});
        }
        model->record(layout);
        settle();
    };
    layOut();
    model->setSelectedElement("slide:hero/mark");
    auto* panel = qobject_cast<ElementPanel*>(&view.panel());
    ASSERT_NE(panel, nullptr);
    showWithHistoryKeys(view);
    QLineEdit* field = panel->symbolField();
    field->setFocus();
    // Selects the old name, so that the first key typed replaces "bell.fill" instead of adding to
    // it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    // One key at a time with a layout after each, because a panel replaced midway would take the
    // field being typed in with it. The assertion ends the test before a field of a replaced panel
    // is used again.
    for (const QChar key : QStringLiteral("star.fill")) {
        QTest::keyClicks(field, QString(key));
        layOut();
        ASSERT_EQ(&view.panel(), panel) << "after " << QString(key).toStdString();
    }
    EXPECT_EQ(stored(), "star.fill");
    EXPECT_EQ(field->text(), "star.fill");
    // Nine keys were typed, yet the history holds a single step.
    EXPECT_EQ(undoLabels(), std::vector<std::string>{"Change Icon"});

    // Left half-typed, the field shows the stored name again.
    QTest::keyClicks(field, "x");
    layOut();
    // "star.fillx" is only in the field so far; the project keeps the last name stored.
    EXPECT_EQ(stored(), "star.fill");
    field->clearFocus();
    EXPECT_EQ(field->text(), "star.fill");

    // Return stores any name; one the engine doesn't know takes the element
    // off the slide.
    field->setFocus();
    // Puts the cursor at the end with nothing selected, so that "x" is appended and the name
    // becomes "star.fillx".
    field->end(false);
    QTest::keyClicks(field, "x");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(stored(), "star.fillx");
    // This layout leaves the symbol out, so the element's panel is replaced and then deleted by
    // settle(). From here on, panel and field must not be used.
    layOut();
    EXPECT_EQ(view.panel().objectName(), "slidePanel");
}

TEST_F(InspectorViewTest, APanelIsMadeAnewOnlyForAnotherBoardOrElement) {
    model->setSelection(EditorDesign::hero);
    InspectorView& view = inspector();
    const QWidget* first = &view.panel();
    // Neither an edit elsewhere in the project nor a new layout of the same board may replace the
    // panel, so the address has to stay the same.
    model->edit("Rename", std::nullopt, [](Project& project) { project.appName = "Jot"; });
    recordElement(EditorDesign::hero, "subhead", "Subhead");
    EXPECT_EQ(&view.panel(), first);

    model->setSelectedElement("slide:hero/subhead");
    const QWidget* element = &view.panel();
    // Comparing addresses works because the old panel hasn't been deleted yet. Calling settle()
    // before this could free its memory for the new panel to reuse.
    EXPECT_NE(element, first);
    recordElement(EditorDesign::hero, "subhead", "Subhead");
    EXPECT_EQ(&view.panel(), element);
    settle();
}

TEST_F(InspectorViewTest, AnotherSlideOfTheSpreadForgetsTheBackgroundScope) {
    // Gives the spread a fill of its own, so that the section starts out showing the whole spread.
    model->edit("Fill", std::nullopt, [](Project& project) {
        project.spreads[0].background = Fill{Fill::Solid{RGBColor(0.2, 0.3, 0.9, 1)}};
    });
    model->setSelection(EditorDesign::deviceTop);
    InspectorView& view = inspector();
    BackgroundSection* background = &view.slidePanel()->backgroundSection();
    EXPECT_TRUE(background->showsWholeSpread());
    // Row 0 of the scope picker narrows the section from the whole spread to the one slide.
    emit background->scopePicker().activated(0);
    EXPECT_FALSE(background->showsWholeSpread());

    model->setSelection(EditorDesign::textOnly);
    // Fetched again because another board gets a new slide panel, and the old pointer belongs to
    // the replaced one.
    background = &view.slidePanel()->backgroundSection();
    // No value means that no scope has been picked in this section, so the choice made on the
    // other slide wasn't carried over.
    EXPECT_EQ(background->spreadScope(), std::nullopt);
    EXPECT_TRUE(background->showsWholeSpread());
    settle();
}

}  // namespace
}  // namespace kelto::app
