/*
 * Drives the looks section of the project panel: picking a look, naming, adding, deleting and
 * promoting one. The tests act through the widgets and then compare the model with what the
 * section shows, since rows, footer and picker all have to follow the shown look. Where a question
 * is asked, its answer is set before the click, and the recorded questions are checked afterwards.
 * While a look is shown, the stored looks are read from the model's base project.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <string>
#include <vector>

#include "KeltoApp/Inspector/AddField.hpp"
#include "KeltoApp/Inspector/PickerProbe.hpp"
#include "KeltoApp/Inspector/ProjectLooksSection.hpp"
#include "KeltoApp/Inspector/ProjectPanelFixture.hpp"
#include "KeltoApp/Inspector/SecondaryLabel.hpp"
#include "KeltoApp/UIKit/FormSection.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/PopupPicker.hpp"

namespace kelto::app {
namespace {

using testing::EditorDesign;

// Expected whenever the base is shown, whether or not the project has looks.
const std::string baseFooter =
    "A look starts as a copy of what's on screen. Change anything in it: only the differences "
    "are stored, so captures and translations stay shared. Export one or all.";
// Expected while a look is shown.
const std::string lookFooter =
    "Colors, fonts and layout you change here are this look's own. Text every look shares "
    "stays shared: a fix reaches every look. To test other words, set a text to This look in "
    "its editor.";

Project designWithoutLooks() {
    Project project = EditorDesign::project();
    project.variants.clear();
    return project;
}

class ProjectLooksTest : public testing::ProjectPanelFixture {
protected:
    using ProjectPanelFixture::ProjectPanelFixture;

    ProjectLooksSection& looks() { return panel().looksSection(); }

    // Whether rows 2 to 4, the shown look's own, are on screen.
    bool showsLookRows() {
        FormSection& section = looks().section();
        // The name field sits inside a wrapper, and the wrapper is what the section knows as the
        // row. The summary and the button are rows themselves.
        const bool name = section.isRowVisible(looks().nameField().parentWidget());
        // The three rows come and go together, so the name row's state can be returned for all of
        // them.
        EXPECT_EQ(section.isRowVisible(&looks().summaryLabel()), name);
        EXPECT_EQ(section.isRowVisible(&looks().makeBaseButton()), name);
        return name;
    }
    std::string footer() { return looks().section().captionLabel().text().toStdString(); }

    void showBold() {
        // Goes through the picker as a user would, so the picker's own wiring is tested along with
        // the model.
        testing::pickValue(looks().lookPicker(), QString::fromLatin1(EditorDesign::look));
        ASSERT_EQ(model->variantID(), EditorDesign::look);
    }
};

TEST_F(ProjectLooksTest, TheBaseShowsThePickerTheNewLookFieldAndCompare) {
    EXPECT_EQ(testing::pickerEntries(looks().lookPicker()),
              (std::vector<std::string>{"Base", "Bold"}));
    EXPECT_EQ(looks().lookPicker().currentText(), "Base");
    EXPECT_FALSE(showsLookRows());
    EXPECT_TRUE(looks().section().isRowVisible(&looks().compareButton()));
    EXPECT_EQ(footer(), baseFooter);

    looks().compareButton().click();
    EXPECT_EQ(model->mode(), ProjectModel::Mode::looks);
}

TEST_F(ProjectLooksTest, AShownLookShowsItsNameSummaryAndFooter) {
    showBold();
    EXPECT_TRUE(showsLookRows());
    EXPECT_EQ(looks().lookPicker().currentText(), "Bold");
    EXPECT_EQ(looks().nameField().text(), "Bold");
    // Compared with the model's own summary, so the wording isn't fixed here.
    EXPECT_EQ(looks().summaryLabel().text().toStdString(),
              model->changesSummary(EditorDesign::look));
    EXPECT_EQ(footer(), lookFooter);
}

// The same fixture over a design without looks, for the empty list and the first look added.
class ProjectLooksEmptyTest : public ProjectLooksTest {
protected:
    ProjectLooksEmptyTest() : ProjectLooksTest(designWithoutLooks()) {}
};

TEST_F(ProjectLooksEmptyTest, WithoutLooksOnlyTheBaseIsListed) {
    EXPECT_EQ(testing::pickerEntries(looks().lookPicker()), (std::vector<std::string>{"Base"}));
    EXPECT_FALSE(showsLookRows());
    // Without a look there is nothing to compare the base with, so the row is hidden.
    EXPECT_FALSE(looks().section().isRowVisible(&looks().compareButton()));
    EXPECT_EQ(footer(), baseFooter);
}

TEST_F(ProjectLooksEmptyTest, ANewLookIsTrimmedAddedAndShown) {
    AddField& add = looks().newLookField();
    // Spaces and a tab count as empty: the button stays disabled, and Return, which doesn't go
    // through the button, must add nothing either.
    QTest::keyClicks(&add.field(), " \t ");
    EXPECT_FALSE(add.addButton().isEnabled());
    QTest::keyClick(&add.field(), Qt::Key_Return);
    EXPECT_TRUE(model->project().variants.empty());

    add.field().setText("  Poster  ");
    add.addButton().click();
    // Read from the base project, because the new look is shown at once.
    ASSERT_EQ(model->baseProject().variants.size(), 1U);
    EXPECT_EQ(model->baseProject().variants[0].name, "Poster");
    EXPECT_EQ(model->variantID(), model->baseProject().variants[0].id);
    // The field is emptied after adding, ready for another name.
    EXPECT_TRUE(add.field().text().isEmpty());
    EXPECT_EQ(looks().lookPicker().currentText(), "Poster");
    EXPECT_TRUE(showsLookRows());
    EXPECT_TRUE(looks().section().isRowVisible(&looks().compareButton()));
}

TEST_F(ProjectLooksTest, AnEmptiedNameListsTheLookByItsId) {
    showBold();
    // Select all and Backspace empty the field in one edit. The name is then stored as missing,
    // not as an empty string, which lets the list fall back to the id.
    looks().nameField().selectAll();
    QTest::keyClick(&looks().nameField(), Qt::Key_Backspace);
    EXPECT_EQ(model->baseProject().variant(EditorDesign::look)->name, std::nullopt);
    EXPECT_EQ(looks().lookPicker().currentText(), EditorDesign::look);

    // Cancelled, since only the title matters here: it has to use the id too when the look has no
    // name.
    ui.answer("Cancel");
    looks().makeBaseButton().click();
    ASSERT_EQ(ui.questions().size(), 1U);
    EXPECT_EQ(ui.questions()[0].title, std::string("Make ") + EditorDesign::look + " the base?");
}

TEST_F(ProjectLooksTest, TheDeleteAsksFirst) {
    showBold();
    ui.answer("Cancel");
    looks().deleteButton().click();
    // After Cancel the look both exists and is still the one shown.
    EXPECT_TRUE(model->baseProject().variant(EditorDesign::look).has_value());
    EXPECT_EQ(model->variantID(), EditorDesign::look);

    ui.answer("Delete");
    looks().deleteButton().click();
    // The cancelled question was recorded as well, so the second one is at index 1.
    ASSERT_EQ(ui.questions().size(), 2U);
    const Question& asked = ui.questions()[1];
    EXPECT_EQ(asked.title, "Delete Bold?");
    EXPECT_EQ(asked.informativeText,
              "This look and its changes are removed. The base and the other looks stay.");
    EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Delete", "Cancel"}));
    // The deleted look was on screen, so the model has to return to the base.
    EXPECT_FALSE(model->variantID().has_value());
    EXPECT_TRUE(model->project().variants.empty());
    EXPECT_EQ(looks().lookPicker().currentText(), "Base");
}

TEST_F(ProjectLooksTest, ThePromotionAlertCancelsOrMakesOneStep) {
    showBold();
    // A whole copy, so that Cancel is shown to leave every part of the base alone.
    const Project before = model->baseProject();
    ui.answer("Cancel");
    looks().makeBaseButton().click();
    EXPECT_EQ(model->baseProject(), before);
    EXPECT_EQ(undoSteps(), 0);
    // Cancelling also clears the pending confirmation, not just the alert.
    EXPECT_FALSE(looks().confirmPromote().has_value());

    ui.answer("Make Base");
    looks().makeBaseButton().click();
    ASSERT_EQ(ui.questions().size(), 2U);
    EXPECT_EQ(ui.questions()[1].title, "Make Bold the base?");
    EXPECT_EQ(ui.questions()[1].informativeText,
              "Its slides become your main screenshots. The current base is kept as a look "
              "named Previous base, and the other looks stay as they are.");
    EXPECT_EQ(ui.questions()[1].buttons, (std::vector<std::string>{"Make Base", "Cancel"}));
    // Promoting replaces the base and keeps the old one as a look, yet a single undo has to take
    // back both.
    EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Make Base"}));
    EXPECT_EQ(model->project().appName, "Notes Bold");
}

TEST_F(ProjectLooksTest, ALookTheAgentDeletedWhileShownHidesItsRows) {
    showBold();
    ProjectLooksSection& section = looks();
    // The model takes in the new base first and only then shows it: in
    // between, the shown look is one the base no longer holds.
    std::optional<bool> rowsMeanwhile;
    std::string footerMeanwhile;
    // Watches from inside the update. Qt runs directly connected slots in the order they were
    // connected, so slots connected to this signal earlier have already run when the rows are
    // read.
    QObject::connect(bridge.get(), &ModelBridge::fieldChanged, &section, [&](Field field) {
        // Only the first announcement that comes while the look is still shown is recorded; a
        // later one would overwrite the state in question.
        if (field == Field::looksRevision && model->variantID() && !rowsMeanwhile) {
            rowsMeanwhile = showsLookRows();
            footerMeanwhile = footer();
        }
    });
    // The agent's project is the current base without any looks, so the shown look vanishes and
    // nothing else changes.
    Project incoming = model->baseProject();
    incoming.variants.clear();
    model->show(incoming);
    // Also fails if the in-between state was never seen, because an empty optional doesn't equal
    // false.
    EXPECT_EQ(rowsMeanwhile, false);
    // The footer goes by the shown look, which the model hasn't left yet, while the rows need the
    // look to exist.
    EXPECT_EQ(footerMeanwhile, lookFooter);
    EXPECT_FALSE(showsLookRows());
    EXPECT_EQ(looks().lookPicker().currentText(), "Base");
}

}  // namespace
}  // namespace kelto::app
