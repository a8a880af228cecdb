/*
 * Drives the Project panel through its own fields, pickers and colour wells, then checks an edit
 * from several sides: the project the model holds, the labels on the undo stack, the text the
 * panel shows and, for some, the JSON written out. The panel and the model are shared through the
 * fixture, so an edit to one has to show in the other without rebuilding the panel. Edits close in
 * time can merge into one undo step, so a test that needs two steps of the same kind has to move
 * the fixture's runtime on between them.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "KeltoApp/DocumentSupport/ProjectModelProbe.hpp"
#include "KeltoApp/Inspector/PickerProbe.hpp"
#include "KeltoApp/Inspector/ProjectPanelFixture.hpp"
#include "KeltoApp/Inspector/Rows/FillControl.hpp"
#include "KeltoApp/Inspector/Rows/FillTile.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ColorRow.hpp"
#include "KeltoApp/UIKit/ColorWell.hpp"
#include "KeltoApp/UIKit/FormScroll.hpp"
#include "KeltoApp/UIKit/FormSection.hpp"
#include "KeltoApp/UIKit/PopupPicker.hpp"

namespace kelto::app {
namespace {

using testing::EditorDesign;

// The change is applied to a fresh copy of the design's theme, before a fixture or model sees it.
Project designWithTheme(const std::function<void(Theme&)>& change) {
    Project project = EditorDesign::project();
    change(project.theme);
    return project;
}

// Inheriting the constructors lets a derived fixture start from a project of its own, while plain
// tests get the design's.
class ProjectPanelTest : public testing::ProjectPanelFixture {
protected:
    using ProjectPanelFixture::ProjectPanelFixture;

    std::vector<std::string> sectionHeaders() {
        std::vector<std::string> headers;
        // Only direct children of the column count, so a section nested inside another one would
        // not appear in the list.
        for (const FormSection* section :
             panel().form().column().findChildren<FormSection*>(Qt::FindDirectChildrenOnly)) {
            headers.push_back(section->headerLabel().text().toStdString());
        }
        return headers;
    }
};

TEST_F(ProjectPanelTest, TheSevenSectionsComeInOrder) {
    EXPECT_EQ(sectionHeaders(),
              (std::vector<std::string>{"Looks", "App", "Light slides", "Dark slides", "Type",
                                        "Stores", "Languages"}));
}

TEST_F(ProjectPanelTest, NameKeystrokesAreOneRenameAndAnEmptyFieldStoresAnEmptyName) {
    QLineEdit& name = panel().appNameField();
    EXPECT_EQ(name.text(), "Notes");
    // Five keystrokes, blanks included, make one step, and the trailing blank is stored as typed:
    // "Notes" becomes "Notes Pro ".
    QTest::keyClicks(&name, " Pro ");
    EXPECT_EQ(model->project().appName, "Notes Pro ");
    EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Rename App"}));

    runtime.advance(2);  // past the coalescing window
    name.selectAll();
    QTest::keyClick(&name, Qt::Key_Backspace);
    EXPECT_EQ(model->project().appName, "");
    EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Rename App", "Rename App"}));
    // The key has to be there with an empty string; a missing key would read as JSON null, which
    // is not equal to "".
    EXPECT_EQ(writtenJSON()["appName"], "");
}

TEST_F(ProjectPanelTest, UndoInTheNameFieldTakesBackTheRename) {
    showWithHistoryKeys(panel());
    QLineEdit& name = panel().appNameField();
    name.setFocus();
    // Moves the cursor to the end without marking text, so the keys append to "Notes" and don't
    // replace it.
    name.end(false);
    QTest::keyClicks(&name, " Pro");
    QTest::keyClick(&name, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(model->project().appName, "Notes");
    // A redo on the shared stack shows that Ctrl+Z went to the project's history and not to the
    // line edit's own undo.
    EXPECT_TRUE(undo.stack().canRedo());
    QTest::keyClick(&name, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(model->project().appName, "Notes Pro");
    EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Rename App"}));
}

TEST_F(ProjectPanelTest, TheTwoTextRowsShareOneStepWithinTheWindow) {
    ProjectPanel& shown = panel();
    // The well's signal is emitted directly, which runs the panel's handler without opening a
    // colour dialog.
    emit shown.lightTextRow().well().picked(QColor("#102030"));
    emit shown.darkTextRow().well().picked(QColor("#F0E0D0"));
    // The light and dark rows write different theme fields but share the label "Change Text", so
    // two picks with no time between them merge into one step.
    EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Change Text"}));
    EXPECT_EQ(model->project().theme.foreground.hex(), "#102030");
    EXPECT_EQ(model->project().theme.invertedForeground.hex(), "#F0E0D0");

    emit shown.secondaryTextRow().well().picked(QColor("#808080"));
    emit shown.accentRow().well().picked(QColor("#FF0080"));
    // No time passes here either, yet these two edits stay apart, because a step takes in only
    // edits of its own kind.
    EXPECT_EQ(undoLabels(),
              (std::vector<std::string>{"Change Text", "Change Secondary text", "Change Accent"}));
    // The rows show what the model now holds.
    EXPECT_EQ(shown.accentRow().values().shown.hex(), "#FF0080");
}

TEST_F(ProjectPanelTest, TheBackgroundChoosersHaveNoBasesAndEditTheirOwnFill) {
    ProjectPanel& shown = panel();
    for (FillControl* chooser : {&shown.lightBackground(), &shown.darkBackground()}) {
        EXPECT_TRUE(chooser->values().bases.empty());
        // An assertion that stops the test, since front() on an empty list is undefined.
        ASSERT_FALSE(chooser->tiles().empty());
        EXPECT_EQ(chooser->tiles().front(), chooser->tile("color"));
    }
    // Copied before the edit, so the check below compares the dark fill with its earlier value and
    // not with itself.
    const Fill dark = model->project().theme.invertedBackground;
    shown.lightBackground().choose("gradient");
    EXPECT_TRUE(std::holds_alternative<Fill::Linear>(model->project().theme.background.value));
    EXPECT_EQ(model->project().theme.invertedBackground, dark);
    EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Change Background"}));
}

TEST_F(ProjectPanelTest, AnEditThatChangesNothingLeavesNoStep) {
    ProjectPanel& shown = panel();
    // Each of these picks repeats the value the design already has: the plain colour style, the
    // system font as an empty value, and the accent itself. The accent passes through QColor and
    // back, and that round trip must not count as a change.
    testing::pickValue(shown.accentWordsPicker(), "color");
    testing::pickValue(shown.fontPicker(), "");
    emit shown.accentRow().well().picked(qColor(model->project().theme.accent));
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_FALSE(model->isDirty());
}

// Starts from a theme where the three type settings are all set, so that picking the first entry
// has something to remove.
class ProjectPanelTypeTest : public ProjectPanelTest {
protected:
    ProjectPanelTypeTest()
        : ProjectPanelTest(designWithTheme([](Theme& theme) {
              theme.fontFamily = "Roboto";
              theme.emphasisStyle = EmphasisStyle::marker;
              theme.textStyles = std::map<std::string, TextStyle>{
                  {"headline", TextStyle{.fontFamily = "Noto Sans"}}};
          })) {}
};

TEST_F(ProjectPanelTypeTest, TheFirstEntriesRemoveTheirFieldFromTheFile) {
    ProjectPanel& shown = panel();
    EXPECT_EQ(shown.fontPicker().currentText(), "Roboto");
    EXPECT_EQ(shown.headlineFontPicker().currentText(), "Noto Sans");
    EXPECT_EQ(shown.accentWordsPicker().currentText(), "Marker");

    // The first entry of a picker stands for no setting: an empty value for the two fonts, "color"
    // for the accent words. Picking it clears the field in the theme instead of storing a default.
    testing::pickValue(shown.fontPicker(), "");
    testing::pickValue(shown.headlineFontPicker(), "");
    testing::pickValue(shown.accentWordsPicker(), "color");
    EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Change Font", "Change Headline Font",
                                                      "Change Accent Style"}));
    EXPECT_EQ(shown.fontPicker().currentText(), "System (Inter)");
    EXPECT_EQ(shown.headlineFontPicker().currentText(), "Same as Text");
    EXPECT_EQ(shown.accentWordsPicker().currentText(), "Color");

    const nlohmann::json theme = writtenJSON()["theme"];
    EXPECT_FALSE(theme.contains("fontFamily"));
    // The headline's font was the only thing in the map, so clearing it empties the style, then
    // the map, and the whole key goes.
    EXPECT_FALSE(theme.contains("textStyles"));
    EXPECT_FALSE(theme.contains("emphasisStyle"));
}

TEST_F(ProjectPanelTest, TheHeadlineStyleKeepsOnlyWhatIsNotEmpty) {
    struct Case {
        const char* name;
        std::optional<std::map<std::string, TextStyle>> before;
        std::optional<std::map<std::string, TextStyle>> after;
    };
    // Italic is set so that this style is not empty itself and has to survive the clean-up of the
    // headline beside it.
    const TextStyle subhead{.italic = true};
    // Clearing the font leaves {} in the first case, so the role is dropped, and the map, now
    // empty, becomes nullopt. In the second the role goes but "subhead" keeps the map alive. In
    // the third uppercase remains, so the role stays without its font.
    const Case cases[] = {
        {"the headline alone", std::map<std::string, TextStyle>{{"headline", {.fontFamily = "X"}}},
         std::nullopt},
        {"beside another role",
         std::map<std::string, TextStyle>{{"headline", {.fontFamily = "X"}}, {"subhead", subhead}},
         std::map<std::string, TextStyle>{{"subhead", subhead}}},
        {"with more than a font",
         std::map<std::string, TextStyle>{{"headline", {.fontFamily = "X", .uppercase = true}}},
         std::map<std::string, TextStyle>{{"headline", {.uppercase = true}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole project is replaced for each case while the panel stays the same, so
        // headlineStyle() has to work on the model's current theme and not on one read when the
        // panel was built.
        Project project = model->project();
        project.theme.textStyles = c.before;
        model->setProject(project);
        panel().headlineStyle("Change Headline Font",
                              [](TextStyle& style) { style.fontFamily.reset(); });
        EXPECT_EQ(model->project().theme.textStyles, c.after);
    }
}

TEST_F(ProjectPanelTest, HeadlineControlsEditTheThemesHeadlineRole) {
    ProjectPanel& shown = panel();
    // The panel has a headline font picker of its own, so the shared controls hide theirs.
    EXPECT_FALSE(shown.headlineControls().isRowVisible(&shown.headlineControls().fontPicker()));
    testing::pickValue(shown.headlineWeightPicker(), "black");
    shown.headlineControls().capitalsToggle().click();
    const Theme& theme = model->project().theme;
    EXPECT_EQ(theme.headlineWeight, FontWeight::black);
    // The weight lives in the theme's headlineWeight and not in the role's text style, so the
    // style holds nothing but the capitals.
    EXPECT_EQ(ProjectPanel::headline(theme), (TextStyle{.uppercase = true}));
    EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Change Weight", "Capitalize"}));
    EXPECT_EQ(
        testing::pickerEntries(shown.headlineWeightPicker()),
        (std::vector<std::string>{"Regular", "Medium", "Semibold", "Bold", "Heavy", "Black"}));
}

TEST_F(ProjectPanelTest, TheFontPickersListEachFamilyOnce) {
    ProjectPanel& shown = panel();
    const std::vector<std::string> installedOnly = {"System (Inter)", "—",         "Installed",
                                                    "Inter",          "Noto Sans", "Roboto"};
    EXPECT_EQ(testing::pickerEntries(shown.fontPicker()), installedOnly);

    // "Roboto" is both a project font and an installed one. It is listed under "In this project"
    // only, which leaves Inter and Noto Sans under "Installed". The picker already built takes up
    // the new list.
    ProjectModelProbe::setProjectFonts(*model, {"Brand Sans", "Roboto"});
    EXPECT_EQ(testing::pickerEntries(shown.fontPicker()),
              (std::vector<std::string>{"System (Inter)", "—", "In this project", "Brand Sans",
                                        "Roboto", "—", "Installed", "Inter", "Noto Sans"}));
    EXPECT_EQ(testing::pickerEntries(shown.headlineFontPicker()).front(), "Same as Text");
    // The two lists differ in their first entry, so equal sizes are enough to show that the
    // headline picker got the project's fonts as well.
    EXPECT_EQ(testing::pickerEntries(shown.headlineFontPicker()).size(),
              testing::pickerEntries(shown.fontPicker()).size());
}

}  // namespace
}  // namespace kelto::app
