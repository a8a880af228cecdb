/*
 * Exercises the part of the Project panel that holds the store switches and the language list. The
 * tests click switches and remove buttons or type codes into the add field, then check the
 * project's targets and locales together with the target and locale being edited, which must move
 * on when their entry is removed. Refused input must leave the project and the undo stack alone.
 * The later tests cover lists with repeated entries, and the add field's place in the scrolled
 * pane while the list above it grows.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <string>
#include <vector>

#include "KeltoKit/Model/StoreTarget.hpp"

#include "KeltoApp/Inspector/AddField.hpp"
#include "KeltoApp/Inspector/ProjectPanelFixture.hpp"
#include "KeltoApp/Inspector/ProjectStoresSection.hpp"
#include "KeltoApp/UIKit/FormScroll.hpp"

namespace kelto::app {
namespace {

using testing::EditorDesign;

// Both lists replace the design's own entirely and are taken as given, repeats included.
Project designWith(std::vector<std::string> targets, std::vector<std::string> locales) {
    Project project = EditorDesign::project();
    project.targets = std::move(targets);
    project.locales = std::move(locales);
    return project;
}

class ProjectStoresTest : public testing::ProjectPanelFixture {
protected:
    using ProjectPanelFixture::ProjectPanelFixture;

    ProjectStoresSection& stores() { return panel().storesSection(); }

    // Turns the target's switch as the user does.
    void click(const std::string& targetID) {
        QCheckBox* toggle = stores().storeSwitch(targetID);
        // Inside a helper this assertion ends only click() and not the test that called it, so the
        // test's own checks still run.
        ASSERT_NE(toggle, nullptr) << targetID;
        toggle->click();
    }

    void typeLanguage(const QString& text) {
        QLineEdit& field = stores().addLanguageField().field();
        // A refused entry stays in the field, so without clearing it the next code would be typed
        // onto the end of it.
        field.clear();
        QTest::keyClicks(&field, text);
        QTest::keyClick(&field, Qt::Key_Return);
    }
};

TEST_F(ProjectStoresTest, OneSwitchPerScreenshotTargetShowsWhatTheProjectHolds) {
    for (const StoreTarget& target : StoreTarget::all()) {
        QCheckBox* toggle = stores().storeSwitch(target.id);
        ASSERT_NE(toggle, nullptr) << target.id;
        // The design holds a single target, so exactly one switch is on.
        EXPECT_EQ(toggle->isChecked(), target.id == "ios.iphone-6.9") << target.id;
    }
    // The canvas of a creative is no screenshot target, so asking for its switch gives null.
    EXPECT_EQ(stores().storeSwitch(EditorDesign::canvas), nullptr);
}

TEST_F(ProjectStoresTest, TheLastTargetStaysOnWithoutAStep) {
    click("ios.iphone-6.9");
    // A click flips the check box before the section can refuse, so the section has to set it back
    // to match the project.
    EXPECT_TRUE(stores().storeSwitch("ios.iphone-6.9")->isChecked());
    EXPECT_EQ(model->project().targets, (std::vector<std::string>{"ios.iphone-6.9"}));
    EXPECT_EQ(undoSteps(), 0);
}

TEST_F(ProjectStoresTest, ATargetTurnedOnIsAppendedAndTurningOffTheEditedOneMovesTheEdit) {
    // Targets are kept in the order they were turned on, not in a fixed store order: the iPad
    // comes after the phone because it was clicked second.
    click("play.phone");
    click("ios.ipad-13");
    EXPECT_EQ(model->project().targets,
              (std::vector<std::string>{"ios.iphone-6.9", "play.phone", "ios.ipad-13"}));
    EXPECT_EQ(model->targetID(), "ios.iphone-6.9");

    // With the phone being edited, removing the iPhone must leave the edit alone. Removing the
    // phone itself then moves the edit to the iPad, the one target left.
    model->setTargetID("play.phone");
    click("ios.iphone-6.9");
    EXPECT_EQ(model->targetID(), "play.phone");
    click("play.phone");
    EXPECT_EQ(model->project().targets, (std::vector<std::string>{"ios.ipad-13"}));
    EXPECT_EQ(model->targetID(), "ios.ipad-13");
    EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Add Android", "Add iPad", "Remove iPhone",
                                                      "Remove Android"}));
}

TEST_F(ProjectStoresTest, RemoveButtonsShowOnlyWithTwoOrMoreLocales) {
    EXPECT_EQ(stores().shownLocales(), (std::vector<std::string>{"en-US", "de-DE"}));
    EXPECT_NE(stores().removeButton(0), nullptr);
    EXPECT_NE(stores().removeButton(1), nullptr);

    model->setLocale("de-DE");
    // Buttons are addressed by their place in the shown list, so 0 is "en-US" here and "de-DE"
    // after the removal.
    stores().removeButton(0)->click();
    EXPECT_EQ(model->locale(), "de-DE");  // another locale's removal leaves the edited one
    EXPECT_EQ(stores().shownLocales(), (std::vector<std::string>{"de-DE"}));
    // The last locale gets no remove button, so the list can't be emptied from here.
    EXPECT_EQ(stores().removeButton(0), nullptr);
    EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Remove English (United States)"}));
}

TEST_F(ProjectStoresTest, RemovingTheEditedLocaleEditsTheFirstRemainingOne) {
    typeLanguage("fr-FR");
    model->setLocale("de-DE");
    // The list is en-US, de-DE, fr-FR at this point. The edit goes to the first entry, en-US, and
    // not to fr-FR, which moves into the removed one's place.
    stores().removeLocale("de-DE");
    EXPECT_EQ(model->project().locales, (std::vector<std::string>{"en-US", "fr-FR"}));
    EXPECT_EQ(model->locale(), "en-US");
}

TEST_F(ProjectStoresTest, AddingALanguageTrimsRefusesAndKeepsWhatWasNotAdded) {
    struct Case {
        const char* typed;
        std::vector<std::string> locales;  // after it
        QString fieldAfter;
        std::string toast;
    };
    // The cases build on each other, in order, on one project. A blank and a no-break space around
    // a code are trimmed. An exact repeat is refused without a toast and stays in the field. The
    // comparison minds case, so "de-de" is added beside "de-DE". A leading dot or a slash is
    // refused with a toast that quotes the entry.
    const Case cases[] = {
        {" fr-FR\u00a0", {"en-US", "de-DE", "fr-FR"}, "", ""},
        {"fr-FR", {"en-US", "de-DE", "fr-FR"}, "fr-FR", ""},
        {"de-de", {"en-US", "de-DE", "fr-FR", "de-de"}, "", ""},
        {".x",
         {"en-US", "de-DE", "fr-FR", "de-de"},
         ".x",
         ".x can't be a folder name. Use a store code like de-DE."},
        {"a/b",
         {"en-US", "de-DE", "fr-FR", "de-de"},
         "a/b",
         "a/b can't be a folder name. Use a store code like de-DE."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        typeLanguage(QString::fromUtf8(c.typed));
        EXPECT_EQ(model->project().locales, c.locales);
        EXPECT_EQ(stores().addLanguageField().field().text(), c.fieldAfter);
        EXPECT_EQ(toastText(), c.toast);
    }
    // Five entries leave two steps, as the three refused ones add none. "de-de" still gets the
    // name German (Germany).
    EXPECT_EQ(undoLabels(),
              (std::vector<std::string>{"Add French (France)", "Add German (Germany)"}));
}

TEST_F(ProjectStoresTest, AddIsDisabledWhileOnlyBlanksAreTyped) {
    AddField& add = stores().addLanguageField();
    EXPECT_FALSE(add.addButton().isEnabled());
    // A space, a tab and an em space: blanks beyond plain ASCII must count as nothing typed.
    add.field().setText(QStringLiteral(" \t\u2003"));
    EXPECT_FALSE(add.addButton().isEnabled());
    // Return is a second way to add, so it has to refuse blanks as the disabled button does.
    QTest::keyClick(&add.field(), Qt::Key_Return);
    EXPECT_EQ(model->project().locales.size(), 2U);
    QTest::keyClicks(&add.field(), "x");
    EXPECT_TRUE(add.addButton().isEnabled());
}

// The field's own typing is no step of the window: Ctrl+Z there takes back
// the language added, and Ctrl+Shift+Z brings it back.
TEST_F(ProjectStoresTest, UndoInTheAddLanguageFieldTakesBackTheLanguageAdded) {
    showWithHistoryKeys(panel());
    typeLanguage("fr-FR");
    ASSERT_EQ(model->project().locales, (std::vector<std::string>{"en-US", "de-DE", "fr-FR"}));
    QLineEdit& field = stores().addLanguageField().field();
    field.setFocus();
    // Typed but not entered, so the field has text of its own that a line edit's built-in undo
    // would take back first.
    QTest::keyClicks(&field, "it");
    QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(model->project().locales, (std::vector<std::string>{"en-US", "de-DE"}));
    // The field is asked for again, so the redo does not depend on the same widget surviving the
    // undo.
    QLineEdit& after = stores().addLanguageField().field();
    QTest::keyClick(&after, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(model->project().locales, (std::vector<std::string>{"en-US", "de-DE", "fr-FR"}));
}

TEST(AddFieldTrim, OnlyHorizontalSpaceIsCut) {
    // Tabs, no-break spaces and other wide or thin spaces are cut at both ends. Line breaks stay,
    // and so does a blank between characters. An entry of blanks alone becomes empty, which is
    // what makes it refusable.
    const std::pair<QString, QString> cases[] = {
        {" de-DE ", "de-DE"},
        {"\t\u00a0\u3000de-DE\u2009", "de-DE"},
        {"\nde-DE\n", "\nde-DE\n"},
        {"   ", ""},
        {"a b", "a b"},
    };
    for (const auto& [text, trimmed] : cases) {
        EXPECT_EQ(AddField::trimmedEntry(text), trimmed) << text.toStdString();
    }
}

// Starts from a project that lists the same target twice and the same locale twice.
class ProjectStoresRepeatsTest : public ProjectStoresTest {
protected:
    ProjectStoresRepeatsTest()
        : ProjectStoresTest(designWith({"ios.iphone-6.9", "ios.iphone-6.9"}, {"en-US", "en-US"})) {}
};

TEST_F(ProjectStoresRepeatsTest, RemovingARepeatedEntryKeepsTheEditedOne) {
    model->setLocale("en-US");
    // Removal goes by value and not by position, so both "en-US" entries go at once and the list
    // is empty. With no first remaining locale to move to, the edit stays on "en-US".
    stores().removeButton(0)->click();
    EXPECT_TRUE(model->project().locales.empty());
    EXPECT_EQ(model->locale(), "en-US");
    EXPECT_TRUE(stores().shownLocales().empty());

    // Two entries get past the rule that keeps the last target on. Both match the id, so the list
    // goes from two to none, and the edited target keeps its id.
    click("ios.iphone-6.9");
    EXPECT_TRUE(model->project().targets.empty());
    EXPECT_EQ(model->targetID(), "ios.iphone-6.9");
    EXPECT_FALSE(stores().storeSwitch("ios.iphone-6.9")->isChecked());
}

// The field sits at the pane's lower edge; each language added goes above
// it and pushes it down, a long name by two lines.
TEST_F(ProjectStoresTest, TheFieldStaysInViewAsLanguagesAreAddedAboveIt) {
    // One short name, one code with a long name, and three codes in a row, where a small slip on
    // each addition would add up.
    const std::vector<std::vector<QString>> cases = {
        {"it-IT"}, {"zh-Hant-TW"}, {"it-IT", "pt-BR", "sv-SE"}};
    for (const std::vector<QString>& codes : cases) {
        SCOPED_TRACE(codes.front().toStdString());
        // Each case gets a new panel, kept small at 320 by 300 so that the field starts outside
        // the pane.
        ProjectPanel shown(*bridge, runtime, machineFonts);
        shown.resize(320, 300);
        shown.show();
        shown.activateWindow();
        // Qt gives keyboard focus only within the active window, so the test can't go on without
        // it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
        FormScroll& form = shown.form();
        QLineEdit& field = shown.storesSection().addLanguageField().field();
        QCoreApplication::processEvents();
        const int bottom = field.mapTo(&form.column(), QPoint(0, field.height())).y();
        // If the field already fitted in the pane there would be nothing to scroll, and the check
        // at the end would prove nothing.
        ASSERT_GT(bottom, form.viewport()->height());
        // Puts the field's lower edge on the pane's: with a bottom of 900 and a pane 300 high, the
        // value is 600.
        form.verticalScrollBar()->setValue(bottom - form.viewport()->height());
        field.setFocus();
        const std::size_t before = model->project().locales.size();
        for (const QString& code : codes) {
            QTest::keyClicks(&field, code);
            QTest::keyClick(&field, Qt::Key_Return);
            // Lets the layout and any scrolling that follows it finish before the next code is
            // typed.
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(model->project().locales.size(), before + codes.size());
        // The field's rectangle in the pane's coordinates; the whole of it has to lie inside, not
        // just its top.
        const QRect inViewport(field.mapTo(form.viewport(), QPoint(0, 0)), field.size());
        EXPECT_TRUE(form.viewport()->rect().contains(inViewport))
            << "field at " << inViewport.top() << "–" << inViewport.bottom() << " in a pane "
            << form.viewport()->height() << " high";
        // Puts the design's locales back, so that the next case adds to the same list.
        model->setProject(EditorDesign::project());
    }
}

TEST_F(ProjectStoresTest, ANewPanelStartsWithAnEmptyField) {
    // Left in the field without Return, so the text is a draft of this panel and not part of the
    // project.
    QTest::keyClicks(&stores().addLanguageField().field(), "it-IT");
    // A second panel on the same bridge and runtime, so a draft kept in either of them would show
    // up here.
    ProjectPanel fresh(*bridge, runtime, machineFonts);
    EXPECT_TRUE(fresh.storesSection().addLanguageField().field().text().isEmpty());
}

}  // namespace
}  // namespace kelto::app
